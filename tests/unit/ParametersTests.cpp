/*
 * Checks the 72 host parameters against an expected table: their order, ids, names, types, ranges,
 * defaults, steps, skews and labels. The table holds the four slots' parameters, with two more for
 * slot 3 only, then the global parameters and five lock flags. Further tests check the centred
 * frequency ranges, the category and slope tables, clamped category lookup, slot id building and
 * which categories count as tonal.
 */
#include "processor/Parameters.h"
#include "processor/TonquilProcessor.h"

#include <gtest/gtest.h>

using namespace qm::tonquil;

namespace
{
// One expected parameter. interval, skew and label are compared only for float rows. For bool, int
// and choice rows only start, end and the default are checked.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    char kind; // f float, b bool, i int, c choice
    // A centred skew puts the geometric mean at the middle: skew = ln 0.5 / ln ((c - low) / (high
    // - low)). For 20 to 20000 Hz, c is 632.456, which gives 0.1989.
    float start, end, interval, skew, defaultValue;
    const char* label;
};

// The host-visible layout, in order. Skews of the centred ranges are checked separately.
std::vector<ExpectedParameter> expectedLayout()
{
    std::vector<ExpectedParameter> rows;

    for (int slot = 0; slot < 4; ++slot)
    {
        // slotParameterId builds a juce::String, and ExpectedParameter holds const char*, so each
        // id and name is copied into its own C string.
        auto id = [slot] (const char* suffix) { return strdup (slotParameterId (slot, suffix).toRawUTF8()); };
        auto name = [slot] (const char* suffix) { return strdup (("Slot " + juce::String (slot + 1) + suffix).toRawUTF8()); };
        // Slot 3's tune spans ±12 semitones and the other slots' span ±6.
        const float tune = slot == 3 ? 12.0f : 6.0f;

        rows.push_back ({ id ("vol"), name (" Vol"), 'f', 0, 1, 0.0001f, 1, 0.85f, "" });
        rows.push_back ({ id ("tune"), name (" Tune"), 'f', -tune, tune, 0.01f, 1, 0, "st" });
        rows.push_back ({ id ("dly"), name (" Delay"), 'f', 0, 15, 0.01f, 1, 0, "ms" });

        // Only slot 3 has the band-pass pair, placed right after its delay, so slot 3 contributes
        // 15 parameters where the others contribute 13.
        if (slot == 3)
        {
            rows.push_back ({ id ("bp_freq"), name (" BP Freq"), 'f', 20, 20000, 0, 0.19889383f, 1000, "Hz" });
            rows.push_back ({ id ("bp_width"), name (" BP Width"), 'f', 0.1f, 4, 0.001f, 1, 1, "oct" });
        }

        rows.push_back ({ id ("atk"), name (" Attack"), 'f', 0, 100, 0.1f, 1, 0, "ms" });
        rows.push_back ({ id ("decay"), name (" Decay"), 'f', 0.01f, 1, 0.001f, 1, 1, "x" });
        rows.push_back ({ id ("sat"), name (" Sat"), 'f', 0, 1, 0.0001f, 1, 0, "" });
        rows.push_back ({ id ("bend_up"), name (" Bend Up"), 'f', 12, 24, 0.01f, 1, 12, "st" });
        rows.push_back ({ id ("bend_down"), name (" Bend Dn"), 'f', 0, 24, 0.01f, 1, 0, "st" });
        rows.push_back ({ id ("btime"), name (" Bend Time"), 'f', 0, 500, 0.1f, 1, 0, "ms" });
        rows.push_back ({ id ("bits"), name (" Bits"), 'f', 0, 1, 0.0001f, 1, 0, "" });
        rows.push_back ({ id ("mute"), name (" Mute"), 'b', 0, 1, 1, 1, 0, "" });
        rows.push_back ({ id ("solo"), name (" Solo"), 'b', 0, 1, 1, 1, 0, "" });
        rows.push_back ({ id ("slot_lock"), name (" Lock"), 'b', 0, 1, 1, 1, 0, "" });
    }

    // A choice from 0 to 12, matching the 13 category names, with category 1 as the default.
    rows.push_back ({ "global_tag", "Global Tag", 'c', 0, 12, 1, 1, 1, "" });
    rows.push_back ({ "rnd_intensity", "Randomize Intensity", 'i', 1, 100, 1, 1, 5, "" });
    rows.push_back ({ "root_note", "Root Note", 'i', 0, 127, 1, 1, 60, "" });
    rows.push_back ({ "voices", "Voices", 'i', 1, 16, 1, 1, 4, "" });
    rows.push_back ({ "bits_enable", "Bitcrush Enable", 'b', 0, 1, 1, 1, 0, "" });
    rows.push_back ({ "master_decay", "Master Decay", 'f', 10, 300, 1, 1, 300, "ms" });
    rows.push_back ({ "master_sustain", "Master Sustain", 'f', 0, 1, 0.0001f, 1, 1, "" });
    rows.push_back ({ "master_pitch", "Master Pitch", 'f', -36, 36, 0.01f, 1, 0, "st" });
    rows.push_back ({ "trans_attack", "Transient Attack", 'f', 0, 100, 0.1f, 1, 70, "%" });
    rows.push_back ({ "trans_sustain", "Transient Sustain", 'f', -100, 100, 0.1f, 1, 0, "%" });
    // Skews from the centred formula: 40 to 4000 Hz centres on 400 Hz, and 1000 to 12000 Hz
    // centres on 3464.1 Hz.
    rows.push_back ({ "xover_low", "Crossover Low", 'f', 40, 4000, 0, 0.28906482f, 500, "Hz" });
    rows.push_back ({ "xover_high", "Crossover High", 'f', 1000, 12000, 0, 0.46331263f, 4000, "Hz" });
    rows.push_back ({ "xover_slope", "Crossover Slope", 'c', 0, 2, 1, 1, 1, "" });

    // Each lock flag uses its id as its display name.
    for (auto* id : { "rnd_lock_samples", "rnd_lock_knobs", "rnd_lock_bands", "rnd_lock_tuning", "rnd_lock_master" })
        rows.push_back ({ id, id, 'b', 0, 1, 1, 1, 0, "" });

    return rows;
}
} // namespace

TEST (Parameters, LayoutMatchesTheTableInOrder)
{
    TonquilProcessor processor;
    const auto& params = processor.getParameters();
    const auto expected = expectedLayout();

    // 13 × 3 + 15 slot parameters, plus 13 globals, plus 5 locks, make 72.
    ASSERT_EQ (params.size(), 72);
    ASSERT_EQ ((int) expected.size(), 72);

    for (int i = 0; i < 72; ++i)
    {
        const auto& row = expected[(size_t) i];
        SCOPED_TRACE (row.id);
        // The id, the name and a version hint of 1 come from the WithID base, which every
        // parameter must have.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (row.id));
        EXPECT_EQ (withId->getName (100), juce::String (row.name));
        EXPECT_EQ (withId->getVersionHint(), 1);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        // The default is compared in real units, after converting the normalised default back
        // through the range.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);

        switch (row.kind)
        {
            case 'f':
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[i]), nullptr);
                EXPECT_FLOAT_EQ (range.interval, row.interval);
                EXPECT_NEAR (range.skew, row.skew, 1e-6);
                // None of the float ranges may use a symmetric skew.
                EXPECT_FALSE (range.symmetricSkew);
                EXPECT_EQ (ranged->getLabel(), juce::String (row.label));
                break;
            case 'b': EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[i]), nullptr); break;
            case 'i': EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (params[i]), nullptr); break;
            case 'c': EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[i]), nullptr); break;
            default: FAIL();
        }
    }

    // Band-pass parameters exist only for slot 3, so slot 0 has none.
    EXPECT_EQ (processor.parameters.getParameter ("slot0_bp_freq"), nullptr);
    // Index 54 is global_tag, the first parameter after the 54 slot parameters.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[54])->choices, categoryNames);
}

TEST (Parameters, CentredRangesPutTheGeometricMeanAtTheMiddle)
{
    struct Case { float low, high, centre; };

    // Each centre is sqrt (low × high): sqrt (20 × 20000) = 632.456, sqrt (40 × 4000) = 400, and
    // sqrt (1000 × 12000) = 3464.10.
    for (auto c : { Case { 20.0f, 20000.0f, 632.456f }, Case { 40.0f, 4000.0f, 400.0f }, Case { 1000.0f, 12000.0f, 3464.10f } })
    {
        const auto range = makeCentredFrequencyRange (c.low, c.high);
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, c.centre * 1e-5f);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.0f), c.low);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (1.0f), c.high);
        // An interval of 0 makes the range continuous, with no snapping to steps.
        EXPECT_EQ (range.interval, 0.0f);
    }

    TonquilProcessor processor;
    // The built slot 3 band-pass frequency uses the same centred range from 20 Hz to 20 kHz.
    EXPECT_NEAR (processor.parameters.getParameterRange ("slot3_bp_freq").convertFrom0to1 (0.5f), 632.456f, 0.01f);
}

TEST (Parameters, CategoryTablesAndHelpers)
{
    EXPECT_EQ (categoryNames.size(), 13);
    EXPECT_EQ (categoryNames[5], "Cymbal / Ride");
    EXPECT_EQ (slopeNames, juce::StringArray ({ "12 dB/oct", "24 dB/oct", "48 dB/oct" }));

    // getCategoryBands returns a reference into categoryBandsTable, which is why the lines below
    // can compare addresses.
    const auto& fx = getCategoryBands (7);
    EXPECT_STREQ (fx.lowBand, "WEIGHT");
    EXPECT_STREQ (fx.midBand, "PRESENCE");
    EXPECT_STREQ (fx.highBand, "AIR");
    // Category 7 has both crossovers at 0 Hz, while category 1 has its own at 60 Hz and 1000 Hz.
    EXPECT_EQ (fx.xoverLowHz, 0.0f);
    EXPECT_EQ (fx.xoverHighHz, 0.0f);
    // Out-of-range categories are clamped to the ends of the table: -3 gives entry 0 and 20 gives
    // entry 12.
    EXPECT_EQ (&getCategoryBands (-3), &categoryBandsTable[0]);
    EXPECT_EQ (&getCategoryBands (20), &categoryBandsTable[12]);
    EXPECT_EQ (getCategoryBands (1).xoverLowHz, 60.0f);
    EXPECT_EQ (getCategoryBands (1).xoverHighHz, 1000.0f);

    EXPECT_EQ (slotParameterId (2, "vol"), "slot2_vol");
    EXPECT_EQ (slotParameterId (3, "bp_freq"), "slot3_bp_freq");

    // From -1 to 13, only categories 9, 11 and 12 count as tonal.
    for (int category = -1; category <= 13; ++category)
        EXPECT_EQ (TonquilProcessor::isTonalCategory (category), category == 9 || category == 11 || category == 12) << category;
}
