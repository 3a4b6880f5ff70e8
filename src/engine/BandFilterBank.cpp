#include "BandFilterBank.h"

#include <cmath>

namespace qm::tonquil
{

void FilterCascade::setCutoff (float frequencyHz)
{
    if (std::isnan (frequencyHz))
        return; // keep the last valid cutoff rather than poison the filters' coefficients

    const auto cutoff = juce::jlimit (juce::jmin (20.0f, maxCutoffHz), maxCutoffHz, frequencyHz);

    // The four filters always share one cutoff: only a new value needs new coefficients.
    if (filters[0].getCutoffFrequency() == cutoff)
        return;

    for (auto& filter : filters)
        filter.setCutoffFrequency (cutoff);
}

namespace
{
    bool isSilent (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            const auto* samples = block.getChannelPointer (c);

            for (size_t i = 0; i < block.getNumSamples(); ++i)
                if (samples[i] != 0.0f)
                    return false;
        }

        return true;
    }
}

void FilterCascade::process (juce::dsp::AudioBlock<float>& block, int numFilters) noexcept
{
    numFilters = juce::jlimit (0, 4, numFilters);
    const auto silentInput = isSilent (block);

    if (silentInput && numFilters <= silentFilters)
        return;

    // Sample by sample through all stages and both channels at once: the stages' recurrences are
    // independent of each other from one sample to the next, so the processor can overlap them.
    const auto numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() >= 2)
    {
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);

        for (int i = 0; i < numSamples; ++i)
        {
            auto l = left[i], r = right[i];

            for (int f = 0; f < numFilters; ++f)
            {
                l = filters[f].processSample (0, l);
                r = filters[f].processSample (1, r);
            }

            left[i] = l;
            right[i] = r;
        }
    }
    else if (block.getNumChannels() == 1)
    {
        auto* samples = block.getChannelPointer (0);

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];

            for (int f = 0; f < numFilters; ++f)
                x = filters[f].processSample (0, x);

            samples[i] = x;
        }
    }

    // As JUCE's block processing does after every block.
    for (int f = 0; f < numFilters; ++f)
        filters[f].snapToZero();

    silentFilters = silentInput && isSilent (block) ? juce::jmax (silentFilters, numFilters) : 0;
}

//==============================================================================
void BandFilterBank::prepare (double newSampleRate)
{
    using Type = juce::dsp::StateVariableTPTFilterType;
    static constexpr Type modes[4] { Type::lowpass, Type::highpass, Type::lowpass, Type::highpass };

    sampleRate = newSampleRate;

    for (auto& slotCascades : cascades)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& cascade = slotCascades[i];
            cascade.maxCutoffHz = juce::jmin (20000.0f, (float) (newSampleRate * 0.45));

            for (auto& filter : cascade.filters)
            {
                filter.prepare ({ newSampleRate, 512, 2 });
                filter.setType (modes[i]);

                // A cutoff that the new rate no longer allows is brought within it.
                if (filter.getCutoffFrequency() > cascade.maxCutoffHz)
                    filter.setCutoffFrequency (cascade.maxCutoffHz);

                filter.reset();
            }

            cascade.silentFilters = 4;
        }
    }
}

void BandFilterBank::reset()
{
    for (auto& slotCascades : cascades)
    {
        for (auto& cascade : slotCascades)
        {
            for (auto& filter : cascade.filters)
                filter.reset();

            cascade.silentFilters = 4;
        }
    }
}

void BandFilterBank::processSlot (int slot, int band, juce::AudioBuffer<float>& buffer, int numSamples,
                                  float crossoverLowHz, float crossoverHighHz, int slope) noexcept
{
    if (! juce::isPositiveAndBelow (slot, 4) || ! juce::isPositiveAndBelow (band, 3))
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (numSamples <= 0 || numChannels == 0)
        return;

    const auto stages = slope == 0 ? 1 : (slope == 2 ? 4 : 2);
    const auto low = juce::jmin (crossoverLowHz, crossoverHighHz);
    const auto high = juce::jmax (crossoverLowHz, crossoverHighHz);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    auto& slotCascades = cascades[slot];

    switch (band)
    {
        case 0:
            slotCascades[0].setCutoff (low);
            slotCascades[0].process (block, stages);
            break;

        case 1:
            slotCascades[1].setCutoff (low);
            slotCascades[2].setCutoff (high);
            slotCascades[1].process (block, stages);
            slotCascades[2].process (block, stages);
            break;

        default:
            slotCascades[3].setCutoff (high);
            slotCascades[3].process (block, stages);
            break;
    }
}

} // namespace qm::tonquil
