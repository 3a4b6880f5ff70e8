/*
 * Tests for the Randomizer and for the band-shuffle and reset helpers, run against a real
 * processor whose parameters are read and written by ID. The fixture snapshots every ranged
 * parameter's normalised value before and after a call and diffs the two. Each test therefore
 * checks which IDs moved and by how much. Slot locks, group locks (rnd_lock_*), intensity and
 * global_tag are set through the same parameters the randomiser reads. HostRecorder checks that
 * edits reach the host inside gestures. The last suite prepares a processor and pumps the message
 * loop, so sample picks go through the loader pool and folder scans.
 */
#include "processor/TonquilProcessor.h"
#include "support/ProcessorFixture.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qm::tonquil;

namespace
{
/** A real processor with helpers to read and write parameters by ID. The sample locks stay on, so the
    groups under test never reach the loading chain. */
class RandomizerTest : public ::testing::Test
{
protected:
    // The sample group lock is switched on before every test body, so calls such as randomizeAll
    // here queue no sample loads. The threaded suite below uses a different fixture and does not
    // inherit this lock.
    void SetUp() override { setOn ("rnd_lock_samples", true); }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        // An unknown ID fails the current test, and the failure message names that ID.
        auto* parameter = processor.parameters.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    float norm (const juce::String& id) { return param (id).getValue(); }
    // real converts the stored normalised value into the parameter's own range, and setReal does
    // the reverse. Tests can therefore state values in the parameter's own units.
    float real (const juce::String& id) { return param (id).convertFrom0to1 (norm (id)); }
    void setNorm (const juce::String& id, float value) { param (id).setValueNotifyingHost (value); }
    void setReal (const juce::String& id, float value) { setNorm (id, param (id).convertTo0to1 (value)); }
    // On/off parameters are written as 1 or 0 in normalised form.
    void setOn (const juce::String& id, bool on) { setNorm (id, on ? 1.0f : 0.0f); }
    void lockSlot (int slot, bool locked = true) { setOn (slotParameterId (slot, "slot_lock"), locked); }
    // Intensity is written in its real range; the first test shows 5 reads back as 0.05 from
    // getIntensity.
    void setIntensity (int intensity) { setReal ("rnd_intensity", (float) intensity); }
    void setCategory (int category) { setReal ("global_tag", (float) category); }

    /** Puts every float parameter mid-range, where any nudge moves it. */
    void centreFloatParameters()
    {
        // The dynamic_cast skips every parameter that is not an AudioParameterFloat, so choice and
        // bool parameters keep their values.
        for (auto* p : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p))
                parameter->setValueNotifyingHost (0.5f);
    }

    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> values;

        // Keys are paramIDs and values are normalised 0..1. Every bound checked against a snapshot
        // below is therefore in normalised units.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->paramID] = ranged->getValue();

        return values;
    }

    static std::set<juce::String> changedIds (const std::map<juce::String, float>& before,
                                              const std::map<juce::String, float>& after)
    {
        std::set<juce::String> changed;

        for (const auto& [id, value] : before)
            if (after.at (id) != value)
                changed.insert (id);

        return changed;
    }

    std::array<int, 4> bands() const
    {
        // Returns the band index held by each of the four slots, in slot order.
        return { processor.slotStates[0].band.load(), processor.slotStates[1].band.load(),
                 processor.slotStates[2].band.load(), processor.slotStates[3].band.load() };
    }

    /** The IDs that a group's randomisation may move, for the unlocked slots given. */
    static std::set<juce::String> knobIds (std::initializer_list<int> slots)
    {
        std::set<juce::String> ids;

        for (auto slot : slots)
        {
            // These are the knobs randomizeKnobs may move. tune is not among them, because that
            // belongs to the tuning group. Slot 3 adds its band-pass pair.
            for (const auto* suffix : { "vol", "dly", "atk", "decay", "sat", "bits", "bend_up", "bend_down", "btime" })
                ids.insert (slotParameterId (slot, suffix));

            if (slot == 3)
                ids.insert ({ "slot3_bp_freq", "slot3_bp_width" });
        }

        return ids;
    }

    TonquilProcessor processor;
    // This reference points at the processor's own randomiser, so its calls act on the same
    // parameters the helpers read.
    Randomizer& randomizer = processor.randomizer;
};

/** Counts value changes and gestures that reach the host; a change outside a gesture counts apart. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        // open counts gestures that have begun but not yet ended. A change that arrives while open
        // is 0 is one the host sees outside any gesture.
        ++changes;
        changesOutsideGestures += open == 0 ? 1 : 0;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; ++open; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { --open; }

    int changes = 0;
    int gestures = 0;
    int open = 0;
    int changesOutsideGestures = 0;
};
} // namespace

//==============================================================================
TEST_F (RandomizerTest, IntensityAndSlotIndexHelpers)
{
    // getIntensity is the real intensity divided by 100: 1 gives 0.01, 5 gives 0.05 and 100 gives
    // 1.0.
    for (const auto& [intensity, expected] : { std::pair { 1, 0.01f }, { 5, 0.05f }, { 100, 1.0f } })
    {
        setIntensity (intensity);
        EXPECT_FLOAT_EQ (randomizer.getIntensity(), expected);
    }

    // The slot index is the digits right after "slot", with or without a suffix. "slot" alone, a
    // non-digit after it, or any other prefix gives -1.
    EXPECT_EQ (Randomizer::slotIndexFromParameterId ("slot2_vol"), 2);
    EXPECT_EQ (Randomizer::slotIndexFromParameterId ("slot9"), 9);
    EXPECT_EQ (Randomizer::slotIndexFromParameterId ("slot"), -1);
    EXPECT_EQ (Randomizer::slotIndexFromParameterId ("slotx_vol"), -1);
    EXPECT_EQ (Randomizer::slotIndexFromParameterId ("xover_low"), -1);

    // An unknown parameter ID reads as off, and slot 7, beyond the four slots, reads as unlocked.
    EXPECT_FALSE (randomizer.isParameterOn ("no_such_parameter"));
    EXPECT_FALSE (randomizer.isSlotLocked (7));
    lockSlot (1);
    EXPECT_TRUE (randomizer.isSlotLocked (1));
}

//==============================================================================
TEST_F (RandomizerTest, KnobsMoveByAtMostTheIntensityAndLiftVolumes)
{
    // Intensity 5 limits each non-volume move to 0.05 normalised. Slot 1 is locked, so none of its
    // IDs may move in any of the 60 rounds.
    setIntensity (5);
    lockSlot (1);

    HostRecorder recorder;
    processor.addListener (&recorder);
    std::set<juce::String> everMoved;

    for (int round = 0; round < 60; ++round)
    {
        // Volumes go back to 0.85 each round, so the volume bound below is always checked from the
        // same start.
        for (int slot = 0; slot < 4; ++slot)
            setNorm (slotParameterId (slot, "vol"), 0.85f);

        const auto before = snapshot();
        const auto changesBefore = recorder.changes, gesturesBefore = recorder.gestures, outsideBefore = recorder.changesOutsideGestures;
        randomizer.randomizeKnobs();
        const auto after = snapshot();

        // Each knob it moves is one complete gesture, as a user's edit.
        EXPECT_GT (recorder.changes, changesBefore);
        // A gesture count equal to the change count means each moved parameter gets its own
        // begin/end pair. open returning to 0 shows every gesture was closed.
        EXPECT_EQ (recorder.gestures - gesturesBefore, recorder.changes - changesBefore);
        EXPECT_EQ (recorder.changesOutsideGestures, outsideBefore);
        EXPECT_EQ (recorder.open, 0);

        for (const auto& id : changedIds (before, after))
        {
            everMoved.insert (id);

            if (id.contains ("_vol"))
            {
                // Starting from 0.85, volumes must land between 0.94 and 0.97. They are lifted,
                // not nudged by up to ±0.05 like the other knobs. The 1e-4 slack covers float
                // rounding.
                EXPECT_TRUE (after.at (id) >= 0.94f - 1.0e-4f && after.at (id) <= 0.97f + 1.0e-4f) << id << " " << after.at (id);
            }
            else
            {
                EXPECT_LE (std::abs (after.at (id) - before.at (id)), 0.05f + 1.0e-4f) << id;
            }
        }
    }

    processor.removeListener (&recorder);

    // Across 60 rounds, every knob of slots 0, 2 and 3 must move at least once, and nothing else
    // may move, tune included.
    EXPECT_EQ (everMoved, knobIds ({ 0, 2, 3 }));
}

TEST_F (RandomizerTest, VolumesNeverFallBelowSeventyPercentAndDriftUp)
{
    // At full intensity, a volume starting at 0 must be lifted to at least 0.7 and never drop
    // below it over 40 rounds. Then 60 rounds at intensity 5 must carry it above 0.95.
    setIntensity (100);
    setNorm ("slot0_vol", 0.0f);

    for (int round = 0; round < 40; ++round)
    {
        randomizer.randomizeKnobs();
        ASSERT_GE (norm ("slot0_vol"), 0.7f - 1.0e-4f);
    }

    setIntensity (5);

    for (int round = 0; round < 60; ++round)
        randomizer.randomizeKnobs();

    EXPECT_GT (norm ("slot0_vol"), 0.95f);
}

//==============================================================================
TEST_F (RandomizerTest, BandsShuffleAndCrossoversKeepTheirGap)
{
    // Every call must change the band order. The first three slots keep a permutation of bands
    // 0..2, and slot 3 stays on band 3.
    setIntensity (100);

    for (int round = 0; round < 200; ++round)
    {
        const auto before = bands();
        randomizer.randomizeBands();
        const auto after = bands();

        EXPECT_NE (before, after);
        EXPECT_EQ (std::multiset<int> (after.begin(), after.begin() + 3), (std::multiset<int> { 0, 1, 2 }));
        EXPECT_EQ (after[3], 3);

        const auto low = norm ("xover_low");
        const auto high = norm ("xover_high");
        // The values are stored as real frequencies; at the very bottom of the skewed low range a float
        // step in Hz is a visible step in the normalised value, so compare with some room.
        ASSERT_GE (high, juce::jmin (low + 0.1f, 1.0f) - 1.0e-3f) << "round " << round;
    }
}

TEST_F (RandomizerTest, WithOneFreeSlotTheBandsStayButCrossoversMove)
{
    // With slots 0 and 2 locked, slot 1 is the only free slot among the first three. It has
    // nothing to swap with, so the bands stay while the crossovers may still move.
    setIntensity (50);
    lockSlot (0);
    lockSlot (2);

    const auto bandsBefore = bands();
    bool crossoversMoved = false;

    for (int round = 0; round < 5; ++round)
    {
        const auto before = snapshot();
        randomizer.randomizeBands();
        const auto changed = changedIds (before, snapshot());

        for (const auto& id : changed)
            EXPECT_TRUE (id == "xover_low" || id == "xover_high") << id;

        crossoversMoved = crossoversMoved || ! changed.empty();
        EXPECT_EQ (bands(), bandsBefore);
    }

    EXPECT_TRUE (crossoversMoved);

    // The group lock stops it all.
    setOn ("rnd_lock_bands", true);
    // Unlocking slot 0 leaves two free slots, yet with the group lock on nothing changes,
    // crossovers included.
    lockSlot (0, false);
    const auto before = snapshot();
    randomizer.randomizeBands();
    EXPECT_TRUE (changedIds (before, snapshot()).empty());
    EXPECT_EQ (bands(), bandsBefore);
}

//==============================================================================
TEST_F (RandomizerTest, TonalCategoriesKeepTunesAndMasterPitch)
{
    // Categories 9, 11 and 12 are treated as tonal. In them, randomizeTuning does nothing, round
    // robin leaves every _tune alone, and master randomisation never touches master_pitch while
    // master_decay still moves.
    setIntensity (100);

    for (int category : { 9, 11, 12 })
    {
        SCOPED_TRACE (category);
        setCategory (category);

        for (int slot = 0; slot < 4; ++slot)
            setReal (slotParameterId (slot, "tune"), 1.5f);

        setReal ("master_pitch", 3.0f);

        auto before = snapshot();
        randomizer.randomizeTuning();
        EXPECT_TRUE (changedIds (before, snapshot()).empty());

        for (int round = 0; round < 5; ++round)
        {
            before = snapshot();
            randomizer.applyRoundRobinVariation();

            for (const auto& id : changedIds (before, snapshot()))
                EXPECT_FALSE (id.contains ("_tune")) << id;
        }

        std::set<juce::String> masterMoved;

        for (int round = 0; round < 5; ++round)
        {
            // master_decay is recentred each round so that a move from 0.5 is always possible.
            setNorm ("master_decay", 0.5f);
            before = snapshot();
            randomizer.randomizeMaster();

            for (const auto& id : changedIds (before, snapshot()))
                masterMoved.insert (id);
        }

        EXPECT_EQ (masterMoved.count ("master_pitch"), 0u);
        EXPECT_EQ (masterMoved.count ("master_decay"), 1u);
    }
}

TEST_F (RandomizerTest, TuningMovesUnlockedSlotsOfOtherCategoriesWithinTheIntensity)
{
    // Category 0 is not tonal, so tuning moves each unlocked slot's tune by at most 0.05
    // normalised at intensity 5. Locked slot 2 must never move, and the tuning group lock later
    // stops all of it.
    setCategory (0);
    setIntensity (5);
    lockSlot (2);

    std::set<juce::String> everMoved;

    for (int round = 0; round < 10; ++round)
    {
        const auto before = snapshot();
        randomizer.randomizeTuning();
        const auto after = snapshot();

        for (const auto& id : changedIds (before, after))
        {
            everMoved.insert (id);
            EXPECT_LE (std::abs (after.at (id) - before.at (id)), 0.05f + 1.0e-4f);
        }
    }

    EXPECT_EQ (everMoved, (std::set<juce::String> { "slot0_tune", "slot1_tune", "slot3_tune" }));

    setOn ("rnd_lock_tuning", true);
    const auto before = snapshot();
    randomizer.randomizeTuning();
    EXPECT_TRUE (changedIds (before, snapshot()).empty());
}

TEST_F (RandomizerTest, MasterMovesItsFiveParameters)
{
    setCategory (0);
    setIntensity (100);
    // Centred floats give every master parameter room to move either way. Over five rounds,
    // exactly these five IDs must move and no others.
    centreFloatParameters();

    std::set<juce::String> everMoved;

    for (int round = 0; round < 5; ++round)
    {
        const auto before = snapshot();
        randomizer.randomizeMaster();

        for (const auto& id : changedIds (before, snapshot()))
            everMoved.insert (id);
    }

    EXPECT_EQ (everMoved, (std::set<juce::String> { "master_decay", "master_sustain", "master_pitch",
                                                     "trans_attack", "trans_sustain" }));
}

//==============================================================================
TEST_F (RandomizerTest, RoundRobinVariesSlotsWithinTheirRanges)
{
    setCategory (0);
    // Band roles: slot 1 high, slot 2 low, slot 0 mid.
    processor.slotStates[0].band = 1;
    processor.slotStates[1].band = 2;
    processor.slotStates[2].band = 0;

    for (int round = 0; round < 50; ++round)
    {
        // Each round resets bp_freq and both crossovers, with low at 3900 Hz starting above high
        // at 3000 Hz.
        setReal ("slot3_bp_freq", 1000.0f);
        setReal ("xover_low", 3900.0f);
        setReal ("xover_high", 3000.0f);

        randomizer.applyRoundRobinVariation();

        // These ranges are in real units: the high-band slot's tune stays within ±6 and its delay
        // at most 15. The low- and mid-band slots' tunes stay within ±0.5, slot 3's attack at most
        // 100, and bp_freq within about 50 of 1000.
        EXPECT_GE (real ("slot1_tune"), -6.0f);
        EXPECT_LE (real ("slot1_tune"), 6.0f);
        EXPECT_LE (real ("slot1_dly"), 15.0f);
        EXPECT_LE (std::abs (real ("slot2_tune")), 0.5f);
        EXPECT_LE (std::abs (real ("slot0_tune")), 0.5f);
        EXPECT_LE (real ("slot3_atk"), 100.0f);
        EXPECT_NEAR (real ("slot3_bp_freq"), 1000.0f, 50.5f);

        // A raised low crossover pushes the high one above it.
        EXPECT_GE (real ("xover_high"), juce::jmin (12000.0f, real ("xover_low") * 1.05f) - 0.5f);
    }
}

TEST_F (RandomizerTest, RoundRobinRespectsTheBandLockAndSlotLocks)
{
    setCategory (0);
    // With the bands lock on, round robin stays off the crossovers, but slot parameters still
    // vary. With every slot locked instead, only the crossovers may vary.
    setOn ("rnd_lock_bands", true);

    auto before = snapshot();
    randomizer.applyRoundRobinVariation();
    auto changed = changedIds (before, snapshot());

    EXPECT_FALSE (changed.empty());
    EXPECT_EQ (changed.count ("xover_low") + changed.count ("xover_high"), 0u);

    setOn ("rnd_lock_bands", false);

    for (int slot = 0; slot < 4; ++slot)
        lockSlot (slot);

    before = snapshot();
    randomizer.applyRoundRobinVariation();
    changed = changedIds (before, snapshot());

    EXPECT_FALSE (changed.empty());

    for (const auto& id : changed)
        EXPECT_TRUE (id == "xover_low" || id == "xover_high") << id;
}

//==============================================================================
TEST_F (RandomizerTest, InitResetsTheKnobsOnly)
{
    // Each parameter is pushed to the side away from its default (0.2 or 0.8), so resetting it is
    // always a visible change.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue() > 0.5f ? 0.2f : 0.8f);

    const auto before = snapshot();
    processor.resetKnobsToDefaults();
    const auto after = snapshot();

    // Unlike knobIds, this knob set includes tune and the master group. Every other parameter,
    // such as locks, intensity and global_tag, must keep its pushed value.
    std::set<juce::String> knobs { "slot3_bp_freq", "slot3_bp_width", "master_decay", "master_sustain",
                                   "master_pitch", "trans_attack", "trans_sustain" };

    for (int slot = 0; slot < 4; ++slot)
        for (const auto* suffix : { "vol", "tune", "dly", "atk", "decay", "sat", "bits", "bend_up", "bend_down", "btime" })
            knobs.insert (slotParameterId (slot, suffix));

    for (const auto& [id, value] : after)
    {
        if (knobs.count (id) > 0)
        {
            EXPECT_FLOAT_EQ (value, param (id).getDefaultValue()) << id;
        }
        else
        {
            EXPECT_EQ (value, before.at (id)) << id;
        }
    }

    // An unknown ID must be ignored; the test only requires that this call returns.
    processor.resetParameterToDefault ("no_such_parameter");
}

//==============================================================================
TEST_F (RandomizerTest, ShuffleBandsHonoursSlotLocks)
{
    // Each case gives the locks on slots 0..2, and changes says whether every shuffle must alter
    // the order. With two or more of these slots locked, at most one is free and the order never
    // changes. Slot 3 is never shuffled.
    struct Case { std::array<bool, 3> locked; bool changes; };

    for (const auto& c : { Case { { false, false, false }, true },
                           Case { { true, false, false }, true },
                           Case { { false, true, false }, true },
                           Case { { false, false, true }, true },
                           Case { { true, true, false }, false },
                           Case { { true, true, true }, false } })
    {
        SCOPED_TRACE (::testing::PrintToString (c.locked));

        for (int slot = 0; slot < 3; ++slot)
            lockSlot (slot, c.locked[(size_t) slot]);

        // Two free slots may, once in 65536 shuffles, keep their order after every try: a fixed seed
        // keeps this test from meeting that case by chance.
        processor.bandShuffleRandom.setSeed (1234);

        for (int round = 0; round < 100; ++round)
        {
            const auto before = bands();
            processor.shuffleBands();
            const auto after = bands();

            EXPECT_EQ (before != after, c.changes);
            EXPECT_EQ (after[3], 3);

            for (int slot = 0; slot < 3; ++slot)
            {
                if (c.locked[(size_t) slot])
                {
                    EXPECT_EQ (after[(size_t) slot], before[(size_t) slot]);
                }
            }
        }
    }
}

TEST_F (RandomizerTest, ShuffleOfTwoFreeSlotsGivesUpAfterSixteenTriesThatKeepTheOrder)
{
    // A seed whose first 16 draws all leave two values where they are.
    juce::int64 seed = 0;

    // Tries seeds upward until one gives 16 nextInt (2) draws in a row that return 1. The test's
    // own comment takes a 1 to mean the two values stay where they are.
    for (;; ++seed)
    {
        juce::Random probe (seed);
        int keeps = 0;

        while (keeps < 16 && probe.nextInt (2) == 1)
            ++keeps;

        if (keeps == 16)
            break;
    }

    lockSlot (1);
    processor.bandShuffleRandom.setSeed (seed);
    // With slot 1 locked, slots 0 and 2 are free. After 16 draws that keep the order, shuffleBands
    // gives up and the bands stay 0, 1, 2, 3.
    processor.shuffleBands();
    EXPECT_EQ (bands(), (std::array<int, 4> { 0, 1, 2, 3 }));
}

//==============================================================================
TEST_F (RandomizerTest, RandomizeAllRunsOnlyTheUnlockedGroups)
{
    // Each case leaves one group lock off, or none for the empty name. It then checks that every
    // changed ID belongs to that group, and that something changed exactly when the group is
    // non-empty. Only the bands case reorders bands. rnd_lock_samples stays on from SetUp.
    setCategory (0);
    setIntensity (100);

    const std::set<juce::String> xovers { "xover_low", "xover_high" };
    const std::set<juce::String> tunes { "slot0_tune", "slot1_tune", "slot2_tune", "slot3_tune" };
    const std::set<juce::String> master { "master_decay", "master_sustain", "master_pitch", "trans_attack", "trans_sustain" };
    const auto knobs = knobIds ({ 0, 1, 2, 3 });

    struct Case { const char* unlocked; std::set<juce::String> mayChange; bool bandsMove; };

    for (const auto& c : { Case { "", {}, false },
                           Case { "rnd_lock_knobs", knobs, false },
                           Case { "rnd_lock_bands", xovers, true },
                           Case { "rnd_lock_tuning", tunes, false },
                           Case { "rnd_lock_master", master, false } })
    {
        SCOPED_TRACE (c.unlocked);

        for (const auto* lock : { "rnd_lock_knobs", "rnd_lock_bands", "rnd_lock_tuning", "rnd_lock_master" })
            setOn (lock, juce::String (lock) != c.unlocked);

        // Floats are recentred for every case, so the unlocked group always has room to move.
        centreFloatParameters();

        const auto bandsBefore = bands();
        const auto before = snapshot();
        randomizer.randomizeAll();
        const auto changed = changedIds (before, snapshot());

        for (const auto& id : changed)
            EXPECT_EQ (c.mayChange.count (id), 1u) << id;

        EXPECT_EQ (changed.empty(), c.mayChange.empty());
        EXPECT_EQ (bands() != bandsBefore, c.bandsMove);
    }
}

//==============================================================================
// The sample operations run through the loading chain with the message loop running; like the other
// "Threads" suites they also run under ThreadSanitizer.
namespace
{
struct RandomizerSamplesThreads : public qm::tonquil::test::PreparedProcessorTest
{
    // Returns the path of the sample the slot engine currently holds, or an empty string if it
    // holds none.
    juce::String currentPath (int slot) const
    {
        const auto sample = processor->slotEngines[slot].getCurrentSample();
        return sample != nullptr ? sample->filePath : juce::String();
    }

    /** Waits until every request has been scanned and loaded and the slots play what their records name. */
    bool settle()
    {
        return qm::tonquil::test::runMessageLoopUntil ([&]
        {
            // Pending loader jobs mean requests are still in flight, so the processor is not
            // settled yet.
            if (processor->loaderPool.getNumJobs() > 0)
                return false;

            // Runs queued message-thread callbacks for up to 10 ms before the slots are checked.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            for (int slot = 0; slot < 4; ++slot)
                if (processor->scanStatus[slot].scanning.load() || currentPath (slot) != processor->getSlotFile (slot))
                    return false;

            // The pool is checked again because the dispatch above may have queued new jobs.
            return processor->loaderPool.getNumJobs() == 0;
        });
    }
};
} // namespace

TEST_F (RandomizerSamplesThreads, NewPicksForUnlockedSlotsThenEmptySlotsWithoutMatches)
{
    // Three kicks and a snare sit in one folder, which slots 0..2 share.
    for (const auto* name : { "kick_01.wav", "kick_02.wav", "kick_03.wav", "snare_01.wav" })
        qm::tonquil::test::writeToneFile (temp.getChild ("drums").getChildFile (name), 60.0, 0.2);

    const auto folder = temp.getChild ("drums").getFullPathName();

    for (int slot = 0; slot < 3; ++slot)
        processor->setSlotFolder (slot, folder);

    ASSERT_TRUE (settle());
    // Slot 1 is locked only after the first loads have settled, so it keeps a sample already
    // loaded.
    processor->setParameterReal ("slot1_slot_lock", 1.0f);

    // Avoiding the repeat, every unlocked slot gets another kick; the locked one keeps its sample.
    const juce::String before[] = { currentPath (0), currentPath (1), currentPath (2) };
    // randomizeAllSlotSamples must reset this non-zero retry count on slot 0 to 0.
    processor->tonalRetryCounts[0] = 5;
    processor->randomizer.randomizeAllSlotSamples();
    ASSERT_TRUE (settle());

    EXPECT_EQ (processor->tonalRetryCounts[0], 0);
    EXPECT_EQ (currentPath (1), before[1]);

    for (int slot : { 0, 2 })
    {
        EXPECT_NE (currentPath (slot), before[slot]);
        // The new pick must differ from the old sample and stay among the kicks.
        EXPECT_TRUE (juce::File (currentPath (slot)).getFileName().startsWith ("kick_")) << currentPath (slot);
    }

    // The sample lock stops randomizeSamples; a single slot's dice ignores it, but not the slot lock.
    processor->setParameterReal ("rnd_lock_samples", 1.0f);
    // With rnd_lock_samples on, randomizeSamples leaves slot 0 alone, and the dice on locked slot
    // 1 does nothing either.
    const auto slot0 = currentPath (0);
    processor->randomizer.randomizeSamples();
    processor->randomizer.randomizeSlotSample (1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (currentPath (0), slot0);
    EXPECT_EQ (currentPath (1), before[1]);

    // The dice on unlocked slot 0 ignores the sample lock and picks a new file.
    processor->randomizer.randomizeSlotSample (0);
    ASSERT_TRUE (settle());
    EXPECT_NE (currentPath (0), slot0);

    // Refilter for Clap without re-picking (as a restore does): no slot has a match any more.
    {
        // While the guard is held, the category change refilters without new picks, so slots keep
        // their files even though slot 0's pool now has no matches.
        TonquilProcessor::RestoringStateGuard guard (processor->restoringState);
        processor->setParameterReal ("global_tag", 3.0f);
    }

    ASSERT_TRUE (settle());
    ASSERT_EQ (processor->slotEngines[0].pool.matches.size(), 0);

    // One dice roll without matches keeps the sample; the whole randomisation empties the unlocked slots
    // without raising the slots version.
    const auto kept = currentPath (2);
    processor->randomizer.randomizeSlotSample (2);
    ASSERT_TRUE (settle());
    EXPECT_EQ (currentPath (2), kept);

    // slotsVersion is read straight after the call, before settling, and must not have changed.
    const auto version = processor->slotsVersion.load();
    processor->randomizer.randomizeAllSlotSamples();
    EXPECT_EQ (processor->slotsVersion.load(), version);
    ASSERT_TRUE (settle());

    // Slot 3 is unlocked as well, so it ends empty along with slots 0 and 2, while locked slot 1
    // keeps its original sample.
    for (int slot : { 0, 2, 3 })
    {
        EXPECT_EQ (processor->getSlotFile (slot), "");
        EXPECT_EQ (currentPath (slot), "");
    }

    EXPECT_EQ (currentPath (1), before[1]);
}
