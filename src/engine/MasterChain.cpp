#include "MasterChain.h"

#include <cmath>

namespace qm::tonquil
{

void TransientShaper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    envelope.sampleRate = newSampleRate;
    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
}

void TransientShaper::trigger() noexcept
{
    envelope.trigger();
}

void TransientShaper::process (juce::AudioBuffer<float>& buffer, int numSamples, const TransientShaperParams& params) noexcept
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    const auto rate = (float) sampleRate;
    const auto attackCoef = std::exp (-1.0f / juce::jmax (rate * 0.002f, 1.0f));
    const auto releaseCoef = std::exp (-1.0f / juce::jmax (rate * 0.04f, 1.0f));

    const auto finiteOrZero = [] (float value) { return std::isfinite (value) ? value : 0.0f; };
    const auto attack = finiteOrZero (params.attackPercent) * 0.01f;
    const auto sustain = finiteOrZero (params.sustainPercent) * 0.01f;
    const auto decaySeconds = (float) (params.decayMs * 0.001); // in double: 10 ms lasts exactly 441 samples at 44100 Hz
    const bool shaperOn = std::abs (attack) > 0.0001f || std::abs (sustain) > 0.0001f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto master = envelope.nextGain (0.0f, decaySeconds);
        auto shaperGain = 1.0f;

        if (shaperOn)
        {
            const auto level = right != nullptr ? (std::abs (left[i]) + std::abs (right[i])) * 0.5f : std::abs (left[i]);
            const auto fastCoef = level > fastEnvelope ? attackCoef : releaseCoef;
            fastEnvelope = (fastEnvelope - level) * fastCoef + level;
            slowEnvelope = (slowEnvelope - level) * releaseCoef + level;

            const auto difference = fastEnvelope - slowEnvelope;
            const auto target = 1.0f + 8.0f * attack * juce::jmax (difference, 0.0f) + 4.0f * sustain * juce::jmax (-difference, 0.0f);
            shaperGain = target < 0.0f ? 0.0f : juce::jmin (target, 8.0f);
        }

        const auto gain = master * shaperGain;
        left[i] *= gain;

        if (right != nullptr)
            right[i] *= gain;
    }

    // The followers carry over from block to block: a non-finite input must not keep them poisoned.
    if (! std::isfinite (fastEnvelope) || ! std::isfinite (slowEnvelope))
        fastEnvelope = slowEnvelope = 0.0f;
}

void softClip (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
        return;

    // Close to 1 / tanh (1.5), so that full scale stays at about full scale.
    constexpr float makeUp = 1.1047893f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = fastTanh (1.5f * samples[i]) * makeUp;
    }
}

//==============================================================================
void MasterLimiter::Compressor::prepare (double sampleRate) noexcept
{
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    update();
    reset();
}

void MasterLimiter::Compressor::update() noexcept
{
    // As juce::dsp::Compressor::update and BallisticsFilter::calculateLimitedCte compute them.
    const auto coefficient = [this] (float timeMs)
    {
        return timeMs < 1.0e-3f ? 0.0f : static_cast<float> (std::exp (expFactor / timeMs));
    };

    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / ratio;
    attackCoefficient = coefficient (attackMs);
    releaseCoefficient = coefficient (releaseMs);
}

void MasterLimiter::update()
{
    // As juce::dsp::Limiter::update.
    firstStage.thresholdDb = -10.0f;
    firstStage.ratio = 4.0f;
    firstStage.attackMs = 2.0f;
    firstStage.releaseMs = 200.0f;
    firstStage.update();

    secondStage.thresholdDb = appliedThresholdDb;
    secondStage.ratio = 1000.0f;
    secondStage.attackMs = 0.001f;
    secondStage.releaseMs = appliedReleaseMs;
    secondStage.update();

    const auto ratioInverse = 1.0f / 4.0f;
    auto gain = static_cast<float> (std::pow (10.0, 10.0 * (1.0 - ratioInverse) / 40.0));
    gain *= juce::Decibels::decibelsToGain (-appliedThresholdDb, -100.0f);
    outputVolume.setTargetValue (gain);
}

void MasterLimiter::prepare (double newSampleRate, int)
{
    // JUCE's prepare, then its setThreshold and setRelease: a threshold that differs from the one the limiter
    // had starts a short ramp of the output gain, which the owners' reset right after ends.
    sampleRate = newSampleRate;
    firstStage.prepare (sampleRate);
    secondStage.prepare (sampleRate);
    update();
    reset();

    appliedThresholdDb = thresholdDb;
    update();
    appliedReleaseMs = releaseMs;
    update();
}

void MasterLimiter::reset()
{
    firstStage.reset();
    secondStage.reset();
    outputVolume.reset (sampleRate, 0.001);
}

namespace
{
    /** One sample through one of the compressors, as juce::dsp::Compressor::processSample. */
    inline float compress (MasterLimiter::Compressor& stage, float& envelope, float x) noexcept
    {
        const auto level = std::abs (x);
        const auto coefficient = level > envelope ? stage.attackCoefficient : stage.releaseCoefficient;
        envelope = level + coefficient * (envelope - level);

        if (envelope < stage.threshold)
            return x;

        return std::pow (envelope * stage.thresholdInverse, stage.ratioInverse - 1.0f) * x;
    }
}

void MasterLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2); // the limiter keeps state for two channels

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Each channel's two compressors in turn, sample by sample; the channels side by side in one loop,
    // since their states are independent.
    auto* left = channels[0];
    auto* right = numChannels > 1 ? channels[1] : nullptr;

    if (right != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = compress (secondStage, secondStage.envelope[0], compress (firstStage, firstStage.envelope[0], left[i]));
            right[i] = compress (secondStage, secondStage.envelope[1], compress (firstStage, firstStage.envelope[1], right[i]));
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = compress (secondStage, secondStage.envelope[0], compress (firstStage, firstStage.envelope[0], left[i]));
    }

    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
    block.multiplyBy (outputVolume);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clip (channels[c], channels[c], -1.0f, 1.0f, numSamples);
}

} // namespace qm::tonquil
