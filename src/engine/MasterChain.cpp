#include "MasterChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm::tonquil
{

void TransientShaper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    envelope.sampleRate = newSampleRate;
    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
}

void TransientShaper::trigger() noexcept
{
    envelope.trigger();
}

void TransientShaper::process (juce::AudioBuffer<float>& buffer, int numSamples, const TransientShaperParams& params) noexcept
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    const auto rate = (float) sampleRate;
    const auto attackCoef = std::exp (-1.0f / juce::jmax (rate * 0.002f, 1.0f));
    const auto releaseCoef = std::exp (-1.0f / juce::jmax (rate * 0.04f, 1.0f));

    const auto finiteOrZero = [] (float value) { return std::isfinite (value) ? value : 0.0f; };
    const auto attack = finiteOrZero (params.attackPercent) * 0.01f;
    const auto sustain = finiteOrZero (params.sustainPercent) * 0.01f;
    const auto decaySeconds = (float) (params.decayMs * 0.001); // in double: 10 ms lasts exactly 441 samples at 44100 Hz
    const bool shaperOn = std::abs (attack) > 0.0001f || std::abs (sustain) > 0.0001f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // The followers' coefficient choice without a branch: while the attack is the faster (the smaller
    // coefficient), the attack's candidate is the larger exactly when the level exceeds the follower.
    const bool attackIsFaster = attackCoef <= releaseCoef;
    const auto emphasis = 8.0f * attack;
    const auto softening = 4.0f * sustain;
    auto fast = fastEnvelope, slow = slowEnvelope;

    constexpr int chunk = 256;
    float gains[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto count = juce::jmin (chunk, numSamples - start);
        auto* const l = left + start;
        auto* const r = right != nullptr ? right + start : nullptr;
        envelope.nextGains (0.0f, decaySeconds, gains, count);

        if (! shaperOn)
        {
            // The shaper's gain is 1: the master envelope alone.
            juce::FloatVectorOperations::multiply (l, gains, count);

            if (r != nullptr)
                juce::FloatVectorOperations::multiply (r, gains, count);

            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto level = r != nullptr ? (std::abs (l[i]) + std::abs (r[i])) * 0.5f : std::abs (l[i]);
            const auto attacking = (fast - level) * attackCoef + level;
            const auto releasing = (fast - level) * releaseCoef + level;
            fast = attackIsFaster ? std::max (attacking, releasing) : std::min (attacking, releasing);
            slow = (slow - level) * releaseCoef + level;

            const auto difference = fast - slow;
            const auto target = 1.0f + emphasis * std::max (difference, 0.0f) + softening * std::max (-difference, 0.0f);
            const auto gain = gains[i] * std::min (std::max (target, 0.0f), 8.0f);
            l[i] *= gain;

            if (r != nullptr)
                r[i] *= gain;
        }
    }

    fastEnvelope = fast;
    slowEnvelope = slow;

    // The followers carry over from block to block: a non-finite input must not keep them poisoned.
    if (! std::isfinite (fastEnvelope) || ! std::isfinite (slowEnvelope))
        fastEnvelope = slowEnvelope = 0.0f;
}

void softClip (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
        return;

    // Close to 1 / tanh (1.5), so that full scale stays at about full scale.
    constexpr float makeUp = 1.1047893f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        fastTanhInPlace (samples, numSamples, 1.5f);
        juce::FloatVectorOperations::multiply (samples, makeUp, numSamples);
    }
}

//==============================================================================
void MasterLimiter::Compressor::prepare (double rate) noexcept
{
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
    update();
    reset();
}

void MasterLimiter::Compressor::update() noexcept
{
    // As juce::dsp::Compressor::update and BallisticsFilter::calculateLimitedCte compute them.
    const auto coefficient = [this] (float timeMs)
    {
        return timeMs < 1.0e-3f ? 0.0f : static_cast<float> (std::exp (expFactor / timeMs));
    };

    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / ratio;
    attackCoefficient = coefficient (attackMs);
    releaseCoefficient = coefficient (releaseMs);
}

void MasterLimiter::update()
{
    // As juce::dsp::Limiter::update.
    firstStage.thresholdDb = -10.0f;
    firstStage.ratio = 4.0f;
    firstStage.attackMs = 2.0f;
    firstStage.releaseMs = 200.0f;
    firstStage.update();

    secondStage.thresholdDb = appliedThresholdDb;
    secondStage.ratio = 1000.0f;
    secondStage.attackMs = 0.001f;
    secondStage.releaseMs = appliedReleaseMs;
    secondStage.update();

    const auto ratioInverse = 1.0f / 4.0f;
    auto gain = static_cast<float> (std::pow (10.0, 10.0 * (1.0 - ratioInverse) / 40.0));
    gain *= juce::Decibels::decibelsToGain (-appliedThresholdDb, -100.0f);
    outputVolume.setTargetValue (gain);
}

void MasterLimiter::prepare (double newSampleRate, int)
{
    // JUCE's prepare, then its setThreshold and setRelease: a threshold that differs from the one the limiter
    // had starts a short ramp of the output gain, which the owners' reset right after ends.
    sampleRate = newSampleRate;
    firstStage.prepare (sampleRate);
    secondStage.prepare (sampleRate);
    update();
    reset();

    appliedThresholdDb = thresholdDb;
    update();
    appliedReleaseMs = releaseMs;
    update();
}

void MasterLimiter::reset()
{
    firstStage.reset();
    secondStage.reset();
    outputVolume.reset (sampleRate, 0.001);
}

namespace
{
    /** a^-0.75 for 4 x Groups floats a in 1e-15 .. 1e15, as std::pow (a, -0.75f) gives it (up to the last
        bit in rare cases), with a few multiplications instead of a call: the first compressor's gain at
        JUCE's fixed ratio of 4 needs one for nearly every sample of a loud signal. y = a^-1/4 starts from a
        guess made of the float's bits (within 3 %), then Newton steps for y^-4 = a, each of which squares
        the relative error: two in float (to 2e-3, then 1e-5), two in double (4e-10, then the double's own
        rounding). Every step is taken for all the values before the next, so that independent operations
        lie side by side for the processor. */
    template <int Groups>
    void powMinusThreeQuarters (const FloatLanes* a, FloatLanes* result) noexcept
    {
        const auto newtonStep = [] (auto y, auto quarterA, auto fiveQuarters)
        {
            const auto y2 = y * y;
            return y * (fiveQuarters - quarterA * (y2 * y2));
        };

        constexpr auto groups = (size_t) Groups;

       #if TONQUIL_SSE2
        FloatLanes y[groups], quarterA[groups];

        for (size_t g = 0; g < groups; ++g)
        {
            y[g] = { _mm_castsi128_ps (_mm_sub_epi32 (_mm_set1_epi32 (0x4f585000), _mm_srli_epi32 (_mm_castps_si128 (a[g].v), 2))) };
            quarterA[g] = FloatLanes::all (0.25f) * a[g];
        }

        for (int i = 0; i < 2; ++i)
            for (size_t g = 0; g < groups; ++g)
                y[g] = newtonStep (y[g], quarterA[g], FloatLanes::all (1.25f));

        struct Doubles
        {
            __m128d v;
            Doubles operator+ (Doubles x) const noexcept { return { _mm_add_pd (v, x.v) }; }
            Doubles operator- (Doubles x) const noexcept { return { _mm_sub_pd (v, x.v) }; }
            Doubles operator* (Doubles x) const noexcept { return { _mm_mul_pd (v, x.v) }; }
        };

        constexpr auto halves = 2 * groups;
        Doubles x[halves], quarter[halves];

        for (size_t h = 0; h < halves; ++h)
        {
            const auto floats = h % 2 == 0 ? a[h / 2].v : _mm_movehl_ps (a[h / 2].v, a[h / 2].v);
            const auto guesses = h % 2 == 0 ? y[h / 2].v : _mm_movehl_ps (y[h / 2].v, y[h / 2].v);
            quarter[h] = { _mm_mul_pd (_mm_set1_pd (0.25), _mm_cvtps_pd (floats)) };
            x[h] = { _mm_cvtps_pd (guesses) };
        }

        for (int i = 0; i < 2; ++i)
            for (size_t h = 0; h < halves; ++h)
                x[h] = newtonStep (x[h], quarter[h], Doubles { _mm_set1_pd (1.25) });

        for (size_t g = 0; g < groups; ++g)
            result[g] = { _mm_movelh_ps (_mm_cvtpd_ps ((x[2 * g] * x[2 * g] * x[2 * g]).v),
                                         _mm_cvtpd_ps ((x[2 * g + 1] * x[2 * g + 1] * x[2 * g + 1]).v)) };
       #else
        for (size_t g = 0; g < groups; ++g)
        {
            float lanes[4];
            a[g].storeTo (lanes);

            for (auto& lane : lanes)
            {
                juce::uint32 bits;
                std::memcpy (&bits, &lane, sizeof (bits));
                bits = 0x4f585000u - (bits >> 2);
                float guess;
                std::memcpy (&guess, &bits, sizeof (guess));

                const auto quarter = 0.25f * lane;

                for (int i = 0; i < 2; ++i)
                    guess = newtonStep (guess, quarter, 1.25f);

                auto y = (double) guess;

                for (int i = 0; i < 2; ++i)
                    y = newtonStep (y, 0.25 * (double) lane, 1.25);

                lane = (float) (y * y * y);
            }

            result[g] = FloatLanes::of (lanes[0], lanes[1], lanes[2], lanes[3]);
        }
       #endif
    }

    /** A compressor's peak ballistics filter (juce::dsp::BallisticsFilter) for both channels (lanes 0 and
        1), its coefficients at hand in registers. */
    struct Ballistics
    {
        explicit Ballistics (const MasterLimiter::Compressor& stage) noexcept
            : attack (FloatLanes::all (stage.attackCoefficient)),
              release (FloatLanes::all (stage.releaseCoefficient)),
              attackIsFaster (stage.attackCoefficient <= stage.releaseCoefficient)
        {
        }

        /** The next envelope, with the arithmetic of BallisticsFilter::processSample. */
        FloatLanes follow (FloatLanes envelope, FloatLanes x) const noexcept
        {
            // JUCE takes the attack coefficient when the level exceeds the envelope. Of the two candidates,
            // that one is the larger while the attack is the faster (the smaller coefficient): a max, not a
            // branch, which a level that crosses the envelope all the time would mispredict.
            const auto level = x.abs();
            const auto difference = envelope - level;
            const auto attacking = level + attack * difference;
            const auto releasing = level + release * difference;
            return attackIsFaster ? FloatLanes::max (attacking, releasing) : FloatLanes::min (attacking, releasing);
        }

        FloatLanes attack, release;
        bool attackIsFaster;
    };

    /** The compressor's gain by the library's pow in the lanes whose envelope is not below the threshold, as
        juce::dsp::Compressor::processSample computes it. */
    FloatLanes libraryGains (const MasterLimiter::Compressor& stage, FloatLanes envelopes, FloatLanes gains) noexcept
    {
        float e[4], g[4];
        envelopes.storeTo (e);
        gains.storeTo (g);

        for (int l = 0; l < 4; ++l)
            if (! (e[l] < stage.threshold))
                g[l] = std::pow (e[l] * stage.thresholdInverse, stage.ratioInverse - 1.0f);

        return FloatLanes::of (g[0], g[1], g[2], g[3]);
    }
}

void MasterLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2); // the limiter keeps state for two channels

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Each channel through the first compressor and then the second, as JUCE does it, with the channels
    // side by side in two lanes, in runs of eight samples. The first compressor's envelope goes sample by
    // sample and its gains sixteen values at once (a gain needs no other sample); the second compressor,
    // whose gain all but never leaves 1, works on the run before, so that the two envelopes' chains of
    // dependent steps run side by side. A mono block leaves the second channel's states alone.
    const bool stereo = numChannels > 1;
    auto* const left = channels[0];
    auto* const right = stereo ? channels[1] : channels[0];
    auto firstEnvelope = FloatLanes::of (firstStage.envelope[0], stereo ? firstStage.envelope[1] : 0.0f, 0.0f, 0.0f);
    auto secondEnvelope = FloatLanes::of (secondStage.envelope[0], stereo ? secondStage.envelope[1] : 0.0f, 0.0f, 0.0f);

    // JUCE's limiter sets its first compressor to a ratio of 4: its gain is always a power of -0.75.
    jassert (firstStage.ratioInverse - 1.0f == -0.75f);

    const Ballistics firstBallistics (firstStage), secondBallistics (secondStage);
    const auto threshold = FloatLanes::all (firstStage.threshold);
    const auto thresholdInverse = FloatLanes::all (firstStage.thresholdInverse);
    const auto secondThreshold = FloatLanes::all (secondStage.threshold);
    const auto unusedLanes = FloatLanes::mask (false, false, true, true);
    constexpr float lowest = 1.0e-15f, highest = 1.0e15f;

    constexpr int run = 8, groups = 2 * run / 4;
    float compressed[2][2 * run + 2]; // left and right interleaved, for two runs
    const int numRuns = (numSamples + run - 1) / run;

    // Run r - 1 through the second compressor, then run r through the first.
    for (int r = 0; r <= numRuns; ++r)
    {
        if (r > 0)
        {
            const auto start = (r - 1) * run;
            const auto count = juce::jmin (run, numSamples - start);
            const auto* values = compressed[(r - 1) & 1];

            for (int i = 0; i < count; ++i)
            {
                auto x = FloatLanes::of (values[2 * i], values[2 * i + 1], 0.0f, 0.0f);
                secondEnvelope = secondBallistics.follow (secondEnvelope, x);
                const auto below = FloatLanes::lessThan (secondEnvelope, secondThreshold);

                // Reached only by peaks: the branch all but always goes the same way.
                if (! FloatLanes::select (below, below, unusedLanes).allSet())
                    x = FloatLanes::select (below, x, libraryGains (secondStage, secondEnvelope, x) * x);

                float out[4];
                x.storeTo (out);
                right[start + i] = out[1];
                left[start + i] = out[0];
            }
        }

        if (r < numRuns)
        {
            const auto start = r * run;
            const auto count = juce::jmin (run, numSamples - start);
            auto* values = compressed[r & 1];
            float envelopes[2 * run + 2];

            for (int i = 0; i < count; ++i)
            {
                const auto x = FloatLanes::of (left[start + i], right[start + i], 0.0f, 0.0f);
                firstEnvelope = firstBallistics.follow (firstEnvelope, x);
                x.storeTo (values + 2 * i);
                firstEnvelope.storeTo (envelopes + 2 * i);
            }

            for (int i = 2 * count; i < 2 * run; ++i)
                values[i] = envelopes[i] = 0.0f;

            FloatLanes x[groups], e[groups], below[groups], ratios[groups], clamped[groups], gains[groups];

            for (int g = 0; g < groups; ++g)
            {
                const auto* v = values + 4 * g;
                const auto* en = envelopes + 4 * g;
                x[g] = FloatLanes::of (v[0], v[1], v[2], v[3]);
                e[g] = FloatLanes::of (en[0], en[1], en[2], en[3]);
                below[g] = FloatLanes::lessThan (e[g], threshold);
                ratios[g] = e[g] * thresholdInverse;
                clamped[g] = FloatLanes::min (FloatLanes::max (ratios[g], FloatLanes::all (lowest)), FloatLanes::all (highest));
            }

            // Computed whether needed or not, so that a level around the threshold costs no mispredicted
            // branches.
            powMinusThreeQuarters<groups> (clamped, gains);

            for (int g = 0; g < groups; ++g)
            {
                // A ratio outside the fast range (beyond any real level) takes the library's pow.
                const auto inRange = FloatLanes::select (FloatLanes::lessThan (ratios[g], FloatLanes::all (lowest)), FloatLanes::all (0.0f),
                                                         FloatLanes::lessThan (ratios[g], FloatLanes::all (highest)));

                if (! FloatLanes::select (below[g], below[g], inRange).allSet())
                    gains[g] = libraryGains (firstStage, e[g], gains[g]);

                FloatLanes::select (below[g], x[g], gains[g] * x[g]).storeTo (values + 4 * g);
            }
        }
    }

    float states[4];
    firstEnvelope.storeTo (states);
    firstStage.envelope[0] = states[0];
    firstStage.envelope[1] = stereo ? states[1] : firstStage.envelope[1];
    secondEnvelope.storeTo (states);
    secondStage.envelope[0] = states[0];
    secondStage.envelope[1] = stereo ? states[1] : secondStage.envelope[1];

    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
    block.multiplyBy (outputVolume);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clip (channels[c], channels[c], -1.0f, 1.0f, numSamples);
}

} // namespace qm::tonquil
