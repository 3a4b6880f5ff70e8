/*
 * Renders one note offline: render reads the processor's parameters and current slot samples, then
 * walks the output in blocks, running each of the four slot engines into its own stereo buffer,
 * passing those through the band filter bank, summing them into mix and sending mix through the
 * transient shaper, a soft clip and the limiter before copying it into out. render calls prepare
 * itself, and prepare re-prepares only on a rate change, so the engines and master stages
 * otherwise keep their state between calls.
 */
#include "OfflineRenderer.h"

#include "processor/TonquilProcessor.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    // Every parameter the renderer reads exists; the fallbacks only keep a missing one from crashing.
    const std::atomic<float>* lookUp (const TonquilProcessor& processor, const char* parameterId)
    {
        return processor.parameters.getRawParameterValue (parameterId);
    }

    float valueOr (const std::atomic<float>* parameter, float fallback)
    {
        return parameter != nullptr ? parameter->load (std::memory_order_relaxed) : fallback;
    }
}

// Returns early when already prepared at a rate within half a hertz, so 48000 then 48000.3 reuses
// everything, while a switch to 44100 re-prepares and resets the filters and the limiter.
void OfflineRenderer::prepare (double sampleRate)
{
    if (prepared && std::abs (preparedRate - sampleRate) < 0.5 && preparedBlock >= blockSize)
        return;

    for (int i = 0; i < 4; ++i)
    {
        slots[i].prepare (sampleRate, i, blockSize);
        slotBuffers[i].setSize (2, blockSize);
    }

    mix.setSize (2, blockSize);

    // Created on the first prepare and kept afterwards; later calls only re-prepare and reset it.
    if (bandFilters == nullptr)
        bandFilters = std::make_unique<BandFilterBank>();

    bandFilters->prepare (sampleRate);
    bandFilters->reset();

    transientShaper.prepare (sampleRate);

    masterLimiter.prepare (sampleRate, blockSize);
    masterLimiter.reset();

    preparedRate = sampleRate;
    preparedBlock = blockSize;
    prepared = true;
}

void OfflineRenderer::render (TonquilProcessor& processor, juce::AudioBuffer<float>& out, double sampleRate, int numSamples)
{
    // A negative count gives an empty stereo buffer and skips the block loop.
    const int length = juce::jmax (0, numSamples);

    // A rate that is not a positive number would give the filters meaningless coefficients: render silence.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
    {
        out.setSize (2, length);
        out.clear();
        return;
    }

    // As on the audio thread: decaying filter and follower tails must not fall into slow denormals.
    juce::ScopedNoDenormals noDenormals;
    prepare (sampleRate);

    out.setSize (2, length);
    out.clear();

    // Rebound on every render, so parameter and sample changes since the last render are picked
    // up.
    for (int i = 0; i < 4; ++i)
    {
        slots[i].bindParameters (processor.parameters, i);
        slots[i].setSampleBuffer (processor.slotEngines[i].getCurrentSample());
    }

    bool audible[4] {};
    bool anySolo = false;

    // Solo overrides mute: with any slot soloed, only soloed slots sound, even a muted one;
    // otherwise every unmuted slot sounds.
    for (int i = 0; i < 4; ++i)
        anySolo = anySolo || valueOr (processor.getSlotParameterValue (i, "solo"), 0.0f) >= 0.5f;

    for (int i = 0; i < 4; ++i)
        audible[i] = anySolo ? valueOr (processor.getSlotParameterValue (i, "solo"), 0.0f) >= 0.5f
                             : ! (valueOr (processor.getSlotParameterValue (i, "mute"), 0.0f) >= 0.5f);

    const double masterPitch = valueOr (lookUp (processor, "master_pitch"), 0.0f);
    // The tag is truncated and capped at 12, so 14.7 is checked as 12.
    const bool tonal = TonquilProcessor::isTonalCategory (juce::jmin ((int) valueOr (lookUp (processor, "global_tag"), 0.0f), 12));

    for (auto& slot : slots)
    {
        if (slot.current != nullptr)
            slot.startNote (0.0, 0.8f);
        else
            slot.voice.stop(); // a voice left running by a short earlier render must not sound in this one
    }

    transientShaper.trigger();

    const float lowHz = valueOr (lookUp (processor, "xover_low"), 500.0f);
    const float highHz = valueOr (lookUp (processor, "xover_high"), 4000.0f);
    const int slope = (int) valueOr (lookUp (processor, "xover_slope"), 1.0f);

    const auto* masterDecay = lookUp (processor, "master_decay");
    const auto* transAttack = lookUp (processor, "trans_attack");
    const auto* transSustain = lookUp (processor, "trans_sustain");

    for (int done = 0; done < length;)
    {
        // The last block takes the remainder: 1000 samples run as 256, 256, 256 and 232.
        const int count = juce::jmin (length - done, blockSize);

        for (auto& slotBuffer : slotBuffers)
            slotBuffer.clear();

        for (int i = 0; i < 4; ++i)
            slots[i].render (slotBuffers[i], 0, count, masterPitch, audible[i], tonal);

        int bands[4];
        juce::AudioBuffer<float>* buffers[4];

        for (int j = 0; j < 4; ++j)
        {
            // Bands come from the processor's slot states and are reloaded each block.
            bands[j] = processor.slotStates[j].band.load();
            buffers[j] = &slotBuffers[j];
        }

        bandFilters->processSlots (bands, buffers, count, lowHz, highHz, slope);
        mix.clear();

        for (auto& slotBuffer : slotBuffers)
            for (int c = 0; c < 2; ++c)
                mix.addFrom (c, 0, slotBuffer, c, 0, count);

        // Shaper settings are reloaded each block, while the crossover values above stay fixed for
        // the whole render.
        const TransientShaperParams shaperParams { valueOr (masterDecay, 500.0f), valueOr (transAttack, 0.0f),
                                                   valueOr (transSustain, 0.0f) };
        transientShaper.process (mix, count, shaperParams);
        softClip (mix, count);
        masterLimiter.process (mix.getArrayOfWritePointers(), 2, count);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, mix, c, 0, count);

        done += count;
    }
}

} // namespace qm::tonquil
