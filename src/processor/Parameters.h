#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qm::tonquil
{

/** One row of the category table: the names of the three bands and the category's default crossovers.
    A row whose xoverLowHz is 0 has no defaults: choosing its category keeps the current crossovers. */
struct CategoryBands
{
    const char* lowBand;
    const char* midBand;
    const char* highBand;
    float xoverLowHz;
    float xoverHighHz;
};

/** The thirteen categories, indexed by the value of "global_tag". */
extern const juce::StringArray categoryNames;

/** The crossover slopes, indexed by the value of "xover_slope". */
extern const juce::StringArray slopeNames;

/** Band names and default crossovers, one row per category. */
extern const CategoryBands categoryBandsTable[13];

/** The row of the category table for a category clamped to 0..12. */
const CategoryBands& getCategoryBands (int category);

/** "slot" + slot + "_" + suffix, e.g. slot2_vol. */
juce::String slotParameterId (int slot, const char* suffix);

/** A continuous range whose geometric mean sqrt (low * high) sits at the middle of the normalised range. */
juce::NormalisableRange<float> makeCentredFrequencyRange (float low, float high);

void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id,
                        const juce::String& name,
                        juce::NormalisableRange<float> range,
                        float defaultValue,
                        const juce::String& label);

/** A user's edit made in one step (a click, a menu choice, a randomise action): a change gesture opens,
    the normalised value is set with host notification and the gesture closes, so that a host in touch or
    latch mode records it. Message thread. */
void setValueAsCompleteGesture (juce::AudioProcessorParameter& parameter, float normalisedValue);

/** The same for a value in the parameter's own units, snapped to its nearest legal value. */
void setRealValueAsCompleteGesture (juce::RangedAudioParameter& parameter, float realValue);

/** The 72 host parameters, in host order: four slots, then the globals. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace qm::tonquil
