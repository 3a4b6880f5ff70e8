#include "Knob.h"

namespace qm::tonquil
{

namespace
{
    constexpr int valueBoxWidth = 58;
    constexpr int valueBoxHeight = 26;
    constexpr int labelWidth = 58;
    constexpr int labelGap = 8;

    // A drag of this many pixels sweeps the whole range.
    constexpr double pixelsPerRange = 180.0;
    constexpr double fineDragFactor = 0.25;
} // namespace

//==============================================================================
Knob::ValueDragZone::ValueDragZone (juce::Slider& sliderToDrive, std::function<double()> defaultValueGetter)
    : slider (sliderToDrive), getDefault (std::move (defaultValueGetter))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

Knob::ValueDragZone::~ValueDragZone() = default;

void Knob::ValueDragZone::mouseDown (const juce::MouseEvent&)
{
    startValue = slider.getValue();
    drag.emplace (slider);
}

void Knob::ValueDragZone::mouseDrag (const juce::MouseEvent& e)
{
    const auto dy = (double) e.getDistanceFromDragStartY();
    const auto span = slider.getMaximum() - slider.getMinimum();
    const auto factor = e.mods.isShiftDown() ? fineDragFactor : 1.0;

    // The slider clamps and snaps; a synchronous notification lets the attachment pass the value on at once.
    slider.setValue (startValue - dy * span / pixelsPerRange * factor, juce::sendNotificationSync);
}

void Knob::ValueDragZone::mouseUp (const juce::MouseEvent&)
{
    drag.reset();
}

void Knob::ValueDragZone::mouseDoubleClick (const juce::MouseEvent&)
{
    // JUCE sends the double click after the release, so the reset is usually a gesture of its own.
    std::optional<juce::Slider::ScopedDragNotification> reset;

    if (! drag.has_value())
        reset.emplace (slider);

    slider.setValue (getDefault(), juce::sendNotificationSync);
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, const juce::String& labelText,
            SlotColours colours, const juce::String& tooltip, juce::Colour background)
    : parameterId (id), valueDragZone (slider, [this] { return defaultValue; })
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);

    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::trackColourId, colours.base);
    slider.setColour (juce::Slider::thumbColourId, colours.dark);
    slider.setColour (juce::Slider::backgroundColourId, background);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, colours.base);

    slider.textFromValueFunction = [] (double value) { return formatValue (value); };
    slider.updateText();

    if (tooltip.isNotEmpty())
        slider.setTooltip (tooltip);

    addAndMakeVisible (slider);

    label.setText (labelText.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (getMonoFont (23.0f, true));
    addAndMakeVisible (label);

    // The attachment puts the parameter's own text conversions in place of formatValue.
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, slider);

        const auto normalisedDefault = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        const auto& range = parameter->getNormalisableRange();
        defaultValue = (double) range.snapToLegalValue (range.convertFrom0to1 (normalisedDefault));
        slider.setDoubleClickReturnValue (true, defaultValue);
    }

    // The value box stays editable (a typed value goes to the parameter); the window that holds the knob
    // decides whether a focus search may hand it the keyboard.
    addAndMakeVisible (valueDragZone);
}

// Members go in reverse order: the attachment detaches before the slider it refers to is destroyed.
Knob::~Knob() = default;

void Knob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto lw = juce::jmin (w, labelWidth);
    const auto gap = juce::jmin (w - lw, labelGap);

    label.setBounds (0, 0, lw, h);
    slider.setBounds (lw + gap, 0, w - lw - gap, h);

    const auto zoneWidth = juce::jmin (slider.getWidth(), valueBoxWidth);
    valueDragZone.setBounds (slider.getRight() - zoneWidth, 0, zoneWidth, h);
}

juce::String Knob::formatValue (double value)
{
    if (std::abs (value) < 1e-9)
        return "0.0";

    const juce::String sign (value < 0.0 ? "-" : "");
    const auto a = std::abs (value);

    if (a >= 1000.0)
    {
        const auto thousands = a / 1000.0;
        return sign + juce::String (thousands, thousands < 10.0 ? 1 : 0) + "k";
    }

    return sign + juce::String (a, a < 10.0 ? 2 : (a < 100.0 ? 1 : 0));
}

} // namespace qm::tonquil
