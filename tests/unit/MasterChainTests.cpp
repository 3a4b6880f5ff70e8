/*
 * Unit tests for the master chain's transient shaper, soft clipper and limiter, each driven
 * directly with constant or generated buffers at 44.1 kHz. The shaper tests trigger the gate,
 * process blocks and read gains back sample by sample. Some of them set the follower fields
 * directly so the run starts from a known state. The clipper and limiter tests check the output
 * bounds, and check that samples or channels outside what was asked for keep their input values.
 */
#include "engine/MasterChain.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm::tonquil;

namespace
{
constexpr double rate = 44100.0;

// Builds a buffer with every sample of every channel set to value; with a constant input, the
// shaper's gain reads directly as output divided by input.
juce::AudioBuffer<float> filled (int channels, int length, float value)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, length);

    return audio;
}

// Prepares the shaper at 44.1 kHz on construction, so each case starts with fresh followers and a
// gate that has not yet been triggered.
struct PreparedShaper
{
    PreparedShaper() { shaper.prepare (rate); }
    TransientShaper shaper;
};

// A master decay so long that the gate is practically open for the length of a test.
constexpr float openDecayMs = 1.0e7f;
} // namespace

//==============================================================================
TEST (TransientShaper, MasterDecayGatesTheWholeOutput)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channel(s)");
        PreparedShaper prepared;
        auto& shaper = prepared.shaper;
        // A 10 ms decay at 44.1 kHz spans 441 samples: the gain is 1 at sample 1, about half at
        // sample 221, still above zero at 441, and zero from 442 on.
        const TransientShaperParams params { 10.0f, 0.0f, 0.0f };

        auto before = filled (channels, 512, 0.5f);
        // Before any trigger the gate is closed, so even a steady input comes out silent.
        shaper.process (before, 512, params);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (before.getSample (c, i), 0.0f) << "silent before the first trigger";

        shaper.trigger();
        auto hit = filled (channels, 1000, 0.5f);
        shaper.process (hit, 1000, params);

        for (int c = 0; c < channels; ++c)
        {
            EXPECT_EQ (hit.getSample (c, 0), 0.0f);
            EXPECT_EQ (hit.getSample (c, 1), 0.5f); // scaled once, also with a single channel
            EXPECT_NEAR (hit.getSample (c, 221), 0.25f, 0.002f);
            EXPECT_GT (hit.getSample (c, 441), 0.0f);

            for (int i = 442; i < 1000; ++i)
                ASSERT_EQ (hit.getSample (c, i), 0.0f) << "sample " << i;
        }

        // Once the decay has run out, the gate stays shut across later calls until the next
        // trigger.
        auto later = filled (channels, 512, 0.5f);
        shaper.process (later, 512, params);
        EXPECT_EQ (later.getMagnitude (0, 512), 0.0f);

        // A trigger restarts the gate at the first sample of the next call.
        shaper.trigger();
        auto again = filled (channels, 4, 0.5f);
        shaper.process (again, 4, params);
        EXPECT_EQ (again.getSample (0, 0), 0.0f);
        EXPECT_EQ (again.getSample (0, 1), 0.5f);
    }
}

TEST (TransientShaper, AttackEmphasisesOnsetsAndStaysWithinEight)
{
    struct Case { float step; float attackPercent; bool reachesCap; };

    for (const auto& c : { Case { 4.0f, 100.0f, true }, Case { 0.1f, 100.0f, false }, Case { 0.5f, 30.0f, false } })
    {
        SCOPED_TRACE (testing::Message() << "step " << c.step << " attack " << c.attackPercent);
        PreparedShaper prepared;
        prepared.shaper.trigger();

        auto audio = filled (2, 40000, c.step);
        // The first 100 samples are silenced so the step arrives after the followers have settled
        // at zero; the ratio is measured only from the step onwards.
        audio.clear (0, 100);
        const auto input = audio;
        prepared.shaper.process (audio, audio.getNumSamples(), { openDecayMs, c.attackPercent, 0.0f });

        float highest = 0.0f;

        for (int i = 100; i < audio.getNumSamples(); ++i)
            highest = juce::jmax (highest, audio.getSample (0, i) / input.getSample (0, i));

        EXPECT_LE (highest, 8.0f);
        EXPECT_GT (highest, 1.1f);

        // Only the tallest step, 4.0 at full attack, is expected to push the gain all the way to
        // the cap of 8.
        if (c.reachesCap)
        {
            EXPECT_NEAR (highest, 8.0f, 1.0e-3f);
        }

        // Once the level holds, both followers meet and the gain returns to 1.
        EXPECT_NEAR (audio.getSample (0, 39999) / input.getSample (0, 39999), 1.0f, 0.01f);
    }
}

TEST (TransientShaper, SustainScalesWhereTheSlowFollowerLeads)
{
    struct Case { float sustainPercent; float gainAtStart; };

    // Slow follower 0.5 above a fast one at 0: t = 1 + 4 x s x 0.5.
    for (const auto& c : { Case { -100.0f, 0.0f }, Case { 0.0f, 1.0f }, Case { 100.0f, 3.0f }, Case { -25.0f, 0.5f } })
    {
        SCOPED_TRACE (testing::Message() << "sustain " << c.sustainPercent);
        PreparedShaper prepared;
        auto& shaper = prepared.shaper;
        shaper.trigger();

        // One zero sample is processed first to move the gate past its silent first sample, so
        // sample 0 of the next block shows the follower gain alone.
        auto opening = filled (2, 1, 0.0f); // the gate's first sample is 0 anyway
        shaper.process (opening, 1, { openDecayMs, 0.0f, c.sustainPercent });

        // The followers are set directly to give a lead of 0.5. With s as sustain over 100, a
        // sustain of -25 gives 1 - 0.5 = 0.5 and 100 gives 3. A sustain of -100 would give -1, and
        // that case is expected to come out as 0.
        shaper.fastEnvelope = 0.0f;
        shaper.slowEnvelope = 0.5f;
        auto audio = filled (2, 88200, 0.01f);
        shaper.process (audio, audio.getNumSamples(), { openDecayMs, 0.0f, c.sustainPercent });

        EXPECT_NEAR (audio.getSample (0, 0) / 0.01f, c.gainAtStart, 0.02f);
        EXPECT_NEAR (audio.getSample (1, 0) / 0.01f, c.gainAtStart, 0.02f);

        if (c.sustainPercent == -100.0f)
        {
            // Silent while the slow follower leads by 0.25 or more (about 26 ms here), then it opens.
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (audio.getSample (0, i), 0.0f) << "sample " << i;

            EXPECT_GT (audio.getSample (0, 1500), 0.0f);
        }

        // After two seconds of steady input both followers agree, and the gain is back at 1
        // whatever the sustain setting.
        EXPECT_NEAR (audio.getSample (0, 88199) / 0.01f, 1.0f, 0.01f);
    }
}

TEST (TransientShaper, MonoFollowerHearsTheOneChannelWhole)
{
    // Stereo with both sides equal has the same follower input as mono; one silent side halves it.
    PreparedShaper mono, both, oneSide;
    auto monoAudio = filled (1, 4000, 0.5f);
    auto bothAudio = filled (2, 4000, 0.5f);
    auto oneSideAudio = filled (2, 4000, 0.5f);
    // Clearing the right channel leaves the left input unchanged but lowers the follower input, so
    // the left channel's onset boost is smaller than in the two-sided case.
    oneSideAudio.clear (1, 0, 4000);

    const TransientShaperParams params { openDecayMs, 100.0f, 0.0f };

    for (auto* pair : { &mono, &both, &oneSide })
        pair->shaper.trigger();

    mono.shaper.process (monoAudio, 4000, params);
    both.shaper.process (bothAudio, 4000, params);
    oneSide.shaper.process (oneSideAudio, 4000, params);

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (monoAudio.getSample (0, i), bothAudio.getSample (0, i)) << "sample " << i;

    EXPECT_LT (oneSideAudio.getSample (0, 100), bothAudio.getSample (0, 100));
    EXPECT_EQ (oneSideAudio.getMagnitude (1, 0, 4000), 0.0f);
}

TEST (TransientShaper, PrepareClearsTheFollowersButKeepsTheGate)
{
    PreparedShaper prepared;
    auto& shaper = prepared.shaper;
    shaper.trigger();
    auto audio = filled (2, 300, 0.5f);
    shaper.process (audio, 300, { 300.0f, 100.0f, 0.0f });
    // The followers must be non-zero here, or the reset checks below would pass trivially.
    ASSERT_GT (shaper.fastEnvelope, 0.0f);

    shaper.prepare (48000.0);
    EXPECT_EQ (shaper.fastEnvelope, 0.0f);
    EXPECT_EQ (shaper.slowEnvelope, 0.0f);
    EXPECT_TRUE (shaper.envelope.active);
    // The gate keeps its position of 300 processed samples, while its sample rate follows the new
    // prepare call.
    EXPECT_EQ (shaper.envelope.position, 300);
    EXPECT_EQ (shaper.envelope.sampleRate, 48000.0);
}

//==============================================================================
TEST (SoftClip, SaturatesTowardsItsCeiling)
{
    struct Case { float input; float expected; };

    // The cases fit tanh(1.5 x) scaled by 1.1047893: an input of 1 gives 0.999998, and very large
    // inputs settle at the scale factor itself.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 0.999998f }, Case { -1.0f, -0.999998f },
                           Case { 0.1f, std::tanh (0.15f) * 1.1047893f }, Case { 1000.0f, 1.1047893f },
                           Case { -1000.0f, -1.1047893f } })
    {
        auto audio = filled (3, 8, c.input);
        // Only the first 6 of the 8 samples in each channel are clipped; sample 7 is checked below
        // to be unchanged.
        softClip (audio, 6);

        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_NEAR (audio.getSample (ch, 0), c.expected, 2.0e-6f) << "input " << c.input << " channel " << ch;
            EXPECT_EQ (audio.getSample (ch, 7), c.input) << "beyond the samples asked for";
        }
    }
}

TEST (MasterLimiter, KeepsEverySampleWithinFullScale)
{
    for (const auto channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channel(s)");
        MasterLimiter limiter;
        limiter.prepare (rate, 256);
        limiter.reset();

        // 172 blocks of 256 samples, just under one second, are processed block by block as a host
        // would.
        constexpr double seconds = 256 * 172 / rate;
        auto audio = qm::tonquil::test::makeNoise (seconds, rate, channels, 10.0f);
        const auto tone = qm::tonquil::test::makeTone (60.0, seconds, rate, 1, 1, 0.0, 4.0f);

        for (int c = 0; c < channels; ++c)
            audio.addFrom (c, 0, tone, 0, 0, tone.getNumSamples());

        const auto original = audio;

        for (int start = 0; start < audio.getNumSamples(); start += 256)
        {
            // Room for three channels; the entries beyond the current channel count stay null.
            float* pointers[3] {};

            for (int c = 0; c < channels; ++c)
                pointers[c] = audio.getWritePointer (c, start);

            limiter.process (pointers, channels, 256);
        }

        // Only the first two channels are checked against full scale; the third is compared sample
        // by sample with the original below.
        for (int c = 0; c < juce::jmin (channels, 2); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c), audio.getNumSamples());
            EXPECT_GE (range.getStart(), -1.0f);
            EXPECT_LE (range.getEnd(), 1.0f);
        }

        if (channels == 3)
        {
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_EQ (audio.getSample (2, i), original.getSample (2, i)) << "a third channel is left alone";
        }
    }
}
