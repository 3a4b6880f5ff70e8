#include "TonquilProcessor.h"

namespace qm::tonquil
{

// Placeholder until the live render lands.
void TonquilProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    keyboardState.processNextMidiBuffer (midi, 0, buffer.getNumSamples(), true);
}

} // namespace qm::tonquil
