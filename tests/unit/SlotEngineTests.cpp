/*
 * Tests SlotEngine, the per-slot sample player, together with the numeric helpers it uses.
 * TestSlot binds an engine to its own SlotParameters and renders it block by block into cleared
 * buffers, as the processor does. Most tests play a made-up SampleBuffer and measure the output:
 * fade shape, pitch from the note, tune, master pitch and key offset, bend, start delay, crush,
 * drive and the slot-3 band-pass. Others check the buffer hand-over between threads, parameter
 * binding against a real TonquilProcessor, and that non-finite input cannot reach the master
 * chain. The last tests compare fastTanh, fastTanhInPlace and roundHalfAwayFromZero with the
 * standard library.
 */
#include "engine/SlotEngine.h"
#include "engine/BandFilterBank.h"
#include "engine/MasterChain.h"
#include "processor/Parameters.h"
#include "processor/TonquilProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace qm::tonquil;

namespace
{
// All samples are labelled at the same rate the slots are prepared at, so playback is never
// resampled by rate.
constexpr double rate = 44100.0;

SampleBuffer::Ptr makeSample (juce::AudioBuffer<float> audio, double keyOffset = 0.0)
{
    SampleBuffer::Ptr sample = new SampleBuffer();
    sample->audio = std::move (audio);
    sample->sampleRate = rate;
    sample->keyOffsetSemitones = keyOffset;
    // A nonzero key offset marks the key as found; 0 leaves it unfound.
    sample->keyFound = keyOffset != 0.0;
    return sample;
}

juce::AudioBuffer<float> constantAudio (float value, int length, int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, length);

    return audio;
}

juce::AudioBuffer<float> sineAudio (double frequency, double seconds, float level = 0.5f, int channels = 1)
{
    return test::makeTone (frequency, seconds, rate, channels, 1, 0.0, level);
}

float rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    // Summed in double; jmax avoids dividing by zero on an empty range.
    return (float) std::sqrt (sum / juce::jmax (numSamples, 1));
}

/** Stands in for the processor's parameter values. The fade is practically flat unless a test sets it. */
struct SlotParameters
{
    // decay 1000 s keeps the fade practically flat over any test's length. bitsEnable starts at 1,
    // so crush applies whenever bits is raised.
    std::atomic<float> vol { 1.0f }, tune { 0.0f }, dly { 0.0f }, atk { 0.0f }, decay { 1000.0f }, sat { 0.0f },
        bits { 0.0f }, bendUp { 0.0f }, bendDown { 0.0f }, btime { 0.0f }, bpFreq { 1000.0f }, bpWidth { 1.0f },
        bitsEnable { 1.0f };
};

/** One engine bound to its own parameter values, rendered the way the processor renders it. */
struct TestSlot
{
    // prepare runs before the parameter pointers are bound, and each slot owns its values so cases
    // cannot affect one another.
    explicit TestSlot (int slotIndex = 0, int renderBlockSize = 512, double sampleRate = rate)
    {
        engine.prepare (sampleRate, slotIndex, renderBlockSize);
        engine.volParam = &params.vol;
        engine.tuneParam = &params.tune;
        engine.dlyParam = &params.dly;
        engine.atkParam = &params.atk;
        engine.decayParam = &params.decay;
        engine.satParam = &params.sat;
        engine.bitsParam = &params.bits;
        engine.bendUpParam = &params.bendUp;
        engine.bendDownParam = &params.bendDown;
        engine.btimeParam = &params.btime;
        engine.bitsEnableParam = &params.bitsEnable;

        // Only slot 3 gets the band-pass parameters, matching what bindParameters does with the
        // processor.
        if (slotIndex == 3)
        {
            engine.bpFreqParam = &params.bpFreq;
            engine.bpWidthParam = &params.bpWidth;
        }
    }

    void play (SampleBuffer::Ptr sample, double noteOffset = 0.0, float velocity = 1.0f)
    {
        engine.setSampleBuffer (std::move (sample));
        engine.startNote (noteOffset, velocity);
    }

    /** Clears a block buffer and renders into it, block after block, as the live path does. */
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 512, double masterPitch = 0.0, bool tonal = false)
    {
        // A separate block buffer limits each render call to blockSize samples, as a host callback
        // would.
        juce::AudioBuffer<float> out (2, numSamples), block (2, blockSize);
        out.clear();

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto count = juce::jmin (blockSize, numSamples - done);
            // Clearing each block gives every call the same start, so a test sees exactly what
            // render wrote.
            block.clear();
            // The slot is always audible here; masterPitch and the tonal flag are passed through
            // unchanged.
            engine.render (block, 0, count, masterPitch, true, tonal);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, done, block, c, 0, count);
        }

        return out;
    }

    SlotParameters params;
    SlotEngine engine;
};

// With the default tolerance of 0 the buffers must match bit for bit.
void expectBuffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance = 0.0f)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), tolerance) << "channel " << c << " sample " << i;
}
} // namespace

//==============================================================================
TEST (SlotEngineFade, ShapesTheSoundFromTheNoteStart)
{
    // A := max (atk x rate, 1) and D := decay x rate samples: the rise ends at sample A, the fall's last
    // audible sample is A + D - 1. The float lengths may move that end by one sample, except in the
    // documented case of a 10 ms fade at 44100 Hz, which sounds for exactly 441 samples.
    struct Case { float attackMs; float decaySeconds; int firstFull; int lastNonZero; bool exactEnd; };

    // Worked cases: attack 0 and decay 10 ms give A = 1, D = 441, last sample 441. Attack 10 ms
    // gives A = 441 and last 441 + 441 − 1 = 881. Decay 0.5 s gives 22050. Attack 100 ms with
    // decay 0.1 s gives 4410 and 8819.
    for (const auto& c : { Case { 0.0f, 0.01f, 1, 441, true },
                           Case { 10.0f, 0.01f, 441, 881, false },
                           Case { 0.0f, 0.5f, 1, 22050, false },
                           Case { 100.0f, 0.1f, 4410, 8819, false } })
    {
        SCOPED_TRACE (testing::Message() << "atk " << c.attackMs << " decay " << c.decaySeconds);
        TestSlot slot;
        slot.params.atk = c.attackMs;
        slot.params.decay = c.decaySeconds;
        slot.play (makeSample (constantAudio (1.0f, 44100)));

        // 2000 extra samples show that the output stays silent after the fade.
        const auto out = slot.render (c.lastNonZero + 2000);
        const auto* left = out.getReadPointer (0);

        // The fade starts at 0, so the note's first sample is always silent.
        EXPECT_EQ (left[0], 0.0f);
        EXPECT_NEAR (left[c.firstFull], 1.0f, 1.0e-5f);

        if (c.firstFull > 1)
        {
            // Halfway through the rise the level is half, so the attack is linear.
            EXPECT_NEAR (left[c.firstFull / 2], 0.5f, 0.01f);
        }

        EXPECT_NEAR (left[(c.firstFull + c.lastNonZero) / 2], 0.5f, 0.01f);
        // Where the end may move by one sample, the sample before the nominal last one is checked
        // instead.
        EXPECT_GT (left[c.exactEnd ? c.lastNonZero : c.lastNonZero - 1], 0.0f);

        // Silence is required from one sample past the end, or two where the end may move.
        for (int i = c.lastNonZero + (c.exactEnd ? 1 : 2); i < out.getNumSamples(); ++i)
            ASSERT_EQ (left[i], 0.0f) << "sample " << i;

        // The fade has closed but the one-second sample has not run out, so the voice keeps
        // playing.
        EXPECT_FALSE (slot.engine.fx.envelope.active);
        EXPECT_TRUE (slot.engine.voice.playing); // the voice runs on, silently
    }
}

TEST (SlotEnginePitch, NoteTuneMasterPitchAndKeyOffset)
{
    struct Case { const char* name; double noteOffset; float tune; double masterPitch; bool tonal; double keyOffset; double semitones; };

    // Outside tonal mode the pitch is note + tune + master pitch and the key offset is ignored: 2
    // + 3 + 4 = 9. In tonal mode it is note + key offset: 12 − 2 = 10.
    for (const auto& c : { Case { "root", 0.0, 0.0f, 0.0, false, 0.0, 0.0 },
                           Case { "note an octave up", 12.0, 0.0f, 0.0, false, 0.0, 12.0 },
                           Case { "tune down", 0.0, -12.0f, 0.0, false, 0.0, -12.0 },
                           Case { "tune and master pitch add", 2.0, 3.0f, 4.0, false, 5.0, 9.0 },
                           Case { "tonal ignores tune and master pitch", 0.0, 7.0f, -5.0, true, 3.0, 3.0 },
                           Case { "tonal adds the note to the key offset", 12.0, 7.0f, 5.0, true, -2.0, 10.0 } })
    {
        SCOPED_TRACE (c.name);
        TestSlot slot;
        slot.params.tune = c.tune;
        slot.play (makeSample (sineAudio (441.0, 3.0), c.keyOffset), c.noteOffset);

        const auto out = slot.render (22050, 512, c.masterPitch, c.tonal);
        // Measuring from sample 1000 skips the fade's start; 20000 samples give a steady estimate.
        const auto measured = test::estimateFrequency (out.getReadPointer (0) + 1000, 20000, rate);
        // The ratio for s semitones is 2^(s/12); 0.002 is about 0.03 semitones at unison.
        EXPECT_NEAR (measured / 441.0, std::pow (2.0, c.semitones / 12.0), 0.002);
    }
}

TEST (SlotEnginePitch, BendFallsFromAboveOverTheBendTime)
{
    struct Window { double startMs; double endMs; double semitones; };
    struct Case { float btime; float up; float down; std::vector<Window> windows; };

    // The expected values are the mean bend over each window.
    const Case cases[] {
        { 0.0f, 12.0f, 12.0f, { { 0, 10, 0.0 }, { 300, 350, 0.0 } } },
        { 500.0f, 12.0f, 0.0f, { { 0, 10, 11.76 }, { 200, 250, 1.2 }, { 250, 300, 0.0 }, { 400, 450, 0.0 } } },
        { 500.0f, 12.0f, 12.0f, { { 0, 10, 11.76 }, { 480, 500, -11.52 }, { 600, 650, -12.0 } } },
    };

    // One long render per case; each window is then measured on its own slice.
    for (const auto& c : cases)
    {
        TestSlot slot;
        slot.params.btime = c.btime;
        slot.params.bendUp = c.up;
        slot.params.bendDown = c.down;
        slot.play (makeSample (sineAudio (441.0, 4.0)));
        const auto out = slot.render (44100);

        for (const auto& w : c.windows)
        {
            SCOPED_TRACE (testing::Message() << "btime " << c.btime << " down " << c.down << " window " << w.startMs);
            // 44.1 samples per millisecond at 44100 Hz.
            const auto start = (int) (w.startMs * 44.1);
            const auto measured = test::estimateFrequency (out.getReadPointer (0) + start, (int) ((w.endMs - w.startMs) * 44.1), rate);
            // The measured frequency is converted back to semitones; 0.15 semitones allows for the
            // bend moving within a window.
            EXPECT_NEAR (12.0 * std::log2 (measured / 441.0), w.semitones, 0.15);
        }
    }
}

TEST (SlotEngine, StartDelayLongerThanABlockHoldsBackTheSoundAndTheBend)
{
    TestSlot plain, delayed;

    for (auto* slot : { &plain, &delayed })
    {
        slot->params.btime = 500.0f;
        slot->params.bendUp = 12.0f;
    }

    delayed.params.dly = 15.0f; // 661.5 samples, rounded half away from zero
    // The sound and the bend both start this many samples late.
    constexpr int delaySamples = 662;

    const auto sample = makeSample (sineAudio (441.0, 4.0));
    plain.play (sample);
    delayed.play (sample);

    const auto a = plain.render (30000, 256);
    const auto b = delayed.render (30000, 256);

    // Nothing sounds during the delay, even though it spans several 256-sample blocks.
    for (int i = 0; i < delaySamples; ++i)
        ASSERT_EQ (b.getSample (0, i), 0.0f) << "sample " << i;

    // The first sample after the delay is the voice's own silent first sample, so the check begins
    // one later.
    EXPECT_NE (b.getSample (0, delaySamples + 1), 0.0f);

    // After the delay the delayed slot plays what the other played from its start, bend included; only
    // the (practically flat) fade, which counts from the note start, differs.
    for (int i = 1; i < 30000 - delaySamples; ++i)
        ASSERT_NEAR (b.getSample (0, delaySamples + i), a.getSample (0, i), 1.0e-4f) << "sample " << i;
}

//==============================================================================
TEST (SlotEngineCrush, QuantisesAndHoldsOnlyWhenEnabled)
{
    // bound false removes the enable pointer; an unbound switch must leave crush on.
    struct Case { const char* name; float crush; bool bound; float enable; bool crushed; };

    // Crush 1 with the switch on or unbound quantises. The switch off or crush 0 must leave the
    // output identical to the reference.
    for (const auto& c : { Case { "crush 1", 1.0f, true, 1.0f, true },
                           Case { "switch off", 1.0f, true, 0.0f, false },
                           Case { "switch unbound", 1.0f, false, 0.0f, true },
                           Case { "crush 0", 0.0f, true, 1.0f, false } })
    {
        SCOPED_TRACE (c.name);
        constexpr int length = 8192;
        const auto sample = makeSample (sineAudio (100.0, 1.0, 0.9f));

        // The render block equals the whole length, so each render is one call and only sample 0
        // counts as the first of a call.
        TestSlot reference (0, length), slot (0, length);
        reference.play (sample);
        slot.params.bits = c.crush;
        slot.params.bitsEnable = c.enable;

        if (! c.bound)
            slot.engine.bitsEnableParam = nullptr;

        slot.play (sample);

        const auto expected = reference.render (length, length);
        const auto out = slot.render (length, length);

        if (! c.crushed)
        {
            expectBuffersEqual (out, expected);
            continue;
        }

        // 8 levels per unit; the held value refreshes at the first sample of a call and then every 24
        // samples (the counter starts at 0 after prepare, so the first refresh by count is at sample 23).
        const auto* y = out.getReadPointer (0);

        for (int i = 0; i < length; ++i)
        {
            // Every output value is a multiple of 1/8.
            ASSERT_EQ (y[i] * 8.0f, std::round (y[i] * 8.0f)) << "sample " << i;

            if (i > 0 && y[i] != y[i - 1])
            {
                // A held value may change only on the refresh grid of 23, 47, 71 and so on.
                ASSERT_EQ ((i - 23) % 24, 0) << "changed at sample " << i;
            }

            if (i == 0 || (i >= 23 && (i - 23) % 24 == 0))
            {
                // At each refresh the value is the reference's sample rounded to the nearest
                // eighth.
                ASSERT_EQ (y[i], std::round (expected.getSample (0, i) * 8.0f) / 8.0f) << "sample " << i;
            }
        }
    }
}

TEST (SlotEngineDrive, FollowsTheNormalisedTanh)
{
    // Full scale, small values and mixed signs test the curve where it bends and where it is
    // nearly linear.
    const float inputs[] { 0.0f, 1.0f, -1.0f, 0.02f, -0.05f, 0.1f, 0.5f, -0.003f };
    constexpr int length = (int) std::size (inputs);

    juce::AudioBuffer<float> audio (1, length + 1);
    audio.clear();

    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, inputs[i]);

    for (const auto sat : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (testing::Message() << "sat " << sat);
        TestSlot slot;
        slot.params.sat = sat;
        slot.play (makeSample (audio));
        const auto out = slot.render (length);
        // sat 1 gives k = 25 and sat 0.5 gives k = 13; the output is tanh(k x) / tanh(k), so ±1
        // maps to ±1.
        const auto k = 24.0f * sat + 1.0f;

        for (int i = 1; i < length; ++i) // sample 0 carries the fade's first, silent sample
            EXPECT_NEAR (out.getSample (0, i), std::tanh (k * inputs[i]) / std::tanh (k), 1.0e-5f) << "sample " << i;

        if (sat == 1.0f)
        {
            // tanh(25) / tanh(25) is exactly 1, so the normalisation keeps full scale without
            // overshoot.
            EXPECT_EQ (out.getSample (0, 1), 1.0f); // full scale stays full scale
        }
    }
}

//==============================================================================
TEST (SlotEngineBandpass, WidthSetsTheQ)
{
    // The state-variable band-pass has the gain Q at its centre and W / sqrt ((1 - W^2)^2 + (W / Q)^2) at
    // the prewarped relative frequency W elsewhere.
    const auto expectedGain = [] (double q, double frequency, double centre)
    {
        const auto w = std::tan (juce::MathConstants<double>::pi * frequency / rate) / std::tan (juce::MathConstants<double>::pi * centre / rate);
        return w / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q));
    };

    struct Case { float widthOctaves; double q; };

    // The width in octaves maps to Q: 0.1 octave gives 14.42 and 4 octaves 0.2667. The widths 0.01
    // and 9 give those same values, so the width is held within 0.1 to 4 octaves.
    for (const auto& c : { Case { 0.1f, 14.42 }, Case { 4.0f, 0.2667 }, Case { 0.01f, 14.42 }, Case { 9.0f, 0.2667 } })
    {
        for (const auto frequency : { 1000.0, 2000.0, 500.0 })
        {
            SCOPED_TRACE (testing::Message() << "width " << c.widthOctaves << " at " << frequency << " Hz");
            TestSlot slot (3);
            slot.params.bpFreq = 1000.0f;
            slot.params.bpWidth = c.widthOctaves;
            slot.play (makeSample (sineAudio (frequency, 1.0)));

            const auto out = slot.render (22050);
            // RMS over 0.3 to 0.5 s, after the filter has settled, divided by the input sine's RMS
            // of 0.5 / √2.
            const auto gain = rms (out.getReadPointer (0) + 13230, 8820) / (0.5f / std::sqrt (2.0f));
            EXPECT_NEAR (gain / expectedGain (c.q, frequency, 1000.0), 1.0, 0.02);
        }
    }
}

TEST (SlotEngineBandpass, FrequencyStaysWithinTheAudibleRangeAndBelowNyquist)
{
    struct Case { double sampleRate; float requested; float equivalent; };

    // Requests are held between 20 Hz and the lower of 20000 Hz and 0.45 times the rate: at 22050
    // Hz both 20000 and 12000 become 9922.5.
    for (const auto& c : { Case { 44100.0, 5.0f, 20.0f },
                           Case { 44100.0, -100.0f, 20.0f },
                           Case { 48000.0, 30000.0f, 20000.0f },
                           Case { 22050.0, 20000.0f, 9922.5f },
                           Case { 22050.0, 12000.0f, 9922.5f } })
    {
        SCOPED_TRACE (testing::Message() << c.requested << " Hz at " << c.sampleRate);
        TestSlot requested (3, 512, c.sampleRate), equivalent (3, 512, c.sampleRate);
        requested.params.bpFreq = c.requested;
        equivalent.params.bpFreq = c.equivalent;

        // Noise has energy at every frequency, so a wrong centre would show in the comparison.
        const auto sample = makeSample (test::makeNoise (0.2, c.sampleRate));
        requested.play (sample);
        equivalent.play (sample);

        const auto out = requested.render (8000);
        // The clamped request must behave exactly like asking for the clamped value directly.
        expectBuffersEqual (out, equivalent.render (8000));
        // The filtered noise must not be silent.
        EXPECT_GT (rms (out.getReadPointer (0), 8000), 1.0e-4f);

        for (int i = 0; i < 8000; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
    }
}

//==============================================================================
TEST (SlotEngine, RenderReplacesItsRangeScaledByVolumeOrSilencedWhenNotAudible)
{
    for (const auto audible : { false, true })
    {
        SCOPED_TRACE (audible ? "audible" : "muted");
        TestSlot slot, reference;
        slot.params.vol = 0.5f;
        const auto sample = makeSample (sineAudio (441.0, 1.0));
        slot.play (sample);
        reference.play (sample);

        const auto expected = reference.render (200);
        // The buffer is pre-filled with 0.25 to show which samples render writes.
        juce::AudioBuffer<float> out (2, 400);
        juce::FloatVectorOperations::fill (out.getWritePointer (0), 0.25f, 400);
        juce::FloatVectorOperations::fill (out.getWritePointer (1), 0.25f, 400);

        // Renders 200 samples starting at offset 100.
        slot.engine.render (out, 100, 200, 0.0, audible, false);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 400; ++i)
            {
                const auto inside = i >= 100 && i < 300;
                // Inside the range the output replaces the contents with the reference times
                // volume 0.5, or 0 when not audible; outside it stays 0.25.
                const auto want = ! inside ? 0.25f : (audible ? expected.getSample (c, i - 100) * 0.5f : 0.0f);
                ASSERT_FLOAT_EQ (out.getSample (c, i), want) << "channel " << c << " sample " << i;
            }
        }

        // Muting does not pause the fade, so the slot stays in step with time.
        EXPECT_EQ (slot.engine.fx.envelope.position, 200); // a muted slot's fade still advances
    }
}

TEST (SlotEngine, NoteWithoutASampleLeavesTheVoiceAsItWas)
{
    const auto sample = makeSample (sineAudio (441.0, 1.0));
    TestSlot slot, reference;
    slot.play (sample);
    reference.play (sample);
    slot.render (1000);
    reference.render (1000);

    // With no sample to start, the note is ignored and the running voice carries on as if nothing
    // happened.
    slot.engine.clearSampleBuffer();
    slot.engine.startNote (12.0, 1.0f);
    expectBuffersEqual (slot.render (3000), reference.render (3000));

    TestSlot idle;
    // A note on an engine that never had a sample starts nothing.
    idle.engine.startNote (0.0, 1.0f);
    EXPECT_FALSE (idle.engine.voice.playing);

    juce::AudioBuffer<float> untouched (2, 64);
    untouched.clear();
    untouched.setSample (0, 10, 0.75f);
    // With no voice playing, render leaves the buffer as it found it.
    idle.engine.render (untouched, 0, 64, 0.0, true, false);
    EXPECT_EQ (untouched.getSample (0, 10), 0.75f);
}

TEST (SlotEngine, OneFrameSampleProducesNothing)
{
    TestSlot slot;
    // The voice does start on a single frame.
    slot.play (makeSample (constantAudio (1.0f, 1)));
    EXPECT_TRUE (slot.engine.voice.playing);

    const auto out = slot.render (512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);

    // The voice then ends within the first block and releases its buffer.
    EXPECT_FALSE (slot.engine.voice.playing);
    EXPECT_EQ (slot.engine.voice.buffer, nullptr);
}

TEST (SlotEngine, MonoSamplePlaysOnBothChannelsAndStereoKeepsItsSides)
{
    TestSlot mono;
    mono.play (makeSample (sineAudio (441.0, 1.0)));
    const auto monoOut = mono.render (4000);
    EXPECT_GT (rms (monoOut.getReadPointer (0), 4000), 0.1f);

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), monoOut.getSample (1, i));

    auto stereoAudio = sineAudio (441.0, 1.0, 0.5f, 2);
    // The right channel is the left scaled by −0.5, so any mixing of the sides would show.
    stereoAudio.applyGain (1, 0, stereoAudio.getNumSamples(), -0.5f);
    TestSlot stereo;
    stereo.play (makeSample (stereoAudio));
    const auto stereoOut = stereo.render (4000);

    for (int i = 0; i < 4000; ++i)
    {
        ASSERT_EQ (stereoOut.getSample (0, i), monoOut.getSample (0, i));
        // The left matches the mono output exactly and the right is −0.5 times it.
        ASSERT_FLOAT_EQ (stereoOut.getSample (1, i), -0.5f * monoOut.getSample (0, i));
    }
}

TEST (SlotEngine, RangeLongerThanTheRenderBufferIsRenderedInPieces)
{
    const auto sample = makeSample (sineAudio (441.0, 1.0));
    // Slot 3 with a 64-sample render buffer must split a 2000-sample call into pieces and still
    // match one rendered in a single piece.
    TestSlot small (3, 64), large (3, 2048);

    for (auto* slot : { &small, &large })
    {
        slot->params.sat = 0.5f;
        slot->params.btime = 100.0f;
        slot->params.bendUp = 12.0f;
        slot->play (sample);
    }

    expectBuffersEqual (small.render (2000, 2000), large.render (2000, 2000), 1.0e-6f);
}

TEST (SlotEngine, QuietSlotKeepsItsCrushTimingAndComesBackClean)
{
    // The hold counter runs on through the silence after a fade, as it does while the slot sounds.
    TestSlot crushed (0, 100);
    // A 10 ms fade ends long before the 5000 samples rendered, so most of them are quiet.
    crushed.params.decay = 0.01f;
    crushed.params.bits = 1.0f;
    crushed.play (makeSample (sineAudio (100.0, 1.0, 0.9f)));
    crushed.render (5000, 100);

    crushed.engine.startNote (0.0, 1.0f);
    // Blocks of 100 keep the call starts at multiples of 100.
    const auto second = crushed.render (400, 100);
    int changes = 0;

    for (int i = 1; i < 400; ++i)
    {
        if (second.getSample (0, i) != second.getSample (0, i - 1))
        {
            ++changes;
            const auto global = 5000 + i;
            // Changes fall on the 24-sample grid counted from prepare, global position 5000 + i,
            // or at a call's first sample.
            ASSERT_TRUE ((global - 23) % 24 == 0 || i % 100 == 0) << "changed at sample " << i;
        }
    }

    // Enough changes must occur for the grid check to mean something.
    EXPECT_GT (changes, 5);

    // After the fade the voice runs on silently at its pitch and ends where it would have ended: a sample
    // of 1000 frames an octave up ends at output sample 500.
    TestSlot silent;
    // 1000 frames an octave up last 500 output samples.
    silent.params.decay = 0.005f;
    silent.params.tune = 12.0f;
    silent.play (makeSample (constantAudio (1.0f, 1000)));
    silent.render (500, 100);
    EXPECT_TRUE (silent.engine.voice.playing);
    // The single sample at position 500 ends the voice.
    silent.render (1, 1);
    EXPECT_FALSE (silent.engine.voice.playing);

    // The band-pass rings on after the fade has closed, dies away, and then holds nothing: the next note
    // sounds exactly as the first note of a fresh slot.
    const auto sample = makeSample (sineAudio (100.0, 1.0));
    TestSlot ringing (3, 256), fresh (3, 256);

    for (auto* slot : { &ringing, &fresh })
    {
        slot->params.decay = 0.01f;
        slot->params.bpFreq = 100.0f;
        slot->params.bpWidth = 0.1f;
        slot->params.sat = 0.3f;
    }

    ringing.play (sample);
    const auto first = ringing.render (44100, 256);
    EXPECT_GT (first.getMagnitude (0, 1000, 2000), 1.0e-3f); // after the fade, before the ring has died
    // The last 4100 samples of the second are exactly zero: the ring has died out completely.
    EXPECT_EQ (first.getMagnitude (0, 40000, 4100), 0.0f);

    // Restarting on the same engine must give the same output as a fresh slot, bit for bit.
    ringing.engine.startNote (0.0, 1.0f);
    fresh.play (sample);
    expectBuffersEqual (ringing.render (3000, 256), fresh.render (3000, 256));
}

TEST (SlotEngine, NonFiniteSampleValuesNeverReachTheOutput)
{
    // A float file can carry anything: NaN, infinities, absurd magnitudes. None of it may poison the
    // band-pass, the band split or the master chain, whose states would keep it for good.
    auto audio = sineAudio (441.0, 1.0);
    // Every seventh sample in the first 2000 cycles through NaN, both infinities and huge finite
    // values.
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f };

    for (int i = 0; i < 2000; ++i)
        if (i % 7 == 0)
            audio.setSample (0, i, bad[(i / 7) % 5]);

    for (const auto slotIndex : { 0, 3 })
    {
        SCOPED_TRACE (testing::Message() << "slot " << slotIndex);
        TestSlot slot (slotIndex);
        slot.play (makeSample (audio));
        // 86 blocks of 256, about half a second.
        auto out = slot.render (256 * 86, 256);

        BandFilterBank bank;
        bank.prepare (rate);
        bank.reset();
        TransientShaper shaper;
        shaper.prepare (rate);
        shaper.trigger();
        MasterLimiter limiter;
        limiter.prepare (rate, 256);
        limiter.reset();

        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            // The block wraps out's own channel pointers at offset start, so the chain below
            // writes straight into out.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, 256);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (c, i))) << "slot output, sample " << start + i;

            // The same chain the processor's output would pass through: band split, transient
            // shaper, soft clip and limiter.
            bank.processSlot (slotIndex, 0, block, 256, 500.0f, 4000.0f, 2);
            shaper.process (block, 256, { 300.0f, 100.0f, -100.0f });
            softClip (block, 256);
            limiter.process (block.getArrayOfWritePointers(), 2, 256);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "after the master chain, sample " << i;

        // After the damaged stretch the slot sounds again.
        EXPECT_GT (rms (out.getReadPointer (0) + 4000, 4000), 0.01f);
    }
}

//==============================================================================
TEST (SlotEngine, BindsToTheProcessorsParameters)
{
    TonquilProcessor processor;
    // Suffixes of the ten per-slot parameters, each looked up through slotParameterId.
    const char* suffixes[] { "vol", "tune", "dly", "atk", "decay", "sat", "bits", "bend_up", "bend_down", "btime" };

    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE (testing::Message() << "slot " << slot);
        SlotEngine engine;
        engine.bindParameters (processor.parameters, slot);
        std::atomic<float>* bound[] { engine.volParam, engine.tuneParam, engine.dlyParam, engine.atkParam, engine.decayParam,
                                      engine.satParam, engine.bitsParam, engine.bendUpParam, engine.bendDownParam, engine.btimeParam };

        for (size_t i = 0; i < std::size (suffixes); ++i)
        {
            EXPECT_NE (bound[i], nullptr) << suffixes[i];
            EXPECT_EQ (bound[i], processor.parameters.getRawParameterValue (slotParameterId (slot, suffixes[i]))) << suffixes[i];
        }

        // bits_enable is one parameter shared by every slot.
        EXPECT_EQ (engine.bitsEnableParam, processor.parameters.getRawParameterValue ("bits_enable"));
        EXPECT_NE (engine.bitsEnableParam, nullptr);
        // The band-pass parameters exist for slot 3 only; the other slots leave the pointers null.
        EXPECT_EQ (engine.bpFreqParam, slot == 3 ? processor.parameters.getRawParameterValue ("slot3_bp_freq") : nullptr);
        EXPECT_EQ (engine.bpWidthParam, slot == 3 ? processor.parameters.getRawParameterValue ("slot3_bp_width") : nullptr);
    }
}

TEST (SlotEngine, CurrentFileIsThePoolsCurrentMatch)
{
    SlotEngine engine;
    engine.pool.matches = { "/a/one.wav", "/a/two.wav" };

    // −1 and an index past the end both give an empty path.
    for (const auto& [index, expected] : std::initializer_list<std::pair<int, const char*>> {
             { -1, "" }, { 0, "/a/one.wav" }, { 1, "/a/two.wav" }, { 2, "" } })
    {
        engine.pool.currentIndex = index;
        EXPECT_EQ (engine.getCurrentFile(), juce::String (expected)) << "index " << index;
    }
}

TEST (SlotEngineHandOver, KeepsTheReplacedSampleForOneMoreHandOver)
{
    SlotEngine engine;
    SampleBuffer::Ptr a = makeSample (constantAudio (1.0f, 8)), b = makeSample (constantAudio (1.0f, 8));

    engine.setSampleBuffer (a);
    engine.setSampleBuffer (b);
    // currentRaw mirrors the current buffer as a plain pointer.
    EXPECT_EQ (engine.currentRaw.load(), b.get());
    EXPECT_EQ (engine.getCurrentSample(), b);
    EXPECT_EQ (a->getReferenceCount(), 2); // ours and `previous`

    engine.clearSampleBuffer();
    EXPECT_EQ (engine.currentRaw.load(), nullptr);
    EXPECT_EQ (engine.getCurrentSample(), nullptr);
    // A second hand-over drops the older previous, so a is held by the test alone.
    EXPECT_EQ (a->getReferenceCount(), 1);
    // b is now the one kept as previous.
    EXPECT_EQ (b->getReferenceCount(), 2);

    // A playing voice keeps its own reference through any hand-over.
    engine.setSampleBuffer (a);
    engine.startNote (0.0, 1.0f);
    engine.setSampleBuffer (nullptr);
    // After two hand-overs, neither the current nor the previous slot holds a.
    engine.clearSampleBuffer();
    EXPECT_EQ (engine.voice.buffer, a);
    // Only the test and the voice hold a now.
    EXPECT_EQ (a->getReferenceCount(), 2);
}

TEST (SlotEngineHandOver, TwoHandOverThreadsAndNoteStartsAtOnce)
{
    TestSlot slot (3, 256);
    std::atomic<bool> stop { false };

    // Each thread randomly sets or clears the buffer, with random lengths of 1 to 600 frames and 1
    // or 2 channels.
    const auto handOvers = [&] (int seed)
    {
        juce::Random random (seed);

        while (! stop.load())
        {
            if (random.nextInt (3) == 0)
                slot.engine.clearSampleBuffer();
            else
                slot.engine.setSampleBuffer (makeSample (constantAudio (0.5f, 1 + random.nextInt (600), 1 + random.nextInt (2))));

            if (random.nextInt (8) == 0)
                std::this_thread::yield();
        }
    };

    // Two threads hand buffers over while this thread starts notes and renders, for about 300 ms.
    std::thread loader (handOvers, 1), message (handOvers, 2);

    juce::AudioBuffer<float> block (2, 256);
    const auto end = juce::Time::getMillisecondCounter() + 300;
    int notes = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        slot.engine.startNote (0.0, 1.0f);
        block.clear();
        slot.engine.render (block, 0, 64, 0.0, true, false);
        ++notes;
    }

    stop = true;
    loader.join();
    message.join();

    // The test passes by finishing without a crash; the count shows the loop ran at all.
    EXPECT_GT (notes, 0);
}

TEST (FastTanh, AgreesWithTanhInDoubleRoundedToFloat)
{
    int differing = 0, points = 0;

    // Steps of 0.01 % from 1e-6 to 12 give about 160,000 magnitudes, each tried with both signs.
    for (double magnitude = 1.0e-6; magnitude < 12.0; magnitude *= 1.0001)
    {
        for (const auto x : { (float) magnitude, (float) -magnitude })
        {
            const auto reference = (float) std::tanh ((double) x);
            const auto actual = fastTanh (x);
            ++points;

            if (actual != reference)
            {
                ++differing;
                // A difference is allowed only as the next float towards fastTanh's value, that
                // is, one unit in the last place.
                ASSERT_EQ (actual, std::nextafter (reference, actual)) << "more than one unit in the last place at " << x;
            }
        }
    }

    // Fewer than one point in a thousand may differ at all.
    EXPECT_LT (differing, points / 1000);

    // Zero of either sign, a tiny value and large saturating values must match exactly.
    for (const auto x : { 0.0f, -0.0f, 1.0e-30f, 9.05f, 50.0f, -1.0e30f })
        EXPECT_EQ (fastTanh (x), (float) std::tanh ((double) x)) << x;
}

TEST (CrushRounding, IsTheLibrarysRoundingOfHalvesAwayFromZero)
{
    // Edge values: signed zeros, halves, the float just below a half, ±8388607.5 next to 8388608
    // where floats become whole numbers, huge values, infinities, a denormal and NaN.
    std::vector<float> values { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 0.49999997f, -0.49999997f, 8388607.5f, -8388607.5f,
                                8388608.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1.0e-40f, std::numeric_limits<float>::quiet_NaN() };

    // Quarter steps over ±17500 cover every half there together with its neighbours.
    for (int k = -70000; k <= 70000; ++k)
        values.push_back ((float) k * 0.25f); // every half, and the quarters beside them

    juce::Random random (3);

    // Random values with magnitudes from about 2^−11 to 2^29.
    for (int k = 0; k < 100001; ++k)
        values.push_back ((random.nextFloat() - 0.5f) * std::pow (2.0f, (float) random.nextInt (40) - 10.0f));

    auto rounded = values;
    roundHalfAwayFromZero (rounded.data(), (int) rounded.size());

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto expected = std::round (values[i]);

        // NaN cannot compare equal, so only NaN-ness is checked.
        if (std::isnan (expected))
        {
            EXPECT_TRUE (std::isnan (rounded[i]));
            continue;
        }

        ASSERT_EQ (rounded[i], expected) << values[i];
        // The sign must match too: −0.49999997 must round to −0, not +0.
        ASSERT_EQ (std::signbit (rounded[i]), std::signbit (expected)) << values[i];
    }
}

TEST (FastTanh, OverABlockAgreesWithOneAtATime)
{
    // Every float from 1e-6 to 12 in fine steps, both signs, in a block of an odd length (with a tail).
    std::vector<float> inputs;

    for (double magnitude = 1.0e-6; magnitude < 12.0; magnitude *= 1.00003)
        for (const auto x : { (float) magnitude, (float) -magnitude })
            inputs.push_back (x);

    // Zero, tiny and huge inputs, and pairs of neighbouring values such as 9.1 and 9.100001.
    for (const auto x : { 0.0f, -0.0f, 1.0e-30f, 9.1f, 9.100001f, 2.44e-4f, 2.4399998e-4f, 1.0e30f,
                          -std::numeric_limits<float>::infinity() })
        inputs.push_back (x);

    // Padding to a length of 5 mod 8 leaves a tail after whole groups of eight, so both paths run.
    while (inputs.size() % 8 != 5)
        inputs.push_back (0.5f);

    for (const auto scale : { 1.0f, 1.5f, 25.0f })
    {
        auto block = inputs;
        // The block version scales each input before taking tanh, so it is compared with fastTanh
        // of the scaled value.
        fastTanhInPlace (block.data(), (int) block.size(), scale);
        int differing = 0;

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto single = fastTanh (scale * inputs[i]);

            if (block[i] != single)
            {
                ++differing;
                ASSERT_EQ (block[i], std::nextafter (single, block[i])) << "more than one unit in the last place at " << inputs[i];
            }
        }

        // Fewer than one value in ten thousand may differ, and then by one unit in the last place.
        EXPECT_LT (differing, (int) inputs.size() / 10000) << "scale " << scale;
    }
}
