/*
 * Tests the offline renderer by rendering a processor that holds generated tones and comparing the
 * output bit for bit. The helpers install tones into the slot engines, write parameter values
 * straight into the processor, and render either through a renderer kept across calls or through a
 * new one each time. A renderer keeps filter, follower and limiter state between calls, so reusing
 * a renderer and starting a fresh one are tested as separate cases. Parameters are set before each
 * render because the render reads them from the processor.
 */
#include "processor/TonquilProcessor.h"
#include "render/OfflineRenderer.h"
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
// One rate serves for the generated tones, the sample buffers' own rate and the default render
// rate.
constexpr double rate = 48000.0;

// Stores the value in the parameter's own units through the atomic that getRawParameterValue
// returns, so the id must exist. Hosts and listeners are not notified, and the next render picks
// the value up.
void set (TonquilProcessor& processor, const juce::String& id, float value)
{
    processor.parameters.getRawParameterValue (id)->store (value);
}

// Builds a new sample from a copy of the audio, tagged with the test rate and the given key
// offset, and hands it to that slot's engine.
void install (TonquilProcessor& processor, int slot, const juce::AudioBuffer<float>& audio, double keyOffset = 0.0)
{
    SampleBuffer::Ptr sample = new SampleBuffer();
    sample->audio = audio;
    sample->sampleRate = rate;
    sample->keyOffsetSemitones = keyOffset;
    processor.slotEngines[slot].setSampleBuffer (sample);
}

/** Four different sounds in the four slots, with the band split and the slot effects at work. */
void installFourSlots (TonquilProcessor& processor, const std::set<int>& slots = { 0, 1, 2, 3 })
{
    // Indexed by slot number, so every entry of slots must be 0 to 3, and each slot gets its own
    // tone.
    const double frequencies[] { 90.0, 800.0, 6000.0, 1200.0 };

    // A subset leaves the other slots with no sample, which is how the solo and mute test builds
    // its reference processor.
    for (const int slot : slots)
        install (processor, slot, test::makeTone (frequencies[slot], 1.0, rate, 2, 3, 0.01));
}

// Renders into a new buffer with a caller-owned renderer, so state from that renderer's earlier
// renders carries into this one.
juce::AudioBuffer<float> renderWith (OfflineRenderer& renderer, TonquilProcessor& processor, int numSamples, double sampleRate = rate)
{
    juce::AudioBuffer<float> out;
    renderer.render (processor, out, sampleRate, numSamples);
    return out;
}

// A new renderer each call, so the result never depends on an earlier render.
juce::AudioBuffer<float> renderFresh (TonquilProcessor& processor, int numSamples, double sampleRate = rate)
{
    OfflineRenderer renderer;
    return renderWith (renderer, processor, numSamples, sampleRate);
}

// An exact memcmp on every channel, so any difference in a single bit counts. With numSamples at
// -1 the whole of a is compared. b may be longer than a, so a short render can be checked against
// the start of a long one. A different channel count, or either buffer being shorter than
// numSamples, gives false.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples = -1)
{
    numSamples = numSamples < 0 ? a.getNumSamples() : numSamples;

    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() < numSamples || b.getNumSamples() < numSamples)
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) numSamples) != 0)
            return false;

    return true;
}

// Only exact zeros count as silence, from start to the end of every channel.
bool isSilent (const juce::AudioBuffer<float>& audio, int start = 0)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (audio.getMagnitude (c, start, audio.getNumSamples() - start) != 0.0f)
            return false;

    return true;
}
} // namespace

//==============================================================================
// A twin renderer with the same history shows reuse (same result at the prepared rate); a fresh one shows
// a new prepare (same result as a renderer that never rendered before).
TEST (OfflineRenderer, RateChangesOfLessThanHalfAHertzKeepThePreparedState)
{
    // offset is added to the 48 kHz rate for the second render, and reused says whether the
    // renderer should keep its prepared state.
    struct Case
    {
        double offset;
        bool reused;
    };

    TonquilProcessor processor;
    installFourSlots (processor);

    // Offsets of ±0.4 Hz are under half a hertz, so they keep the prepared state. Offsets of 1 Hz
    // and 2400 Hz force a new prepare.
    for (const auto& c : { Case { 0.4, true }, Case { -0.4, true }, Case { 1.0, false }, Case { 2400.0, false } })
    {
        SCOPED_TRACE (c.offset);
        // The twin gets the same 300-sample history as renderer, so the two differ only in the
        // rate of their second render.
        OfflineRenderer renderer, twin;

        // A short first render leaves the filters, the followers and the limiter mid-sound.
        renderWith (renderer, processor, 300);
        renderWith (twin, processor, 300);

        // The second render continues from the state that the 300-sample render left behind.
        const auto second = renderWith (renderer, processor, 4800, rate + c.offset);
        // If the state was reused, rendering at 48000.4 Hz must give the same bits as the twin
        // rendering at exactly 48000 Hz.
        EXPECT_EQ (sameSamples (second, renderWith (twin, processor, 4800, rate)), c.reused);
        // If the renderer prepared again, it must match a renderer with no history at the offset
        // rate, and it must not match when the state was reused.
        EXPECT_EQ (sameSamples (second, renderFresh (processor, 4800, rate + c.offset)), ! c.reused);
    }
}

TEST (OfflineRenderer, RendersInBlocksOf256)
{
    TonquilProcessor processor;
    installFourSlots (processor);

    // The lengths cover more than one 256-sample block, exactly one block, less than one block,
    // and two blocks plus one sample.
    for (const int length : { 300, 256, 44, 513 })
    {
        SCOPED_TRACE (length);
        const auto out = renderFresh (processor, length);

        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), length);
        // The first length samples of a render of 144077 samples must match, so the cut into
        // blocks does not depend on the total length.
        EXPECT_TRUE (sameSamples (out, renderFresh (processor, 3 * 48000 + 77), length)) << "same blocks, same samples";
        // The last 44 samples must carry sound, so the final partial block is rendered too. jmax
        // keeps the start at 0 when length is 44.
        EXPECT_FALSE (isSilent (out, juce::jmax (0, length - 44)));
    }
}

TEST (OfflineRenderer, SoloAndMuteChooseTheAudibleSlots)
{
    // audible lists the slots that the reference processor gets samples for. That processor has no
    // solo or mute set.
    struct Case
    {
        const char* name;
        std::set<int> soloed, muted, audible;
    };

    // Worked cases: a slot both soloed and muted still plays, solo shuts out every unsoloed slot
    // even where another slot is muted, and with nothing soloed only the muted slot drops out.
    const std::vector<Case> cases {
        { "one slot soloed and muted", { 1 }, { 1 }, { 1 } },
        { "slot 2 soloed and muted, slot 0 muted", { 2 }, { 0, 2 }, { 2 } },
        { "nothing soloed, slot 0 muted", {}, { 0 }, { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TonquilProcessor processor, reference;
        installFourSlots (processor);
        // Equal bits against a processor holding only the audible slots show that the other slots
        // add nothing at all.
        installFourSlots (reference, c.audible);

        for (int slot = 0; slot < 4; ++slot)
        {
            set (processor, slotParameterId (slot, "solo"), c.soloed.count (slot) ? 1.0f : 0.0f);
            set (processor, slotParameterId (slot, "mute"), c.muted.count (slot) ? 1.0f : 0.0f);
        }

        const auto out = renderFresh (processor, 9600);
        EXPECT_FALSE (isSilent (out));
        EXPECT_TRUE (sameSamples (out, renderFresh (reference, 9600)));
    }
}

// Slot 0 with its band split off plays a 440 Hz tone; the tonal categories follow the sample's key offset
// and ignore the slot tune and the master pitch.
TEST (OfflineRenderer, PitchFollowsTuneOrKeyOffsetByCategory)
{
    // category is the raw value written to global_tag, and expectedHz is the pitch that the 440 Hz
    // tone should come out at.
    struct Case
    {
        const char* name;
        float category, tune, masterPitch;
        double keyOffset;
        double expectedHz;
    };

    // Worked values: tune +12 on a Kick doubles 440 Hz to 880 Hz, and its key offset of 5 is
    // ignored. Master pitch -12 halves a Snare to 220 Hz. Instrument follows its key offset of +12
    // to 880 Hz and ignores tune -7 and master +5. A value of 14.5 behaves like Instrument Bass
    // with a key offset of 0.
    const std::vector<Case> cases {
        { "Kick at the root pitch", 1, 0, 0, 5, 440.0 },
        { "Kick, tune +12", 1, 12, 0, 0, 880.0 },
        { "Snare, master pitch -12", 0, 0, -12, 0, 220.0 },
        { "808 ignores tune and master pitch", 9, 12, 7, 0, 440.0 },
        { "Instrument follows the key offset", 11, -7, 5, 12, 880.0 },
        { "Instrument Bass follows the key offset", 12, 3, 3, -12, 220.0 },
        { "a category above 12 counts as Instrument Bass", 14.5f, 12, 0, 0, 440.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TonquilProcessor processor;
        install (processor, 0, test::makeTone (440.0, 1.0, rate), c.keyOffset);
        processor.slotStates[0].band = 3;
        set (processor, "global_tag", c.category);
        set (processor, "slot0_tune", c.tune);
        set (processor, "master_pitch", c.masterPitch);

        const auto out = renderFresh (processor, 9600);
        // Skips the first 480 samples (10 ms at 48 kHz), then estimates the pitch over 8000
        // samples within 1 %.
        EXPECT_NEAR (test::estimateFrequency (out.getReadPointer (0, 480), 8000, rate), c.expectedHz, c.expectedHz * 0.01);
    }
}

TEST (OfflineRenderer, RootNoteHasNoEffect)
{
    TonquilProcessor processor;
    installFourSlots (processor);

    // A low and a high root note must give identical bits.
    set (processor, "root_note", 30.0f);
    const auto low = renderFresh (processor, 9600);
    set (processor, "root_note", 90.0f);
    EXPECT_TRUE (sameSamples (low, renderFresh (processor, 9600)));
}

// The live path fixes the shaper's sustain at -100 %: "trans_sustain" never reaches it. The shaper's
// transient emphasis ("trans_attack") does reach the offline render, read from the processor.
TEST (OfflineRenderer, ShaperSettingsReachOnlyTheOfflineRender)
{
    struct Rendered
    {
        // offline comes from the renderer, and live comes from one processBlock call over a stereo
        // buffer of 9600 samples.
        juce::AudioBuffer<float> offline, live;
    };

    auto renderWithShaper = [] (float attack, float sustain)
    {
        TonquilProcessor processor;
        installFourSlots (processor);
        set (processor, "trans_attack", attack);
        set (processor, "trans_sustain", sustain);

        // The offline render runs before prepareToPlay, so it does not depend on the processor
        // being prepared.
        Rendered result { renderFresh (processor, 9600), juce::AudioBuffer<float> (2, 9600) };
        processor.prepareToPlay (rate, 9600);

        juce::MidiBuffer note;
        // A single note-on at sample 0 starts the live path.
        note.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        processor.processBlock (result.live, note);
        return result;
    };

    // Only sustain changes between plain and sustained, and only attack changes between plain and
    // emphasised.
    const auto plain = renderWithShaper (0.0f, -100.0f);
    const auto sustained = renderWithShaper (0.0f, 100.0f);
    const auto emphasised = renderWithShaper (100.0f, -100.0f);

    EXPECT_FALSE (isSilent (plain.live));
    // Sustain from -100 % to +100 % leaves the live output bit-identical.
    EXPECT_TRUE (sameSamples (plain.live, sustained.live));
    EXPECT_FALSE (isSilent (plain.offline));
    // Raising attack from 0 to 100 % changes the offline output.
    EXPECT_FALSE (sameSamples (plain.offline, emphasised.offline));
}

TEST (OfflineRenderer, SlotsWithoutSamplesAreSilent)
{
    TonquilProcessor processor;
    OfflineRenderer renderer;
    // With no sample in any slot, the output is silent.
    EXPECT_TRUE (isSilent (renderWith (renderer, processor, 4800)));

    // A short render with every slot muted leaves its voices running without feeding the filters; once the
    // processor's slots are empty those voices must not sound in the next render.
    installFourSlots (processor);

    for (int slot = 0; slot < 4; ++slot)
        set (processor, slotParameterId (slot, "mute"), 1.0f);

    // Every slot is muted, so this 300-sample render is silent even though its voices have
    // started.
    EXPECT_TRUE (isSilent (renderWith (renderer, processor, 300)));

    for (int slot = 0; slot < 4; ++slot)
    {
        // Clears each slot's sample and unmutes it, on the same renderer that still holds those
        // voices.
        processor.slotEngines[slot].clearSampleBuffer();
        set (processor, slotParameterId (slot, "mute"), 0.0f);
    }

    EXPECT_TRUE (isSilent (renderWith (renderer, processor, 4800)));
}

TEST (OfflineRenderer, EmptyLengthsAndBadRatesGiveClearedStereo)
{
    // expectedLength is the length the output should be resized to. It is 0 for a length of zero
    // or less, and the requested length for a bad rate.
    struct Case
    {
        int numSamples;
        double sampleRate;
        int expectedLength;
    };

    TonquilProcessor processor;
    installFourSlots (processor);

    // Zero, negative and NaN rates are all treated as bad rates, and a zero or negative length
    // gives an empty buffer.
    for (const auto& c : { Case { 0, rate, 0 },
                           Case { -5, rate, 0 },
                           Case { 480, 0.0, 480 },
                           Case { 480, -48000.0, 480 },
                           Case { 480, std::numeric_limits<double>::quiet_NaN(), 480 } })
    {
        SCOPED_TRACE (juce::String (c.numSamples) + " samples at " + juce::String (c.sampleRate));
        OfflineRenderer renderer;
        // The buffer starts with noise, so a silent stereo result shows that render resized and
        // cleared it rather than leaving it as it was.
        auto out = test::makeNoise (0.01, rate, 1);
        renderer.render (processor, out, c.sampleRate, c.numSamples);

        EXPECT_EQ (out.getNumChannels(), 2);
        EXPECT_EQ (out.getNumSamples(), c.expectedLength);
        EXPECT_TRUE (isSilent (out));
    }
}
