#include "IntensityDragger.h"
#include "EmbeddedFonts.h"
#include "TonquilLookAndFeel.h"

namespace qm::tonquil
{

namespace
{
    constexpr double minimumValue = 1.0;
    constexpr double maximumValue = 100.0;

    // A normalised value in the parameter's own units, as the parameter itself would hold it.
    int toLegalInteger (const juce::RangedAudioParameter& parameter, float normalised)
    {
        const auto& range = parameter.getNormalisableRange();
        return juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised))));
    }
} // namespace

IntensityDragger::IntensityDragger() = default;

IntensityDragger::~IntensityDragger()
{
    // Stops the parameter's callbacks (and any pending update) before the members they touch go.
    attachment.reset();
}

void IntensityDragger::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    gesture.end();
    attachment.reset();
    parameters = &tree;
    parameterId = id;
    parameter = tree.getParameter (id);

    if (parameter != nullptr)
    {
        // The attachment calls back on the message thread: at once for a change made there, and through
        // its own preallocated async update for one made on the host's threads, so nothing here runs on
        // the audio thread.
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float)
        {
            if (! writingParameter)
                syncFromParameter();
        });
    }

    syncFromParameter();
}

void IntensityDragger::setValue (double newValue)
{
    const auto r = juce::jlimit (minimumValue, maximumValue, newValue);

    if (r == value)
        return;

    value = r;
    repaint();

    if (parameter == nullptr)
        return;

    // The parameter holds whole percents while the shown value keeps the fraction of a fine drag; our own
    // write must not round `value`. The callers hold the change gesture around it.
    const auto& range = parameter->getNormalisableRange();
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue ((float) juce::roundToInt (value)));
    const juce::ScopedValueSetter<bool> writing (writingParameter, true);
    parameter->setValueNotifyingHost (normalised);
}

void IntensityDragger::syncFromParameter()
{
    if (parameter != nullptr)
        value = juce::jlimit (minimumValue, maximumValue, (double) toLegalInteger (*parameter, parameter->getValue()));

    repaint();
}

void IntensityDragger::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void IntensityDragger::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void IntensityDragger::mouseDown (const juce::MouseEvent& e)
{
    dragStartValue = value;
    dragStartY = e.position.y;
    gesture.begin (parameter);
}

void IntensityDragger::mouseDrag (const juce::MouseEvent& e)
{
    // 2 px per percent, 12.5 px with Shift for fine steps.
    const auto percentPerPixel = e.mods.isShiftDown() ? 0.08f : 0.5f;
    setValue (dragStartValue + (double) ((dragStartY - e.position.y) * percentPerPixel));
}

void IntensityDragger::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
}

void IntensityDragger::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter != nullptr)
        changeAsGesture (gesture, parameter, [this] { setValue ((double) toLegalInteger (*parameter, parameter->getDefaultValue())); });
}

void IntensityDragger::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    changeAsGesture (gesture, parameter, [&] { setValue (value + (double) wheel.deltaY * 10.0 * (e.mods.isShiftDown() ? 0.1 : 1.0)); });
}

void IntensityDragger::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    if (hovered)
    {
        g.setColour (juce::Colour (0x12a8404c));
        g.fillRoundedRectangle (bounds.toFloat(), 14.0f);
    }

    g.setColour (contrastColour (getAccentColour (*this)));
    g.setFont (getTitleFont (juce::jmin ((float) getHeight() * 0.92f, 92.0f)));
    g.drawText (juce::String (juce::roundToInt (value)) + "%", bounds, juce::Justification::centred, false);
}

} // namespace qm::tonquil
