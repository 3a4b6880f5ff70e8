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

void MasterLimiter::prepare (double sampleRate, int blockSize)
{
    limiter.prepare ({ sampleRate, (juce::uint32) juce::jmax (blockSize, 1), 2 });
    limiter.setThreshold (thresholdDb);
    limiter.setRelease (50.0f);
}

void MasterLimiter::reset()
{
    limiter.reset();
}

void MasterLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2); // the limiter keeps state for two channels

    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
    limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

} // namespace qm::tonquil
