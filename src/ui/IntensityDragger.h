#pragma once

#include "ChangeGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qm::tonquil
{

/** The randomisation intensity as a large percentage, changed by dragging, the wheel and a double click. */
class IntensityDragger : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    IntensityDragger();
    ~IntensityDragger() override;

    /** Binds the dragger to a parameter and shows its value. Host changes reach it on the message thread
        through a parameter attachment, whichever thread made them. Message thread. */
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

    /** The one path by which a gesture changes the value: clamped to 1..100, the parameter gets the
        rounded value. */
    void setValue (double newValue);

    /** Takes the parameter's current value. */
    void syncFromParameter();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String parameterId;
    double value = 50.0;
    double dragStartValue = 0.0;
    float dragStartY = 0.0f;
    bool hovered = false;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;
    // True while setValue writes the parameter, so that its own change does not echo back.
    bool writingParameter = false;
    // Open from a press to its release.
    ChangeGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntensityDragger)
};

} // namespace qm::tonquil
