/*
 * Tests BandFilterBank against second-order Butterworth theory, and against itself under changed
 * conditions: skipped slots and bands, swapped crossovers, clamped cutoffs, extra channels,
 * interleaved slots, reset, and ringing down after silence. Each bank is built through
 * PreparedBank, so prepare and reset have run before any audio. processInBlocks feeds whole
 * buffers in 512-sample blocks, the last one shorter. Gains come from steady-state RMS over the
 * second half of a half-second tone. The other tests compare outputs with exact equality, so
 * equivalent inputs must give bit-identical results.
 */
#include "engine/BandFilterBank.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm::tonquil;

namespace
{
constexpr int blockSize = 512;

/** Runs a whole buffer through one slot of the bank in blocks, as the render paths do. */
void processInBlocks (BandFilterBank& bank, int slot, int band, juce::AudioBuffer<float>& audio,
                      float low, float high, int slope)
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto count = juce::jmin (blockSize, audio.getNumSamples() - start);
        // The block refers to audio's own channel pointers from start onward, so the bank filters
        // the buffer in place without copying.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
        bank.processSlot (slot, band, block, count, low, high, slope);
    }
}

// Prepare, then reset, so every test's bank starts from cleared states.
struct PreparedBank
{
    explicit PreparedBank (double sampleRate = 44100.0)
    {
        bank.prepare (sampleRate);
        bank.reset();
    }

    BandFilterBank bank;
};

double rmsOf (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / numSamples);
}

/** The steady-state gain in dB of a sine through one slot's band. */
double measureGainDb (int band, double frequency, float low, float high, int slope, double sampleRate = 44100.0)
{
    PreparedBank prepared (sampleRate);
    auto audio = qm::tonquil::test::makeTone (frequency, 0.5, sampleRate, 2);
    processInBlocks (prepared.bank, 0, band, audio, low, high, slope);

    // Only the second half counts, after the filters' start-up transient has died down.
    const auto tail = audio.getNumSamples() / 2;
    const auto level = rmsOf (audio.getReadPointer (0) + tail, tail);
    // A sine of peak 0.5 has an RMS of 0.5 / sqrt (2), about 0.354, so that level reads 0 dB and
    // half of it reads about -6.02 dB. Silence is floored at -300 dB.
    return juce::Decibels::gainToDecibels (level / (0.5 / std::sqrt (2.0)), -300.0);
}

/** The theory: one stage of the state-variable filter with Q = 1 / sqrt (2) is a second-order Butterworth
    section at the prewarped frequency ratio; a cascade of n equal stages multiplies it n times. */
double expectedGainDb (int band, double frequency, double low, double high, int stages, double sampleRate = 44100.0)
{
    // Bilinear prewarping, tan (pi f / rate), so the analogue magnitude formulas apply to the
    // digital filter.
    const auto warped = [sampleRate] (double f) { return std::tan (juce::MathConstants<double>::pi * f / sampleRate); };
    // At the cutoff w is 1, giving 1 / sqrt (2), about -3.01 dB. At 1000 Hz against 500 Hz at
    // 44100 Hz, w is about 2.003 and the gain about -12.3 dB.
    const auto lowPass = [&] (double cutoff) { const auto w = warped (frequency) / warped (cutoff); return 1.0 / std::sqrt (1.0 + w * w * w * w); };
    const auto highPass = [&] (double cutoff) { const auto w = warped (frequency) / warped (cutoff); return w * w / std::sqrt (1.0 + w * w * w * w); };

    double gain = 1.0;

    // Band 0 is the low band, 1 the middle band between the crossovers, and any other value the
    // high band.
    if (band == 0)
        gain = lowPass (low);
    else if (band == 1)
        gain = highPass (low) * lowPass (high);
    else
        gain = highPass (high);

    // n equal stages multiply the gain n times, so the dB figure is multiplied by n.
    return stages * juce::Decibels::gainToDecibels (gain, -300.0);
}
} // namespace

//==============================================================================
TEST (BandFilterBank, EachBandPassesItsRangeAndCutsTheRestAtTheSlopesRate)
{
    struct Slope { int value; int stages; };
    struct Probe { int band; double frequency; };

    // Maps each slope value to the stage count the bank should run: 0 gives one, 1 two and 2 four.
    // The out-of-range 5 and -1 are expected to act like 1.
    const Slope slopes[] { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 5, 2 }, { -1, 2 } };
    // 1414 Hz is the geometric centre of 500 and 4000 Hz. The other probes sit in each band's pass
    // range or one to two octaves outside it.
    const Probe probes[] { { 0, 100.0 }, { 0, 1000.0 }, { 0, 2000.0 },
                           { 1, 1414.0 }, { 1, 125.0 }, { 1, 250.0 }, { 1, 8000.0 },
                           { 2, 12000.0 }, { 2, 2000.0 }, { 2, 1000.0 } };

    for (const auto& slope : slopes)
    {
        for (const auto& probe : probes)
        {
            SCOPED_TRACE (testing::Message() << "slope " << slope.value << ", band " << probe.band << " at " << probe.frequency << " Hz");
            const auto measured = measureGainDb (probe.band, probe.frequency, 500.0f, 4000.0f, slope.value);
            EXPECT_NEAR (measured, expectedGainDb (probe.band, probe.frequency, 500.0, 4000.0, slope.stages), 0.3);
        }

        // Roughly 12 dB per octave and stage between one and two octaves outside the band.
        SCOPED_TRACE (testing::Message() << "slope " << slope.value);
        // 1000 and 2000 Hz lie one and two octaves above the low band's 500 Hz cutoff, and one and
        // two below the high band's 4000 Hz. Each difference is the drop over one octave.
        const auto perOctaveLow = measureGainDb (0, 1000.0, 500.0f, 4000.0f, slope.value) - measureGainDb (0, 2000.0, 500.0f, 4000.0f, slope.value);
        const auto perOctaveHigh = measureGainDb (2, 2000.0, 500.0f, 4000.0f, slope.value) - measureGainDb (2, 1000.0, 500.0f, 4000.0f, slope.value);
        EXPECT_NEAR (perOctaveLow, 12.0 * slope.stages, 0.5 * slope.stages);
        EXPECT_NEAR (perOctaveHigh, 12.0 * slope.stages, 0.5 * slope.stages);

        // 100 Hz lies over two octaves below 500 Hz, deep enough in the pass band for a 0.1 dB
        // tolerance.
        EXPECT_NEAR (measureGainDb (0, 100.0, 500.0f, 4000.0f, slope.value), 0.0, 0.1);
        EXPECT_NEAR (measureGainDb (1, 1414.0, 500.0f, 4000.0f, slope.value), 0.0, 0.6); // both edges lean in a little
        EXPECT_NEAR (measureGainDb (2, 12000.0, 500.0f, 4000.0f, slope.value), 0.0, 0.1);
    }
}

TEST (BandFilterBank, LeavesTheBufferUnchangedWithoutABandOrASlot)
{
    struct Case { int slot; int band; };

    // Each case puts the slot outside 0 to 3, the band outside 0 to 2, or both.
    for (const auto& c : { Case { 3, 3 }, Case { 0, 3 }, Case { 4, 0 }, Case { -1, 1 }, Case { 0, 7 }, Case { 2, -1 } })
    {
        SCOPED_TRACE (testing::Message() << "slot " << c.slot << " band " << c.band);
        PreparedBank prepared;
        const auto original = qm::tonquil::test::makeNoise (0.05, 44100.0, 2);
        auto audio = original;
        processInBlocks (prepared.bank, c.slot, c.band, audio, 500.0f, 4000.0f, 2);

        // Exact equality: the bank must not change a single sample.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_EQ (audio.getSample (ch, i), original.getSample (ch, i));
    }
}

TEST (BandFilterBank, CrossoverOrderDoesNotMatter)
{
    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (testing::Message() << "band " << band);
        PreparedBank inOrder, swapped;
        auto a = qm::tonquil::test::makeNoise (0.1, 44100.0, 2);
        auto b = a;
        processInBlocks (inOrder.bank, 1, band, a, 300.0f, 6000.0f, 1);
        // The low and high crossovers are swapped. The bank has to sort them, with outputs
        // identical to the last bit.
        processInBlocks (swapped.bank, 1, band, b, 6000.0f, 300.0f, 1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
    }
}

TEST (BandFilterBank, CutoffsStayWithinTheAudibleRangeAndBelowNyquist)
{
    // At 22050 Hz the highest crossover (12000 Hz) would lie above Nyquist: every cutoff stays below
    // 0.45 x the rate, so 9922.5 Hz there.
    struct Case { double sampleRate; int band; float requested; float equivalent; };

    // 5 Hz is raised to 20 Hz. 25000 Hz at 48 kHz comes down to 20000 Hz, which lies below 0.45 x
    // 48000 = 21600 Hz. At 22050 Hz the 0.45 limit wins.
    for (const auto& c : { Case { 44100.0, 0, 5.0f, 20.0f },
                           Case { 44100.0, 2, 5.0f, 20.0f },
                           Case { 48000.0, 2, 25000.0f, 20000.0f },
                           Case { 48000.0, 0, 25000.0f, 20000.0f },
                           Case { 22050.0, 2, 12000.0f, 9922.5f },
                           Case { 22050.0, 1, 12000.0f, 9922.5f } })
    {
        SCOPED_TRACE (testing::Message() << c.requested << " Hz, band " << c.band << " at " << c.sampleRate);
        PreparedBank requested (c.sampleRate), equivalent (c.sampleRate);
        auto a = qm::tonquil::test::makeNoise (0.2, c.sampleRate, 2);
        auto b = a;
        // Both crossovers get the same value, so whichever band is chosen sees it.
        processInBlocks (requested.bank, 0, c.band, a, c.requested, c.requested, 2);
        processInBlocks (equivalent.bank, 0, c.band, b, c.equivalent, c.equivalent, 2);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (a.getSample (ch, i)));
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
            }
        }
    }

    // A crossover that is not a number keeps the last cutoff instead of poisoning the filters.
    PreparedBank prepared;
    auto audio = qm::tonquil::test::makeNoise (0.1, 44100.0, 2);
    // A NaN low crossover on a freshly prepared bank; only finiteness of the output is checked.
    processInBlocks (prepared.bank, 0, 1, audio, std::numeric_limits<float>::quiet_NaN(), 4000.0f, 1);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (audio.getSample (0, i)));
}

TEST (BandFilterBank, FiltersTheFirstTwoChannelsOnly)
{
    const auto noise = qm::tonquil::test::makeNoise (0.1, 44100.0, 3);

    PreparedBank stereoBank, monoBank, wideBank;
    juce::AudioBuffer<float> stereo (2, noise.getNumSamples()), mono (1, noise.getNumSamples());
    auto wide = noise;

    for (int ch = 0; ch < 2; ++ch)
        stereo.copyFrom (ch, 0, noise, ch, 0, noise.getNumSamples());

    mono.copyFrom (0, 0, noise, 0, 0, noise.getNumSamples());

    processInBlocks (stereoBank.bank, 0, 1, stereo, 500.0f, 4000.0f, 2);
    processInBlocks (monoBank.bank, 0, 1, mono, 500.0f, 4000.0f, 2);
    processInBlocks (wideBank.bank, 0, 1, wide, 500.0f, 4000.0f, 2);

    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        // Channel 0 comes out the same whatever the channel count, and a third channel passes
        // through untouched.
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i));
        ASSERT_EQ (wide.getSample (0, i), stereo.getSample (0, i));
        ASSERT_EQ (wide.getSample (1, i), stereo.getSample (1, i));
        ASSERT_EQ (wide.getSample (2, i), noise.getSample (2, i));
    }

    // Shows the bank changed the audio at all; a bank that did nothing would also pass the
    // equalities above.
    EXPECT_NE (stereo.getSample (0, 1000), noise.getSample (0, 1000));
}

TEST (BandFilterBank, SlotsKeepStatesOfTheirOwn)
{
    // Interleaving the slots block by block gives each the result it would have alone.
    const auto noise = qm::tonquil::test::makeNoise (0.1, 44100.0, 2);
    PreparedBank shared;
    // Four copies of the noise, one per slot, all run through a single shared bank.
    juce::AudioBuffer<float> perSlot[4] { noise, noise, noise, noise };

    for (int start = 0; start < noise.getNumSamples(); start += blockSize)
    {
        const auto count = juce::jmin (blockSize, noise.getNumSamples() - start);

        for (int slot = 0; slot < 4; ++slot)
        {
            juce::AudioBuffer<float> block (perSlot[slot].getArrayOfWritePointers(), 2, start, count);
            shared.bank.processSlot (slot, 1, block, count, 500.0f, 4000.0f, 2);
        }
    }

    // Each slot's result is checked against a fresh bank that ran only that slot.
    for (int slot = 0; slot < 4; ++slot)
    {
        PreparedBank alone;
        auto expected = noise;
        processInBlocks (alone.bank, slot, 1, expected, 500.0f, 4000.0f, 2);

        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_EQ (perSlot[slot].getSample (0, i), expected.getSample (0, i)) << "slot " << slot << " sample " << i;
    }
}

TEST (BandFilterBank, ResetClearsTheFilterStates)
{
    PreparedBank used, fresh;
    auto noise = qm::tonquil::test::makeNoise (0.05, 44100.0, 2);
    processInBlocks (used.bank, 2, 0, noise, 500.0f, 4000.0f, 2);
    used.bank.reset();

    // Seed 7 makes this signal differ from the one that filled the states before the reset.
    auto a = qm::tonquil::test::makeNoise (0.05, 44100.0, 2, 0.5f, 7);
    auto b = a;
    processInBlocks (used.bank, 2, 0, a, 500.0f, 4000.0f, 2);
    processInBlocks (fresh.bank, 2, 0, b, 500.0f, 4000.0f, 2);

    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (BandFilterBank, QuietSlotComesBackCleanAndStoredStatesStillRing)
{
    // After a sound has died away the filters hold nothing: a new sound comes out as from a fresh bank.
    const auto sound = qm::tonquil::test::makeNoise (0.05, 44100.0, 2);
    PreparedBank used, fresh;

    for (int band = 0; band < 3; ++band)
    {
        auto first = sound;
        processInBlocks (used.bank, 0, band, first, 500.0f, 4000.0f, 2);

        juce::AudioBuffer<float> silence (2, 44100);
        silence.clear();
        processInBlocks (used.bank, 0, band, silence, 500.0f, 4000.0f, 2);
        // The last 4100 samples of the second of silence must be exactly zero, not a tiny decaying
        // tail.
        EXPECT_EQ (silence.getMagnitude (40000, 4100), 0.0f);

        auto again = sound, expected = sound;
        processInBlocks (used.bank, 0, band, again, 500.0f, 4000.0f, 2);
        // Slot 1 of the fresh bank has never run, and resetting it before the next band keeps each
        // band's comparison from a cleared state. Channel 1 is the one compared.
        processInBlocks (fresh.bank, 1, band, expected, 500.0f, 4000.0f, 2);
        fresh.bank.reset();

        for (int i = 0; i < sound.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (1, i), expected.getSample (1, i)) << "band " << band << " sample " << i;
    }

    // Stages left out by a gentler slope keep their state through a long silence and ring when the
    // steeper slope brings them back.
    PreparedBank switched;
    auto loud = sound;
    processInBlocks (switched.bank, 2, 0, loud, 500.0f, 4000.0f, 2);

    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    // Slope 0 runs one stage; the other three keep the state they had after the noise.
    processInBlocks (switched.bank, 2, 0, silence, 500.0f, 4000.0f, 0);
    EXPECT_EQ (silence.getMagnitude (40000, 4100), 0.0f);

    silence.clear();
    processInBlocks (switched.bank, 2, 0, silence, 500.0f, 4000.0f, 2);
    // With four stages back, their held state shows in the first 512 samples even though the input
    // is silent.
    EXPECT_GT (silence.getMagnitude (0, 512), 0.0f);
}
