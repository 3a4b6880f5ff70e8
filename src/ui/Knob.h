#pragma once

#include "TonquilLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace qm::tonquil
{

/** A labelled horizontal bar bound to one parameter. Its value box can be dragged up and down and
    double-clicked back to the parameter's default. */
class Knob : public juce::Component
{
public:
    /** Lies over the slider's value box and turns vertical drags into value changes. */
    class ValueDragZone : public juce::Component
    {
    public:
        ValueDragZone (juce::Slider& sliderToDrive, std::function<double()> defaultValueGetter);
        ~ValueDragZone() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        juce::Slider& slider;
        std::function<double()> getDefault;
        double startValue = 0.0;

    private:
        // The slider's drag notifications, from press to release: its attachment opens and closes the
        // parameter's change gesture with them, as for a drag of the bar.
        std::optional<juce::Slider::ScopedDragNotification> drag;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueDragZone)
    };

    /** `background` is the slider's background colour: white in the slot panels, 0xfffbf6ec in the
        master panel. An ID that names no parameter gives an unbound knob. */
    Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
          const juce::String& labelText, SlotColours colours, const juce::String& tooltip,
          juce::Colour background);
    ~Knob() override;

    void resized() override;

    /** The value text of a knob that names no parameter: 3.14, 42.3, 440, 1.5k, -25k. */
    static juce::String formatValue (double value);

    juce::String parameterId;
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    double defaultValue = 0.0;
    ValueDragZone valueDragZone;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace qm::tonquil
