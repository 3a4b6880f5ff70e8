/*
 * Construction, teardown and layout of ToggleChip, built from a parameter tree, three strings and
 * two colours.
 */
#include "ToggleChip.h"

namespace qm::tonquil
{

ToggleChip::ToggleChip (juce::AudioProcessorValueTreeState&, const juce::String&, const juce::String&,
                        const juce::String&, juce::Colour, juce::Colour)
{
}

ToggleChip::~ToggleChip() = default;
void ToggleChip::resized() {}

} // namespace qm::tonquil
