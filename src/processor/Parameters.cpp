/*
 * Builds the plugin's host parameters and holds the category and slope tables they index into. The
 * thirteen category names, the thirteen band rows and the "global_tag" choice share one order, so
 * an index picks the same category in each. createParameterLayout adds four slots' parameters in
 * turn, then the globals, and that order of adding is the host's order. The gesture helpers wrap a
 * one-step user edit as begin, set and end; the real-value one snaps and normalises first.
 */
#include "Parameters.h"

#include <cmath>

namespace qm::tonquil
{

// The order here must match categoryBandsTable's rows; "global_tag" defaults to index 1, "Kick".
const juce::StringArray categoryNames { "Snare", "Kick", "Tom", "Clap", "Hat", "Cymbal / Ride", "Perc", "FX",
                                        "Custom", "808", "Shaker / Tambourine", "Instrument", "Instrument Bass" };

// "xover_slope" defaults to index 1, "24 dB/oct".
const juce::StringArray slopeNames { "12 dB/oct", "24 dB/oct", "48 dB/oct" };

// One row per entry of categoryNames, in the same order; FX, Custom and both Instrument rows have
// 0 Hz crossovers and so leave the current crossovers alone.
const CategoryBands categoryBandsTable[13] = {
    { "BODY", "SMACK", "SIZZLE", 250.0f, 4000.0f },       // Snare
    { "SUB", "KNOCK", "CLICK", 60.0f, 1000.0f },          // Kick
    { "BOOM", "KNOCK", "CLICK", 150.0f, 2000.0f },        // Tom
    { "MEAT", "SLAP", "AIR", 500.0f, 5000.0f },           // Clap
    { "CHUNK", "CLANG", "SIZZLE", 3000.0f, 8000.0f },     // Hat
    { "LOW", "RING", "AIR", 2000.0f, 10000.0f },          // Cymbal / Ride
    { "THUMP", "KNOCK", "AIR", 1000.0f, 8000.0f },        // Perc
    { "WEIGHT", "PRESENCE", "AIR", 0.0f, 0.0f },          // FX
    { "LOW", "MID", "HIGH", 0.0f, 0.0f },                 // Custom
    { "SUB", "BODY", "CLICK", 80.0f, 1000.0f },           // 808
    { "GRIT", "RATTLE", "SIZZLE", 1500.0f, 9000.0f },     // Shaker / Tambourine
    { "LOW", "MID", "HIGH", 0.0f, 0.0f },                 // Instrument
    { "LOW", "MID", "HIGH", 0.0f, 0.0f },                 // Instrument Bass
};

const CategoryBands& getCategoryBands (int category)
{
    // Clamping keeps any index in the table: -1 gives the Snare row, 20 the Instrument Bass row.
    return categoryBandsTable[juce::jlimit (0, 12, category)];
}

juce::String slotParameterId (int slot, const char* suffix)
{
    // Slots are 0-based in IDs but 1-based in display names, so slot 3 gives "slot3_tune" named
    // "Slot 4 Tune".
    return "slot" + juce::String (slot) + "_" + suffix;
}

void setValueAsCompleteGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // Begin, set, end in this order; a set without the open gesture may not be recorded by hosts
    // in touch or latch mode.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void setRealValueAsCompleteGesture (juce::RangedAudioParameter& parameter, float realValue)
{
    const auto& range = parameter.getNormalisableRange();
    // snapToLegalValue rounds to the interval and clamps to the range before normalising: on a ±6
    // st tune, 7.0 becomes 6.0, which normalises to 1.
    setValueAsCompleteGesture (parameter, range.convertTo0to1 (range.snapToLegalValue (realValue)));
}

juce::NormalisableRange<float> makeCentredFrequencyRange (float low, float high)
{
    // The geometric mean; for 20..20000 Hz it is about 632.5 Hz, the normalised midpoint.
    const auto centre = std::sqrt ((double) low * (double) high);
    // With proportion p = (centre - low) / (high - low), normalised = p ^ skew, so skew = log 0.5
    // / log p makes the centre map to 0.5. For 20..20000, p ≈ 0.0307, so skew ≈ 0.199. This needs
    // 0 < low < high.
    const auto skew = std::log (0.5) / std::log ((centre - low) / ((double) high - low));
    // Interval 0 leaves the range continuous; false keeps the skew one-sided rather than
    // symmetric.
    return { low, high, 0.0f, (float) skew, false };
}

void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id,
                        const juce::String& name,
                        juce::NormalisableRange<float> range,
                        float defaultValue,
                        const juce::String& label)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                             name,
                                                             range,
                                                             defaultValue,
                                                             juce::AudioParameterFloatAttributes().withLabel (label)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Unskewed ranges; the interval sets the snapping step.
    auto linear = [] (float start, float end, float interval) { return juce::NormalisableRange<float> { start, end, interval }; };

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto prefix = "Slot " + juce::String (slot + 1);
        // The fourth slot tunes over ±12 semitones, the others over ±6.
        const auto tuneSpan = slot == 3 ? 12.0f : 6.0f;

        auto addFloat = [&] (const char* suffix, const char* nameSuffix, juce::NormalisableRange<float> range, float defaultValue, const char* label)
        {
            addFloatParameter (layout, slotParameterId (slot, suffix), prefix + nameSuffix, range, defaultValue, label);
        };

        auto addBool = [&] (const char* suffix, const char* nameSuffix)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { slotParameterId (slot, suffix), 1 },
                                                                    prefix + nameSuffix,
                                                                    false));
        };

        addFloat ("vol", " Vol", linear (0.0f, 1.0f, 0.0001f), 0.85f, "");
        addFloat ("tune", " Tune", linear (-tuneSpan, tuneSpan, 0.01f), 0.0f, "st");
        addFloat ("dly", " Delay", linear (0.0f, 15.0f, 0.01f), 0.0f, "ms");

        // Only the fourth slot has the band-pass pair, so "slot3_bp_freq" exists and
        // "slot0_bp_freq" does not.
        if (slot == 3)
        {
            addFloat ("bp_freq", " BP Freq", makeCentredFrequencyRange (20.0f, 20000.0f), 1000.0f, "Hz");
            addFloat ("bp_width", " BP Width", linear (0.1f, 4.0f, 0.001f), 1.0f, "oct");
        }

        addFloat ("atk", " Attack", linear (0.0f, 100.0f, 0.1f), 0.0f, "ms");
        addFloat ("decay", " Decay", linear (0.01f, 1.0f, 0.001f), 1.0f, "x");
        addFloat ("sat", " Sat", linear (0.0f, 1.0f, 0.0001f), 0.0f, "");
        // Bend Up never goes below 12 st, while Bend Down may be 0.
        addFloat ("bend_up", " Bend Up", linear (12.0f, 24.0f, 0.01f), 12.0f, "st");
        addFloat ("bend_down", " Bend Dn", linear (0.0f, 24.0f, 0.01f), 0.0f, "st");
        addFloat ("btime", " Bend Time", linear (0.0f, 500.0f, 0.1f), 0.0f, "ms");
        addFloat ("bits", " Bits", linear (0.0f, 1.0f, 0.0001f), 0.0f, "");

        addBool ("mute", " Mute");
        addBool ("solo", " Solo");
        addBool ("slot_lock", " Lock");
    }

    auto addBool = [&] (const char* id, const char* name)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
    };

    auto addInt = [&] (const char* id, const char* name, int minimum, int maximum, int defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, minimum, maximum, defaultValue));
    };

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "global_tag", 1 }, "Global Tag", categoryNames, 1));
    addInt ("rnd_intensity", "Randomize Intensity", 1, 100, 5);
    addInt ("root_note", "Root Note", 0, 127, 60);
    addInt ("voices", "Voices", 1, 16, 4);
    addBool ("bits_enable", "Bitcrush Enable");
    addFloatParameter (layout, "master_decay", "Master Decay", linear (10.0f, 300.0f, 1.0f), 300.0f, "ms");
    addFloatParameter (layout, "master_sustain", "Master Sustain", linear (0.0f, 1.0f, 0.0001f), 1.0f, "");
    addFloatParameter (layout, "master_pitch", "Master Pitch", linear (-36.0f, 36.0f, 0.01f), 0.0f, "st");
    addFloatParameter (layout, "trans_attack", "Transient Attack", linear (0.0f, 100.0f, 0.1f), 70.0f, "%");
    addFloatParameter (layout, "trans_sustain", "Transient Sustain", linear (-100.0f, 100.0f, 0.1f), 0.0f, "%");
    // The centred ranges put 400 Hz at mid-travel for the low crossover and about 3464 Hz for the
    // high one.
    addFloatParameter (layout, "xover_low", "Crossover Low", makeCentredFrequencyRange (40.0f, 4000.0f), 500.0f, "Hz");
    addFloatParameter (layout, "xover_high", "Crossover High", makeCentredFrequencyRange (1000.0f, 12000.0f), 4000.0f, "Hz");
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "xover_slope", 1 }, "Crossover Slope", slopeNames, 1));

    // Each lock's ID doubles as its display name.
    for (auto* id : { "rnd_lock_samples", "rnd_lock_knobs", "rnd_lock_bands", "rnd_lock_tuning", "rnd_lock_master" })
        addBool (id, id);

    // With thirteen parameters per slot, fifteen for the fourth, and eighteen globals, the layout
    // holds 72.
    return layout;
}

} // namespace qm::tonquil
