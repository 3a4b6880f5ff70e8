#include "ToggleChip.h"

namespace qm::tonquil
{

ToggleChip::ToggleChip (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                        const juce::String& text, const juce::String& tooltip,
                        juce::Colour offColour, juce::Colour onColour)
{
    button.setButtonText (text.toUpperCase());
    button.setClickingTogglesState (true);
    // The window's arrow and note keys stay with the editor.
    button.setWantsKeyboardFocus (false);
    button.setColour (juce::TextButton::buttonColourId, offColour);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);

    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);

    addAndMakeVisible (button);

    if (parameters.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, parameterId, button);
}

// The attachment, declared after the button, detaches before the button goes.
ToggleChip::~ToggleChip() = default;

void ToggleChip::resized()
{
    button.setBounds (getLocalBounds());
}

} // namespace qm::tonquil
