#include "SlotEngine.h"

namespace qm::tonquil
{

// Placeholder until the slot engine lands.
SlotEngine::SlotEngine() = default;
SlotEngine::~SlotEngine() = default;
void SlotEngine::prepare (double, int, int renderBlockSize) { renderBuffer.setSize (2, renderBlockSize); }
void SlotEngine::bindParameters (juce::AudioProcessorValueTreeState&, int) {}
void SampleVoice::stop() noexcept { playing = false; buffer = nullptr; }

} // namespace qm::tonquil
