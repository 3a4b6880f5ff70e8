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

/** JUCE's limiter (juce::dsp::Limiter<float>) at -0.5 dB with a 50 ms release: a compressor at -10 dB
    (4:1, 2 ms attack, 200 ms release), a second one at the threshold (1000:1), an output gain that makes up
    for the first, and a clip to full scale. The arithmetic is JUCE's, step by step (the first compressor's
    power, which JUCE leaves to the library, to within a float's last bit), with both channels side by side
    and the states at hand rather than behind JUCE's per-sample calls. */
struct MasterLimiter
{
    float thresholdDb = -0.5f;
    float releaseMs = 50.0f;

    void prepare (double sampleRate, int blockSize);
    void reset();
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** One of JUCE's compressors (juce::dsp::Compressor<float>) with its peak ballistics filter, for two
        channels; JUCE's defaults until set. */
    struct Compressor
    {
        Compressor() noexcept { update(); }

        void prepare (double rate) noexcept;
        void update() noexcept;
        void reset() noexcept { envelope[0] = envelope[1] = 0.0f; }

        float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
        double expFactor = -0.142;
        float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
        float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
        float envelope[2] {};
    };

private:
    void update();

    Compressor firstStage, secondStage;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
    double sampleRate = 44100.0;

    // The threshold and release that the limiter applies: JUCE's defaults until the first prepare sets ours.
    float appliedThresholdDb = -10.0f, appliedReleaseMs = 100.0f;
};

} // namespace qm::tonquil
