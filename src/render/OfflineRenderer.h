#pragma once

#include "engine/BandFilterBank.h"
#include "engine/MasterChain.h"
#include "engine/SlotEngine.h"

#include <memory>

namespace qm::tonquil
{

class TonquilProcessor;

/** Renders one note at the root pitch through the slots, the band split and the master chain, in blocks
    of 256 samples, on the calling (message) thread. Shares the processor's samples by reference. */
class OfflineRenderer
{
public:
    OfflineRenderer() = default;

    void prepare (double sampleRate);
    void render (TonquilProcessor& processor, juce::AudioBuffer<float>& out, double sampleRate, int numSamples);

    static constexpr int blockSize = 256;

    SlotEngine slots[4];

private:
    juce::AudioBuffer<float> slotBuffers[4];
    juce::AudioBuffer<float> mix;
    std::unique_ptr<BandFilterBank> bandFilters;
    TransientShaper transientShaper;
    MasterLimiter masterLimiter;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (OfflineRenderer)
};

} // namespace qm::tonquil
