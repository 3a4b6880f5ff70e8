// The engine's inner loops against plain reference implementations built from JUCE's own processors and
// the textbook formulas: the band split against cascades of juce::dsp::StateVariableTPTFilter, the slot
// effects against JUCE's band-pass and a per-sample drive and crush, the limiter against juce::dsp::Limiter.
// The fast paths must agree sample by sample to within a few float roundings, over random settings, block
// sizes, channel counts and levels down to where JUCE snaps filter states to zero.

#include "engine/BandFilterBank.h"
#include "engine/MasterChain.h"
#include "engine/SlotEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qm::tonquil;

namespace
{
/** A few float roundings of the reference value, with a floor for values that are (nearly) zero. */
::testing::AssertionResult closeTo (float actual, float expected, float relative = 1.0e-6f)
{
    // The allowed error is relative to the expected value plus a floor of 1e-30. For 0.5 at the
    // default 1e-6 that is 5e-7, while an expected zero must come back within 1e-30. Two NaNs
    // count as a match.
    const auto allowed = relative * std::abs (expected) + 1.0e-30f;

    if (std::abs (actual - expected) <= allowed || (std::isnan (actual) && std::isnan (expected)))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual << " instead of " << expected;
}

/** Noise at a random level (loud, ordinary or tiny), or silence. */
void fillRandomly (juce::AudioBuffer<float>& buffer, int numSamples, juce::Random& random)
{
    // One level per call, picked from silence, 1e-7 and 3e-4 up to 4, well above full scale.
    static constexpr float levels[] { 0.0f, 1.0e-7f, 3.0e-4f, 0.3f, 1.0f, 4.0f };
    const auto level = levels[random.nextInt ((int) std::size (levels))];

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

//==============================================================================
/** The band split exactly as the bank's contract reads, on JUCE's filters. */
struct ReferenceBank
{
    // Filters are indexed by slot, cascade and stage. Cascade 0 is the low band's low-pass; 1 and
    // 2 are the middle band's high-pass and low-pass; 3 is the high band's high-pass.
    explicit ReferenceBank (double sampleRate)
    {
        using Type = juce::dsp::StateVariableTPTFilterType;
        const Type modes[4] { Type::lowpass, Type::highpass, Type::lowpass, Type::highpass };
        // The cutoff ceiling is 20000 Hz or 0.45 x the rate, whichever is lower: 9922.5 Hz at
        // 22050 Hz.
        maxCutoffHz = juce::jmin (20000.0f, (float) (sampleRate * 0.45));

        for (auto& slot : filters)
        {
            for (int cascade = 0; cascade < 4; ++cascade)
            {
                for (auto& filter : slot[cascade])
                {
                    filter.prepare ({ sampleRate, 512, 2 });
                    filter.setType (modes[cascade]);
                    // Whatever cutoff a freshly prepared filter holds is pulled down to the
                    // ceiling, so none starts above it.
                    filter.setCutoffFrequency (juce::jmin (filter.getCutoffFrequency(), maxCutoffHz));
                    filter.reset();
                }
            }
        }
    }

    void setCutoff (int slot, int cascade, float hz)
    {
        // A NaN leaves the cutoff where it was.
        if (std::isnan (hz))
            return;

        for (auto& filter : filters[slot][cascade])
            filter.setCutoffFrequency (juce::jlimit (juce::jmin (20.0f, maxCutoffHz), maxCutoffHz, hz));
    }

    void run (int slot, int cascade, juce::dsp::AudioBlock<float>& block, int stages)
    {
        // Only the first stages run. The rest keep their state untouched until a steeper slope
        // uses them again.
        for (int stage = 0; stage < stages; ++stage)
            filters[slot][cascade][stage].process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    void processSlot (int slot, int band, juce::AudioBuffer<float>& buffer, int numSamples, float lowHz, float highHz, int slope)
    {
        // An out-of-range slot or band leaves the buffer as it came.
        if (! juce::isPositiveAndBelow (slot, 4) || ! juce::isPositiveAndBelow (band, 3))
            return;

        // Slope 0 runs one stage, 2 runs four, and every other value runs two, so 5 and -1 act
        // like 1.
        const auto stages = slope == 0 ? 1 : (slope == 2 ? 4 : 2);
        const auto low = juce::jmin (lowHz, highHz), high = juce::jmax (lowHz, highHz);
        // The block covers at most two channels, so a third channel is never filtered.
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) juce::jmin (2, buffer.getNumChannels()),
                                            (size_t) numSamples);

        if (band == 0)
        {
            setCutoff (slot, 0, low);
            run (slot, 0, block, stages);
        }
        else if (band == 1)
        {
            // The middle band is a high-pass at the lower crossover, followed by a low-pass at the
            // higher one.
            setCutoff (slot, 1, low);
            setCutoff (slot, 2, high);
            run (slot, 1, block, stages);
            run (slot, 2, block, stages);
        }
        else
        {
            setCutoff (slot, 3, high);
            run (slot, 3, block, stages);
        }
    }

    // 4 slots x 4 cascades x 4 stages, each filter with state of its own.
    juce::dsp::StateVariableTPTFilter<float> filters[4][4][4];
    float maxCutoffHz = 20000.0f;
};

/** A reference slot fade, band-pass, drive and crush, one sample at a time. */
struct ReferenceSlotFx
{
    ReferenceSlotFx (double sampleRate, bool withBandpass) : hasBandpass (withBandpass)
    {
        envelope.sampleRate = sampleRate;
        bandpass.prepare ({ sampleRate, 512, 2 });
        bandpass.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        bandpass.reset();
        upperHz = juce::jmin (20000.0f, (float) (sampleRate * 0.45));
    }

    void process (juce::AudioBuffer<float>& buffer, int numSamples, const SlotFxParams& params)
    {
        const auto numChannels = juce::jmin (2, buffer.getNumChannels());

        for (int i = 0; i < numSamples; ++i)
        {
            // One envelope gain per sample, shared by every channel and applied before any
            // filtering.
            const auto gain = envelope.nextGain (params.attackMs, params.decaySeconds);

            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, i, buffer.getSample (c, i) * gain);
        }

        if (hasBandpass)
        {
            // The width is held to 0.1 to 4 octaves, and the edge ratio r = 2^width gives Q = sqrt
            // (r) / (r - 1). One octave gives r = 2 and Q about 1.41. Four octaves give r = 16 and
            // Q about 0.27. A tenth of an octave gives Q about 14.4, inside the 0.1 to 20 clamp.
            const auto ratio = std::exp2 (juce::jlimit (0.1f, 4.0f, params.bandpassWidthOctaves));
            bandpass.setResonance (juce::jlimit (0.1f, 20.0f, std::sqrt (ratio) / juce::jmax (ratio - 1.0f, 0.001f)));
            bandpass.setCutoffFrequency (juce::jlimit (juce::jmin (20.0f, upperHz), upperHz, params.bandpassHz));
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
            bandpass.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        const bool driveOn = params.drive > 0.0001f;
        const bool crushOn = params.crushEnabled && params.crush > 0.0001f;
        // Drive 0 gives k = 1 and full drive gives 25. Dividing by fastTanh (k) maps an input of 1
        // back onto exactly 1.
        const auto k = 24.0f * params.drive + 1.0f;
        // Crush 0 gives 2^16 = 65536 steps per unit; full crush gives 2^3 = 8.
        const auto levels = std::exp2 (16.0f - 13.0f * params.crush);
        // The hold runs from 1 sample at crush 0 to 24 at full crush, and is fractional in
        // between: 12.5 at crush 0.5.
        const auto holdLength = 23.0f * params.crush + 1.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            // The first sample of every block always samples afresh, whatever the counter says.
            bool refresh = i == 0;

            if (crushOn)
            {
                // The counter carries over between blocks and keeps its remainder after each
                // refresh, so a 12.5-sample hold refreshes every 12 or 13 samples.
                holdCounter += 1.0f;

                if (holdCounter >= holdLength)
                {
                    holdCounter -= holdLength;
                    refresh = true;
                }
            }

            for (int c = 0; c < numChannels; ++c)
            {
                auto x = buffer.getSample (c, i);

                // Uses the engine's own fastTanh, so the comparison checks the loop around the
                // curve rather than the curve itself.
                if (driveOn)
                    x = fastTanh (k * x) / fastTanh (k);

                if (crushOn)
                {
                    // Rounds to the nearest step of 1 / levels: with 8 levels, 0.3 becomes 0.25.
                    if (refresh)
                        held[c] = std::round (x * levels) / levels;

                    x = held[c];
                }

                buffer.setSample (c, i, x);
            }
        }
    }

    bool hasBandpass;
    AttackDecayEnvelope envelope;
    juce::dsp::StateVariableTPTFilter<float> bandpass;
    float upperHz;
    float held[2] {};
    float holdCounter = 0.0f;
};
/** A voice as its contract reads: a power of two for every output sample, linear interpolation. */
struct ReferenceVoice
{
    // Rewinds to the start of the sample and arms the delay. Only a pointer to the sample is kept,
    // so it must outlive the voice.
    void start (const juce::AudioBuffer<float>& sample, double note, float velocity, int delay)
    {
        source = &sample;
        position = 0.0;
        counter = 0;
        delaySamples = delay;
        noteOffset = note;
        velocityGain = velocity;
        playing = true;
    }

    void render (juce::AudioBuffer<float>& target, int numSamples, float gain, const VoicePitchParams& pitch)
    {
        // Half the bend time in samples: 200 ms at 48000 Hz gives 4800.
        const auto halfWindow = pitch.bendTimeMs * 0.001 * sampleRate * 0.5;
        const auto* left = source->getReadPointer (0);
        // A mono source feeds both outputs from channel 0.
        const auto* right = source->getReadPointer (source->getNumChannels() > 1 ? 1 : 0);

        for (int i = 0; i < numSamples && playing; ++i)
        {
            if (delaySamples > 0)
            {
                // Delay samples move on through the output but add nothing to it.
                --delaySamples;
                continue;
            }

            const auto index = (int) position;

            // Stops once the next sample would lie past the end, so interpolation never reads
            // beyond the buffer.
            if (index >= source->getNumSamples() - 1)
            {
                playing = false;
                break;
            }

            const auto m = (double) counter;
            double bend = 0.0;

            // The bend starts at bendUpSemitones and falls linearly to 0 over the first
            // half-window. It goes on to minus bendDownSemitones over the second half-window, then
            // holds there. With 14 up and a half-window of 4800, sample 2400 bends up 7 semitones.
            if (halfWindow > 0.0)
                bend = m < halfWindow ? pitch.bendUpSemitones * (1.0 - m / halfWindow)
                                      : (m < 2.0 * halfWindow ? -pitch.bendDownSemitones * (m - halfWindow) / halfWindow
                                                              : -pitch.bendDownSemitones);

            // Each output sample gets its own power of two. A total of +12 semitones steps 2
            // source samples; -12 steps half a sample.
            const auto step = std::pow (2.0, (noteOffset + pitch.tuneSemitones + bend) / 12.0);
            const auto frac = (float) (position - index);
            // Adds into the target, scaled by the block gain times the velocity.
            target.addSample (0, i, (left[index] + (left[index + 1] - left[index]) * frac) * (gain * velocityGain));
            target.addSample (1, i, (right[index] + (right[index + 1] - right[index]) * frac) * (gain * velocityGain));
            position += step;
            // The counter counts played samples only, so the bend window starts after the delay.
            ++counter;
        }
    }

    const juce::AudioBuffer<float>* source = nullptr;
    double sampleRate = 48000.0, position = 0.0, noteOffset = 0.0;
    juce::int64 counter = 0;
    int delaySamples = 0;
    float velocityGain = 1.0f;
    bool playing = false;
};
} // namespace

//==============================================================================
TEST (EngineReference, VoiceMatchesAPowerOfTwoPerSample)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int channels;
        double note;
        VoicePitchParams pitch;
        int delay;
    };

    const Case cases[] {
        { "no bend", 48000.0, 2, 0.0, { 0.0, 12.0, 0.0, 0.0 }, 0 },
        { "bend up and down", 48000.0, 2, -5.0, { 1.5, 14.0, 4.0, 200.0 }, 0 },
        { "long bend, mono, delayed", 96000.0, 1, 7.0, { -3.25, 24.0, 24.0, 500.0 }, 1234 },
        { "short bend, low rate", 22050.0, 2, 12.0, { 0.0, 13.0, 2.0, 0.1 }, 3 },
        { "only down", 44100.0, 2, -24.0, { 0.0, 0.0, 11.0, 333.3 }, 0 },
    };

    juce::Random random (9);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 1.5 seconds of source at each case's rate.
        juce::AudioBuffer<float> sample (c.channels, (int) (1.5 * c.sampleRate));
        fillRandomly (sample, sample.getNumSamples(), random);

        // Mostly a slow sine per channel, with a little of the random noise mixed in.
        for (int k = 0; k < sample.getNumSamples(); ++k)
            for (int ch = 0; ch < c.channels; ++ch)
                sample.setSample (ch, k, 0.7f * std::sin (0.01f * (float) k * (float) (ch + 1)) + 0.1f * sample.getSample (ch, k) / 4.0f);

        SampleBuffer::Ptr buffer = new SampleBuffer();
        buffer->audio = sample;
        buffer->sampleRate = c.sampleRate;

        SampleVoice voice;
        voice.sampleRate = c.sampleRate;
        voice.buffer = buffer;
        voice.noteOffsetSemitones = c.note;
        voice.velocityGain = 0.8f;
        voice.delaySamples = c.delay;
        // The voice is set up field by field, matching what the reference's start sets.
        voice.playing = true;

        ReferenceVoice reference;
        reference.sampleRate = c.sampleRate;
        reference.start (sample, c.note, 0.8f, c.delay);

        // Runs until both have stopped. The 10000-block cap ends a run in which one of them never
        // stops.
        for (int block = 0; voice.playing || reference.playing; ++block)
        {
            ASSERT_LT (block, 10000);
            // Block sizes from 1 to 699 samples.
            const int numSamples = random.nextInt ({ 1, 700 });
            const float gain = block % 7 == 3 ? 0.0f : 0.9f; // at gain 0 the voice only moves on
            juce::AudioBuffer<float> fast (2, numSamples), expected (2, numSamples);
            fast.clear();
            expected.clear();

            voice.render (fast, numSamples, gain, c.pitch);
            reference.render (expected, numSamples, gain, c.pitch);
            // Both must stop in the same block.
            ASSERT_EQ (voice.playing, reference.playing) << "block " << block;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_NEAR (fast.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f)
                        << "block " << block << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST (EngineReference, BandSplitMatchesCascadesOfJuceFilters)
{
    juce::Random random (20240611);

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // One bank takes a slot at a time, the other all four at once.
        BandFilterBank single, together;

        for (auto* bank : { &single, &together })
        {
            bank->prepare (rate);
            bank->reset();
        }

        ReferenceBank reference (rate);

        // Crossovers below 20 Hz, above every ceiling, and equal pairs all turn up.
        static constexpr float crossovers[] { 10.0f, 40.0f, 250.0f, 500.0f, 1000.0f, 4000.0f, 9000.0f, 11999.0f, 12000.0f, 30000.0f };
        // Slope 2 is drawn three times as often as the others; 5 and -1 lie outside the range.
        static constexpr int slopes[] { 0, 1, 2, 2, 2, 5, -1 };
        int bands[4] { 0, 1, 2, 3 };
        float low = 500.0f, high = 4000.0f;
        int slope = 2;

        for (int block = 0; block < 300; ++block)
        {
            // Settings change now and then, as a host's automation or the band shuffle would change them.
            if (random.nextInt (8) == 0)
            {
                // Bands 0 to 4, now and then one lower. Slots therefore also see bands 3, 4 and
                // -1, which must leave their audio untouched.
                for (auto& band : bands)
                    band = random.nextInt (5) - (random.nextInt (10) == 0 ? 1 : 0);

                low = crossovers[random.nextInt ((int) std::size (crossovers))];
                high = crossovers[random.nextInt ((int) std::size (crossovers))];
                slope = slopes[random.nextInt ((int) std::size (slopes))];
            }

            const int numSamples = random.nextInt ({ 1, 700 });
            // Mostly stereo: mono one time in ten, and three channels about one time in eleven.
            const int channels = random.nextInt (10) == 0 ? 1 : (random.nextInt (10) == 0 ? 3 : 2);

            juce::AudioBuffer<float> bySlot[4], allAtOnce[4], expected[4];
            juce::AudioBuffer<float>* allPointers[4];

            for (int slot = 0; slot < 4; ++slot)
            {
                bySlot[slot].setSize (channels, numSamples);
                fillRandomly (bySlot[slot], numSamples, random);

                // A long silence now and then, through which the filters ring down to states of exactly
                // zero, one cascade before the other.
                if (block % 150 > 90)
                    bySlot[slot].clear();

                // Three identical inputs: one for the bank run slot by slot, one for the bank run
                // all at once, and one for the reference.
                allAtOnce[slot] = expected[slot] = bySlot[slot];
                allPointers[slot] = &allAtOnce[slot];

                single.processSlot (slot, bands[slot], bySlot[slot], numSamples, low, high, slope);
                reference.processSlot (slot, bands[slot], expected[slot], numSamples, low, high, slope);
            }

            // processSlots takes all four bands and buffers in one call, against the per-slot
            // calls above.
            together.processSlots (bands, allPointers, numSamples, low, high, slope);

            // Both fast paths must match the reference at the default 1e-6 relative tolerance.
            for (int slot = 0; slot < 4; ++slot)
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        for (auto* fast : { &bySlot[slot], &allAtOnce[slot] })
                            ASSERT_TRUE (closeTo (fast->getSample (c, i), expected[slot].getSample (c, i)))
                                << (fast == &bySlot[slot] ? "one slot" : "all slots") << ", block " << block << ", slot " << slot
                                << ", band " << bands[slot] << ", slope " << slope << ", crossovers " << low << "/" << high
                                << ", channel " << c << ", sample " << i;
        }
    }
}

TEST (EngineReference, SlotEffectsMatchJucesBandPassAndAPerSampleDriveAndCrush)
{
    juce::Random random (77);

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        for (const bool withBandpass : { true, false })
        {
            SCOPED_TRACE (juce::String (rate) + (withBandpass ? " Hz, band-pass" : " Hz, no band-pass"));
            SlotFx fx;
            fx.prepare (rate, withBandpass ? 3 : 0);
            ReferenceSlotFx reference (rate, withBandpass);

            SlotFxParams params;

            for (int block = 0; block < 200; ++block)
            {
                // Both envelopes are retriggered together every 40 blocks.
                if (block % 40 == 0)
                {
                    fx.envelope.trigger();
                    reference.envelope.trigger();
                }

                // New settings arrive one block in five on average.
                if (random.nextInt (5) == 0)
                {
                    // 5 Hz and 25000 Hz lie outside the cutoff clamp, and widths 0 and 6 lie
                    // outside the 0.1 to 4 octave clamp.
                    static constexpr float frequencies[] { 5.0f, 20.0f, 150.0f, 1000.0f, 2000.0f, 9000.0f, 20000.0f, 25000.0f };
                    static constexpr float widths[] { 0.0f, 0.1f, 0.5f, 1.0f, 2.5f, 4.0f, 6.0f };
                    params.attackMs = random.nextFloat() * 20.0f;
                    params.decaySeconds = 0.01f + random.nextFloat() * 0.3f;
                    // Drive and crush are each zero a third of the time, and crush is switched off
                    // one time in four, so the off paths run too.
                    params.drive = random.nextInt (3) == 0 ? 0.0f : random.nextFloat();
                    params.crush = random.nextInt (3) == 0 ? 0.0f : random.nextFloat();
                    params.crushEnabled = random.nextInt (4) != 0;
                    params.bandpassHz = frequencies[random.nextInt ((int) std::size (frequencies))];
                    params.bandpassWidthOctaves = widths[random.nextInt ((int) std::size (widths))];
                }

                const int numSamples = random.nextInt ({ 1, 600 });
                const int channels = random.nextInt (8) == 0 ? 1 : 2;
                juce::AudioBuffer<float> fast (channels, numSamples);
                fillRandomly (fast, numSamples, random);
                // The copy is taken before processing, so both sides start from the same input.
                juce::AudioBuffer<float> expected (fast);

                fx.process (fast, numSamples, params);
                reference.process (expected, numSamples, params);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_TRUE (closeTo (fast.getSample (c, i), expected.getSample (c, i)))
                            << "block " << block << ", channel " << c << ", sample " << i << ", drive " << params.drive
                            << ", crush " << params.crush << ", band-pass " << params.bandpassHz << " Hz / "
                            << params.bandpassWidthOctaves << " oct";
            }
        }
    }
}

TEST (EngineReference, TransientShaperMatchesItsPerSampleFormula)
{
    juce::Random random (31);

    for (const double rate : { 22050.0, 48000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
            TransientShaper shaper;
            shaper.prepare (rate);

            // The reference: the master envelope one sample at a time and the followers as first written.
            AttackDecayEnvelope master;
            master.sampleRate = rate;
            float fast = 0.0f, slow = 0.0f;
            // Follower coefficients for a 2 ms attack and a 40 ms release. At 48000 Hz the attack
            // spans 96 samples, giving a coefficient of about 0.9896. The jmax keeps each time
            // constant at least one sample long.
            const auto attackCoef = std::exp (-1.0f / juce::jmax ((float) rate * 0.002f, 1.0f));
            const auto releaseCoef = std::exp (-1.0f / juce::jmax ((float) rate * 0.04f, 1.0f));

            for (int block = 0; block < 200; ++block)
            {
                // Both envelopes retrigger on blocks 1, 31, 61 and so on.
                if (block % 30 == 1)
                {
                    shaper.trigger();
                    master.trigger();
                }

                // Random settings, with the second value zeroed every fifth block and the third
                // every seventh, so both are zero on every 35th block.
                const TransientShaperParams params { 10.0f + 290.0f * random.nextFloat(), block % 5 == 0 ? 0.0f : 100.0f * random.nextFloat(),
                                                     block % 7 == 0 ? 0.0f : 200.0f * random.nextFloat() - 100.0f };
                const int numSamples = random.nextInt ({ 1, 700 });
                juce::AudioBuffer<float> fastPath (channels, numSamples);
                fillRandomly (fastPath, numSamples, random);
                juce::AudioBuffer<float> expected (fastPath);

                shaper.process (fastPath, numSamples, params);

                const auto a = params.attackPercent * 0.01f, s = params.sustainPercent * 0.01f;
                // With both percentages near zero, only the envelope gain applies.
                const bool on = std::abs (a) > 0.0001f || std::abs (s) > 0.0001f;

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto m = master.nextGain (0.0f, (float) (params.decayMs * 0.001));
                    auto o = 1.0f;

                    if (on)
                    {
                        // The detector input is the mean of the first two channels' magnitudes, or
                        // the lone channel's magnitude.
                        const auto u = channels > 1 ? (std::abs (expected.getSample (0, i)) + std::abs (expected.getSample (1, i))) * 0.5f
                                                    : std::abs (expected.getSample (0, i));
                        // The fast follower rises with the attack coefficient and falls with the
                        // release one; the slow follower uses release both ways.
                        fast = (fast - u) * (u > fast ? attackCoef : releaseCoef) + u;
                        slow = (slow - u) * releaseCoef + u;
                        const auto d = fast - slow;
                        // Fast above slow (an onset) boosts by 8a per unit of difference, and slow
                        // above fast (the tail) by 4s. The result is clamped to 0 to 8. With a = 1
                        // and d = 0.1, t = 1.8.
                        const auto t = 1.0f + 8.0f * a * juce::jmax (d, 0.0f) + 4.0f * s * juce::jmax (-d, 0.0f);
                        o = t < 0.0f ? 0.0f : juce::jmin (t, 8.0f);
                    }

                    // The envelope and shaper gains multiply on every channel.
                    for (int c = 0; c < channels; ++c)
                        expected.setSample (c, i, expected.getSample (c, i) * (m * o));
                }

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_TRUE (closeTo (fastPath.getSample (c, i), expected.getSample (c, i)))
                            << "block " << block << ", channel " << c << ", sample " << i;
            }
        }
    }
}

TEST (EngineReference, MasterLimiterMatchesJucesLimiter)
{
    juce::Random random (5);

    struct Case
    {
        double rate;
        int channels;
        bool resetAfterPrepare; // without it, the output gain ramps to the new threshold's at first
    };

    for (const auto& setup : { Case { 22050.0, 1, true }, Case { 22050.0, 2, true }, Case { 48000.0, 1, true },
                               Case { 48000.0, 2, true }, Case { 96000.0, 2, true }, Case { 48000.0, 2, false } })
    {
        SCOPED_TRACE (juce::String (setup.rate) + " Hz, " + juce::String (setup.channels) + " channels"
                      + (setup.resetAfterPrepare ? "" : ", no reset"));
        constexpr int blockSize = 512;
        MasterLimiter limiter;
        limiter.prepare (setup.rate, blockSize);

        juce::dsp::Limiter<float> reference;
        reference.prepare ({ setup.rate, (juce::uint32) blockSize, 2 });
        // The reference gets a -0.5 dB threshold and a 50 ms release, which MasterLimiter has to
        // match.
        reference.setThreshold (-0.5f);
        reference.setRelease (50.0f);

        if (setup.resetAfterPrepare)
        {
            limiter.reset();
            reference.reset();
        }

        for (int block = 0; block < 300; ++block)
        {
            // Block sizes from 1 to 512 samples.
            const int numSamples = random.nextInt ({ 1, blockSize + 1 });
            juce::AudioBuffer<float> fast (setup.channels, numSamples);
            fillRandomly (fast, numSamples, random);
            juce::AudioBuffer<float> expected (fast);

            limiter.process (fast.getArrayOfWritePointers(), setup.channels, numSamples);
            // The reference was prepared for two channels, but the block carries only the case's
            // channel count.
            juce::dsp::AudioBlock<float> referenceBlock (expected);
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));

            // A slightly wider tolerance than the default: 2e-6 relative.
            for (int c = 0; c < setup.channels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_TRUE (closeTo (fast.getSample (c, i), expected.getSample (c, i), 2.0e-6f))
                        << "block " << block << ", channel " << c << ", sample " << i;
        }
    }
}
