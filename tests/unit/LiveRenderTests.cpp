/*
 * Plays TonquilProcessor the way a host would, block by block with MIDI, and checks the rendered
 * output sample by sample. The tests cover where note-ons restart the slots, how the master decay
 * gates the live sum, solo and mute, the capture after a hit, preview playback and its channel
 * mapping, the easing of the output gain, keyboard notes and finite output on hostile input.
 * LiveRig prepares one processor and writes parameters straight into their raw values. run() cuts
 * a span into host blocks and puts each Event at its offset in the right block. Outputs are
 * compared bit for bit or for exact zeros, so many tests use constant samples whose output is zero
 * only at known places.
 */
#include "processor/TonquilProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

using namespace qm::tonquil;

namespace
{
/** A MIDI event at an absolute sample position of a run. */
struct Event
{
    enum Kind { on, off };

    int position;
    int note = 60;
    int velocity = 100;
    Kind kind = on;

    // Velocity 0 stays a note-on with velocity 0, so the processor's own handling of it is what
    // gets tested.
    juce::MidiMessage message() const
    {
        return kind == on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) : juce::MidiMessage::noteOff (1, note);
    }
};

// Fills every channel with one value. With such a sample, any exact zero in the output marks a
// sample where nothing sounds.
juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, numSamples);

    return audio;
}

/** A processor prepared for one rate and block size, played block by block like a host does. */
struct LiveRig
{
    // prepareToPlay runs before any parameter is written. The rate and block size also decide how
    // run() slices blocks and which rate installed samples are given.
    explicit LiveRig (double sampleRate = 48000.0, int samplesPerBlock = 512, int outputChannels = 2)
        : rate (sampleRate), blockSize (samplesPerBlock), channels (outputChannels)
    {
        processor.prepareToPlay (rate, blockSize);
        set ("trans_attack", 0.0f); // no transient emphasis: levels stay easy to reason about
    }

    // Raw values, as the audio thread reads them; no listener runs.
    void set (const juce::String& id, float value) { processor.parameters.getRawParameterValue (id)->store (value); }
    // The per-slot id is built from the slot number and a suffix such as "mute", "dly" or "decay".
    void setSlot (int slot, const char* suffix, float value) { set (slotParameterId (slot, suffix), value); }

    // Hands the slot engine a new reference-counted buffer, stamped with the rig's own rate.
    void install (int slot, const juce::AudioBuffer<float>& audio)
    {
        SampleBuffer::Ptr sample = new SampleBuffer();
        sample->audio = audio;
        sample->sampleRate = rate;
        processor.slotEngines[slot].setSampleBuffer (sample);
    }

    // A negative count means one prepared block. run() passes a smaller count for the last partial
    // block, or a larger one once a test raises blockSize.
    juce::AudioBuffer<float> block (juce::MidiBuffer midi = {}, int numSamples = -1)
    {
        juce::AudioBuffer<float> out (channels, numSamples < 0 ? blockSize : numSamples);
        processor.processBlock (out, midi);
        return out;
    }

    /** Plays numSamples in host blocks with the events placed at their absolute positions. */
    juce::AudioBuffer<float> run (int numSamples, const std::vector<Event>& events = {})
    {
        juce::AudioBuffer<float> result (channels, numSamples);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int count = juce::jmin (blockSize, numSamples - start);
            juce::MidiBuffer midi;

            // Each event goes into the block that holds its absolute position, with its offset
            // made relative to that block. Events before 0 or past the run are dropped, so tests
            // of out-of-block positions build their MidiBuffers by hand.
            for (const auto& event : events)
                if (event.position >= start && event.position < start + count)
                    midi.addEvent (event.message(), event.position - start);

            const auto out = block (midi, count);

            for (int c = 0; c < channels; ++c)
                result.copyFrom (c, start, out, c, 0, count);
        }

        return result;
    }

    double rate;
    int blockSize;
    int channels;
    TonquilProcessor processor;
};

// Demands exact zeros, not a threshold. A negative count runs to the end of the buffer.
bool isSilent (const juce::AudioBuffer<float>& audio, int start = 0, int count = -1)
{
    count = count < 0 ? audio.getNumSamples() - start : count;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (audio.getMagnitude (c, start, count) != 0.0f)
            return false;

    return true;
}

bool isFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;

    return true;
}

// Compares raw bytes, so +0 and -0 count as different samples.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

//==============================================================================
// Steady (DC) samples in slots 0 to 2 with their band split off: the output is then exactly 0 only where
// no voice sounds yet, at the first sample after a restart (the fade starts at 0) and during a start delay,
// so the zeros mark every restart to the sample.
TEST (LiveRender, NoteOnsRestartTheSlotsAtTheirOwnSamples)
{
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        std::vector<int> restarts;
        float delayMs = 0.0f;
    };

    // In the second case the note at 0 falls in the first block, and the notes at 522 and 612 both
    // fall in the second block of 512. Only samples 0, 522 and 612 are zero. Velocity 0 and
    // note-offs must leave the voices sounding, so no zero appears at 100, 200 or 600.
    const std::vector<Case> cases {
        { "note-on at sample 0", { { 0 } }, { 0 } },
        { "two note-ons in one block, old voices before them", { { 0 }, { 522 }, { 612 } }, { 0, 522, 612 } },
        { "first note-ons of a run inside a block", { { 10 }, { 100 } }, { 10, 100 } },
        { "velocity 0 and note-off keep the voices", { { 0 }, { 100, 60, 0, Event::off }, { 200, 60, 0 }, { 600, 60, 0, Event::off } }, { 0 } },
        { "start delay of 1 ms", { { 0 }, { 522 }, { 612 } }, { 0, 522, 612 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveRig rig (48000.0, 512);

        for (int slot = 0; slot < 3; ++slot)
        {
            // Levels of 0.2, 0.3 and 0.4 keep the sum away from zero once any voice sounds.
            rig.install (slot, constant (0.2f + 0.1f * (float) slot, 48000));
            rig.processor.slotStates[slot].band = 3;
            rig.setSlot (slot, "dly", c.delayMs);
        }

        const auto out = rig.run (3 * 512, c.events);
        // 1 ms at 48 kHz is 48 samples, so each restart in the delay case gives a run of 48 zeros,
        // such as 522 to 569.
        const int delaySamples = juce::roundToInt (c.delayMs * 48.0f);

        std::set<int> expectedZeros;

        for (int k = 0; k < c.restarts.front(); ++k)
            expectedZeros.insert (k);

        for (const int restart : c.restarts)
            for (int k = restart; k < restart + juce::jmax (delaySamples, 1); ++k)
                expectedZeros.insert (k);

        for (int k = 0; k < out.getNumSamples(); ++k)
            ASSERT_EQ (out.getSample (0, k) == 0.0f, expectedZeros.count (k) == 1) << "sample " << k;
    }
}

TEST (LiveRender, NoteOnPositionsAreClampedToTheBlock)
{
    struct Case
    {
        const char* name;
        int position;      // inside the second block of 512
        int firstZero;     // absolute sample of the restart
    };

    // The first block's note-on is already sounding, so the only zero comes from the second
    // note-on. A note-on at 512 or 600 lies beyond the 512-sample block and first sounds at the
    // next block's start, 1024. Position -5 counts as sample 0 of its block, so it restarts at
    // 512.
    for (const auto& c : { Case { "past the end: first sounds in the next block", 600, 1024 },
                           Case { "at the end: first sounds in the next block", 512, 1024 },
                           Case { "negative: counts as the block's first sample", -5, 512 } })
    {
        SCOPED_TRACE (c.name);
        LiveRig rig (48000.0, 512);
        rig.install (0, constant (0.4f, 48000));
        rig.processor.slotStates[0].band = 3;

        juce::MidiBuffer first, second;
        first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        second.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), c.position);

        rig.block (first);
        // Holds the second and third blocks, so index k is absolute sample k + 512.
        juce::AudioBuffer<float> out (2, 1024);
        out.copyFrom (0, 0, rig.block (second), 0, 0, 512);
        out.copyFrom (0, 512, rig.block(), 0, 0, 512);

        for (int k = 0; k < 1024; ++k)
            ASSERT_EQ (out.getSample (0, k) == 0.0f, k + 512 == c.firstZero) << "sample " << k + 512;
    }
}

// The master envelope starts at the note-on's own sample: a hit late in a long block keeps its whole decay.
TEST (LiveRender, MasterDecayGatesTheLiveSumButNotThePreview)
{
    struct Case
    {
        double rate;
        int blockSize;
        float decayMs;
        int notePosition;
    };

    for (const auto& c : { Case { 48000.0, 512, 100.0f, 300 },
                           Case { 44100.0, 1024, 10.0f, 900 },
                           Case { 44100.0, 64, 10.0f, 0 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.blockSize) + ", note at " + juce::String (c.notePosition));
        LiveRig rig (c.rate, c.blockSize);
        rig.install (0, constant (0.4f, (int) c.rate * 2));
        rig.processor.slotStates[0].band = 3;
        rig.set ("master_decay", c.decayMs);

        const float previewLevel = 0.25f;
        const int length = (int) c.rate / 2;
        // A preview of 0.25 plays underneath, so the live sum is the output minus 0.25.
        rig.processor.setPreviewBuffer (constant (previewLevel, length));
        rig.processor.startPreviewPlayback();

        const auto out = rig.run (length + c.blockSize, { { c.notePosition } });
        // For example, 100 ms at 48000 Hz is 4800 samples, so with the note at 300 the live part
        // must be gone from sample 5101.
        const int decaySamples = juce::roundToInt (c.decayMs * 0.001 * c.rate);
        const int silentFrom = c.notePosition + decaySamples + 1;

        // The decay's float length may leave one last sample of the order of 1e-7.
        for (int k = 0; k < length; ++k)
        {
            const auto live = std::abs (out.getSample (0, k) - previewLevel);
            // The live part rises above 1e-6 only after the note's own sample, which is the
            // fade-in's zero, and before silentFrom.
            ASSERT_EQ (live > 1.0e-6f, k > c.notePosition && k < silentFrom) << "sample " << k;
            // Only the sample at silentFrom may keep a tiny remainder. Every later sample must
            // equal the preview exactly.
            ASSERT_TRUE (k <= silentFrom || live == 0.0f) << "sample " << k;
            // Left and right must match exactly, as the sample and the preview each have one
            // channel.
            ASSERT_EQ (out.getSample (0, k), out.getSample (1, k));
        }

        // From this point the preview has ended and the live voice died long before, so every
        // sample is exactly 0.
        EXPECT_TRUE (isSilent (out, length));
    }
}

TEST (LiveRender, SoloAndMuteChooseTheAudibleSlots)
{
    struct Case
    {
        const char* name;
        std::set<int> soloed, muted, audible;
    };

    // A soloed slot sounds even when it is muted. Once any slot is soloed, only soloed slots
    // sound. With nothing soloed, mute alone decides.
    const std::vector<Case> cases {
        { "slot 2 soloed and muted, slot 0 muted", { 2 }, { 0, 2 }, { 2 } },
        { "nothing soloed, slot 0 muted", {}, { 0 }, { 1, 2, 3 } },
        { "two soloed, one of them muted", { 1, 3 }, { 3 }, { 1, 3 } },
        { "nothing soloed or muted", {}, {}, { 0, 1, 2, 3 } },
    };

    // Each slot gets its own frequency, so sound from a wrong slot changes the output.
    const double frequencies[] { 110.0, 700.0, 5000.0, 1000.0 };
    const std::vector<Event> notes { { 0 }, { 3000, 64, 90 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveRig rig, reference;

        for (int slot = 0; slot < 4; ++slot)
        {
            const auto tone = test::makeTone (frequencies[slot], 0.5, 48000.0, 2);
            rig.install (slot, tone);
            rig.setSlot (slot, "solo", c.soloed.count (slot) ? 1.0f : 0.0f);
            rig.setSlot (slot, "mute", c.muted.count (slot) ? 1.0f : 0.0f);

            // The reference rig holds only the audible slots' samples, so matching it exactly
            // shows the other slots add nothing.
            if (c.audible.count (slot))
                reference.install (slot, tone);
        }

        const auto out = rig.run (9000, notes);
        EXPECT_FALSE (isSilent (out));
        EXPECT_TRUE (sameSamples (out, reference.run (9000, notes)));
    }
}

TEST (LiveRender, AMutedSlotRunsOnAndSoundsOnceUnmuted)
{
    LiveRig rig;
    rig.install (0, test::makeTone (200.0, 1.0, 48000.0));
    rig.setSlot (0, "mute", 1.0f);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_TRUE (isSilent (rig.block (note)));

    // Unmuting in the next block gives sound at once, which shows the voice kept running while it
    // was muted.
    rig.setSlot (0, "mute", 0.0f);
    EXPECT_FALSE (isSilent (rig.block()));
}

TEST (LiveRender, CaptureRunsThreeSecondsAndFindsTheAudibleLength)
{
    struct Case
    {
        const char* name;
        bool withSample;
        float masterDecayMs;
        float slotDecaySeconds;
        int minLength, maxLength;
    };

    // 3 s at 48 kHz is 144000 samples.
    const int captureLength = 3 * 48000;

    // The raw values beyond the parameters' ranges keep the sound up to the last captured sample.
    for (const auto& c : { Case { "loud to the end", true, 5000.0f, 5.0f, captureLength, captureLength },
                           Case { "100 ms hit", true, 100.0f, 1.0f, 4700, 4801 },
                           Case { "silent", false, 300.0f, 1.0f, 1, 1 } })
    {
        SCOPED_TRACE (c.name);
        LiveRig rig (48000.0, 512);

        if (c.withSample)
            rig.install (0, constant (0.4f, 4 * 48000));

        rig.processor.slotStates[0].band = 3;
        rig.set ("master_decay", c.masterDecayMs);
        rig.setSlot (0, "decay", c.slotDecaySeconds);

        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        rig.block (note);

        EXPECT_TRUE (rig.processor.capturing.load());
        // After the first block, both the capture and the display position have advanced one
        // block, to 512.
        EXPECT_EQ (rig.processor.captureWritePos.load(), 512);
        EXPECT_EQ (rig.processor.displayPosition.load(), 512);
        EXPECT_EQ (rig.processor.displayLength.load(), 0) << "kept until the capture completes";

        // 3 s are 281 full blocks and 128 samples of the 282nd.
        for (int b = 1; b < 281; ++b)
            rig.block();

        EXPECT_TRUE (rig.processor.capturing.load());
        // The 282nd block holds the capture's last 128 samples. Capturing then stops, with the
        // write position at exactly 144000 rather than 282 × 512.
        rig.block();

        EXPECT_FALSE (rig.processor.capturing.load());
        EXPECT_EQ (rig.processor.captureWritePos.load(), captureLength);
        EXPECT_EQ (rig.processor.displayPosition.load(), captureLength);
        EXPECT_GE (rig.processor.displayLength.load(), c.minLength);
        EXPECT_LE (rig.processor.displayLength.load(), c.maxLength);
    }
}

TEST (LiveRender, PreviewPlaysInBlocksToItsEnd)
{
    LiveRig rig (48000.0, 512);
    const int length = 3 * 48000;

    juce::AudioBuffer<float> preview (1, length);

    // A ramp from just above 0 up to 0.5, so every sample is non-zero and tied to its position.
    for (int k = 0; k < length; ++k)
        preview.setSample (0, k, 0.5f * (float) (k + 1) / (float) length);

    rig.processor.setPreviewBuffer (preview);
    EXPECT_FALSE (rig.processor.previewPlaying.load()) << "handing over does not start playback";
    rig.processor.startPreviewPlayback();

    int blocks = 0;
    juce::AudioBuffer<float> last;

    // The 1000-block cap ends the loop if playback never stops.
    while (rig.processor.previewPlaying.load() && blocks < 1000)
    {
        last = rig.block();

        for (int k = 0; k < 512; ++k)
        {
            const int source = blocks * 512 + k;
            ASSERT_EQ (last.getSample (0, k), source < length ? preview.getSample (0, source) : 0.0f) << "block " << blocks;
        }

        ++blocks;
    }

    // The 282nd block carries the last 128 preview samples and zeros after them.
    EXPECT_EQ (blocks, 282);
    EXPECT_FALSE (isSilent (last, 0, 128));
    EXPECT_TRUE (isSilent (last, 128));
    EXPECT_EQ (rig.processor.previewPosition.load(), length);
    EXPECT_EQ (rig.processor.displayPosition.load(), length);
    EXPECT_EQ (rig.processor.displayLength.load(), length);
    EXPECT_TRUE (isSilent (rig.block()));

    // A restart plays from the beginning again; an empty preview just ends playback.
    rig.processor.startPreviewPlayback();
    EXPECT_EQ (rig.block().getSample (0, 0), preview.getSample (0, 0));

    rig.processor.setPreviewBuffer ({});
    rig.processor.startPreviewPlayback();
    EXPECT_TRUE (isSilent (rig.block()));
    EXPECT_FALSE (rig.processor.previewPlaying.load());
}

TEST (LiveRender, ChannelLayoutsOfPreviewAndOutput)
{
    struct Case
    {
        int previewChannels, outputChannels;
        std::vector<float> expected; // per output channel
    };

    const float left = 0.25f, right = -0.125f;

    // A mono preview is copied to both outputs. A stereo preview into a mono output gives only its
    // left channel, not a mix.
    for (const auto& c : { Case { 1, 2, { left, left } },
                           Case { 2, 1, { left } },
                           Case { 2, 2, { left, right } },
                           Case { 1, 1, { left } } })
    {
        SCOPED_TRACE (juce::String (c.previewChannels) + " preview channels into " + juce::String (c.outputChannels));
        LiveRig rig (48000.0, 256, c.outputChannels);

        auto preview = constant (left, 1000, c.previewChannels);

        if (c.previewChannels > 1)
            juce::FloatVectorOperations::fill (preview.getWritePointer (1), right, 1000);

        rig.processor.setPreviewBuffer (preview);
        rig.processor.startPreviewPlayback();
        const auto out = rig.block();

        ASSERT_EQ (out.getNumChannels(), c.outputChannels);

        for (int ch = 0; ch < c.outputChannels; ++ch)
            for (int k = 0; k < out.getNumSamples(); ++k)
                ASSERT_EQ (out.getSample (ch, k), c.expected[(size_t) ch]) << "channel " << ch;
    }

    // A mono output carries the left channel of the live sum.
    LiveRig mono (48000.0, 256, 1), stereo (48000.0, 256, 2);

    for (auto* rig : { &mono, &stereo })
        rig->install (3, test::makeTone (900.0, 0.5, 48000.0));

    // The mono output's single channel must equal the stereo output's left channel bit for bit.
    const auto monoOut = mono.run (4096, { { 0 } });
    const auto stereoOut = stereo.run (4096, { { 0 } });
    EXPECT_FALSE (isSilent (monoOut));
    EXPECT_EQ (std::memcmp (monoOut.getReadPointer (0), stereoOut.getReadPointer (0), sizeof (float) * 4096), 0);
}

// Compared with a twin at gain 1, the output at preview gain 2 rises as 2 - 0.995^(k + 1): the gain eases
// by 0.5 % of the remaining distance per sample. A quiet signal keeps the clipper and limiter linear enough.
TEST (LiveRender, OutputGainEasesTowardsThePreviewGain)
{
    LiveRig unity, doubled;

    for (auto* rig : { &unity, &doubled })
    {
        rig->install (0, constant (0.001f, 48000));
        rig->processor.slotStates[0].band = 3;
    }

    // Written directly on the processor, so no parameter is involved.
    doubled.processor.previewGain = 2.0f;

    const auto reference = unity.run (2048, { { 0 } });
    const auto raised = doubled.run (2048, { { 0 } });

    // Starts at 1 because sample 0 is the fade-in's zero in both runs, where the ratio is
    // undefined.
    for (int k = 1; k < 2048; ++k)
    {
        // At k = 1000 this is 2 - 0.995^1001 ≈ 1.9934.
        const double expectedGain = 2.0 - std::pow (0.995, k + 1);
        ASSERT_NEAR (raised.getSample (0, k) / reference.getSample (0, k), expectedGain, 2.0e-4) << "sample " << k;
    }
}

TEST (LiveRender, KeyboardNotesPlayAtVelocity102)
{
    struct Case
    {
        int keyboardNote;
        int midiNote;
    };

    // Keyboard notes are clamped to 0..127, so 200 plays as 127 and -5 as 0.
    for (const auto& c : { Case { 60, 60 }, Case { 72, 72 }, Case { 200, 127 }, Case { -5, 0 } })
    {
        SCOPED_TRACE (c.keyboardNote);
        LiveRig keyboard, host, loud;

        for (auto* rig : { &keyboard, &host, &loud })
            rig->install (3, test::makeTone (800.0, 1.0, 48000.0));

        // The queued note must sound from sample 0 exactly like a host note-on at 0 with velocity
        // 102.
        keyboard.processor.playNote (c.keyboardNote);
        const auto played = keyboard.run (2048);

        EXPECT_FALSE (isSilent (played));
        EXPECT_TRUE (sameSamples (played, host.run (2048, { { 0, c.midiNote, 102 } })));
        // Velocity 127 must give a different output, which shows velocity reaches the sound.
        EXPECT_FALSE (sameSamples (played, loud.run (2048, { { 0, c.midiNote, 127 } })));
    }
}

// Samples with NaN and infinities, low rates with the upper crossover above Nyquist, every slope and a
// block longer than prepared: the output stays finite, and a clean hit afterwards still sounds.
TEST (LiveRender, ChainStaysFiniteOnHostileInput)
{
    struct Case
    {
        const char* name;
        double rate;
        int preparedBlock, hostBlock;
        float xoverHigh;
        int slope;
        bool poisoned;
    };

    for (const auto& c : { Case { "NaN and Inf samples", 48000.0, 512, 512, 4000.0f, 1, true },
                           Case { "NaN and Inf samples, 48 dB", 44100.0, 256, 256, 9000.0f, 2, true },
                           Case { "22050 Hz, 12 kHz crossover, 12 dB", 22050.0, 256, 256, 12000.0f, 0, false },
                           Case { "22050 Hz, 12 kHz crossover, 24 dB", 22050.0, 256, 256, 12000.0f, 1, false },
                           Case { "22050 Hz, 12 kHz crossover, 48 dB", 22050.0, 256, 256, 12000.0f, 2, false },
                           Case { "host block longer than prepared", 48000.0, 128, 1000, 4000.0f, 1, false } })
    {
        SCOPED_TRACE (c.name);
        LiveRig rig (c.rate, c.preparedBlock);
        // Raising blockSize after preparing makes run() pass blocks of 1000 samples to a processor
        // prepared for 128.
        rig.blockSize = c.hostBlock;
        rig.set ("xover_high", c.xoverHigh);
        // The slope is an index, named in the cases as 0 for 12 dB, 1 for 24 and 2 for 48.
        rig.set ("xover_slope", (float) c.slope);
        rig.set ("trans_attack", 100.0f);
        rig.set ("bits_enable", 1.0f);

        for (int slot = 0; slot < 4; ++slot)
        {
            auto audio = test::makeNoise (0.3, c.rate, 2, 0.5f, slot + 1);

            if (c.poisoned)
            {
                // Every 97th sample is NaN on the left. The next sample on the right is +inf or
                // -inf in turn, since 97 is odd. The modulo keeps k + 1 inside the buffer.
                for (int k = 0; k < audio.getNumSamples(); k += 97)
                {
                    audio.setSample (0, k, std::numeric_limits<float>::quiet_NaN());
                    audio.setSample (1, (k + 1) % audio.getNumSamples(), k % 2 == 0 ? std::numeric_limits<float>::infinity()
                                                          : -std::numeric_limits<float>::infinity());
                }
            }

            rig.install (slot, audio);
            rig.setSlot (slot, "sat", 0.5f);
            rig.setSlot (slot, "bits", 0.3f);
        }

        const auto first = rig.run ((int) c.rate / 2, { { 0 } });
        EXPECT_TRUE (isFinite (first));

        // Fresh noise with other seeds replaces the poisoned samples. The second run shows the
        // chain still makes finite sound after the hostile run.
        for (int slot = 0; slot < 4; ++slot)
            rig.install (slot, test::makeNoise (0.3, c.rate, 2, 0.5f, slot + 10));

        const auto second = rig.run (4000, { { 0 } });
        EXPECT_TRUE (isFinite (second));
        // The left channel's peak over the first 4000 samples must be audible but no higher than
        // 1.
        EXPECT_GT (second.getMagnitude (0, 4000), 0.01f);
        EXPECT_LE (second.getMagnitude (0, 4000), 1.0f);
    }
}
