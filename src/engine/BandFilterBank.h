#pragma once

#include <juce_dsp/juce_dsp.h>

namespace qm::tonquil
{

/** Four equal state-variable filters in a row; the first 1, 2 or 4 run in series. */
struct FilterCascade
{
    juce::dsp::StateVariableTPTFilter<float> filters[4];
    float maxCutoffHz = 20000.0f; // 20 kHz, or less at low rates so that no cutoff reaches Nyquist

    // How many of the first filters are known to hold a state of exactly zero. Silence through such
    // filters stays silence, so a slot that has gone quiet costs nothing here until it sounds again.
    int silentFilters = 4;

    void setCutoff (float frequencyHz);
    void process (juce::dsp::AudioBlock<float>& block, int numFilters) noexcept;
};

/** The three-band split of the first three slots: four cascades per slot. */
struct BandFilterBank
{
    void prepare (double sampleRate);
    void reset();

    /** Band-limits one slot's buffer in place; band 3 (or a slot outside 0..3) leaves it unchanged. */
    void processSlot (int slot, int band, juce::AudioBuffer<float>& buffer, int numSamples,
                      float crossoverLowHz, float crossoverHighHz, int slope) noexcept;

    FilterCascade cascades[4][4]; // [slot][low-pass low, high-pass mid, low-pass mid, high-pass high]
    double sampleRate = 44100.0;
};

} // namespace qm::tonquil
