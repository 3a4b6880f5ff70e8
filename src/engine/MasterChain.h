#pragma once

#include "SlotEngine.h"

#include <juce_dsp/juce_dsp.h>

namespace qm::tonquil
{

struct TransientShaperParams
{
    float decayMs = 300.0f;
    float attackPercent = 0.0f;
    float sustainPercent = 0.0f;
};

/** Gates the sum with the master decay envelope and emphasises or softens transients. */
struct TransientShaper
{
    double sampleRate = 44100.0;
    AttackDecayEnvelope envelope;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;

    void prepare (double newSampleRate);
    void trigger() noexcept;
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const TransientShaperParams& params) noexcept;
};

/** Fixed tanh saturation, normalised so that 1 maps to about 1. */
void softClip (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

/** JUCE's limiter at -0.5 dB with a 50 ms release. */
struct MasterLimiter
{
    juce::dsp::Limiter<float> limiter;
    float thresholdDb = -0.5f;

    void prepare (double sampleRate, int blockSize);
    void reset();
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
};

} // namespace qm::tonquil
