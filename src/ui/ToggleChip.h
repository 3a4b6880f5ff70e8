#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qm::tonquil
{

/** A toggle button bound to an on/off parameter, in its own off and on colours. */
class ToggleChip : public juce::Component
{
public:
    ToggleChip (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                const juce::String& text, const juce::String& tooltip,
                juce::Colour offColour, juce::Colour onColour);
    ~ToggleChip() override;

    void resized() override;

    juce::TextButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleChip)
};

} // namespace qm::tonquil
