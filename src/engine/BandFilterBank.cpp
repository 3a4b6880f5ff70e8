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

void FilterCascade::process (juce::dsp::AudioBlock<float>& block, int numFilters) noexcept
{
    const juce::dsp::ProcessContextReplacing<float> context (block);

    for (int i = 0; i < juce::jlimit (0, 4, numFilters); ++i)
        filters[i].process (context);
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
        }
    }
}

void BandFilterBank::reset()
{
    for (auto& slotCascades : cascades)
        for (auto& cascade : slotCascades)
            for (auto& filter : cascade.filters)
                filter.reset();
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
