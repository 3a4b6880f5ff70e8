#include "SlotEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace qm::tonquil
{

namespace
{
    // Anything the voice produces is kept finite and within this magnitude (80 dB above full scale), so a
    // NaN, an infinity or an absurd value in a decoded sample never reaches the filters, whose state would
    // otherwise keep it for good. Real audio never comes near this bound.
    constexpr float maxVoiceMagnitude = 1.0e4f;

    inline float keepFinite (float value) noexcept
    {
        if (std::abs (value) <= maxVoiceMagnitude)
            return value;

        return std::isnan (value) ? 0.0f : std::copysign (maxVoiceMagnitude, value);
    }

    /** The parameter's value, or the fallback when it is unbound or not a number a host should send. */
    inline float readParameter (const std::atomic<float>* parameter, float fallback) noexcept
    {
        if (parameter == nullptr)
            return fallback;

        const auto value = parameter->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : fallback;
    }

    bool isSilent (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                if (channels[c][i] != 0.0f)
                    return false;

        return true;
    }

    // The same rule as the processor's parameter layout ("slot" + index + "_" + suffix); the engine keeps
    // no dependency on the processor, and a test binds an engine to the real layout.
    juce::String slotParameterName (int slot, const char* suffix)
    {
        return "slot" + juce::String (slot) + "_" + suffix;
    }
}

//==============================================================================
#if TONQUIL_SSE2
namespace
{
    struct Doubles
    {
        __m128d v;

        static Doubles all (double x) noexcept                { return { _mm_set1_pd (x) }; }
        Doubles operator+ (Doubles x) const noexcept          { return { _mm_add_pd (v, x.v) }; }
        Doubles operator- (Doubles x) const noexcept          { return { _mm_sub_pd (v, x.v) }; }
        Doubles operator* (Doubles x) const noexcept          { return { _mm_mul_pd (v, x.v) }; }
        Doubles operator/ (Doubles x) const noexcept          { return { _mm_div_pd (v, x.v) }; }
    };

    /** fastTanh of 2 x Pairs values (scaled first), in place. tanh (x) = expm1 (2x) / (expm1 (2x) + 2), in
        double: 2x = k ln 2 + r with |r| <= ln 2 / 2, expm1 (r) by its series to r^11 (relative error below
        2e-14), then expm1 (2x) = 2^k expm1 (r) + (2^k - 1), both terms exact but for one rounding. Far more
        exact than the float result needs, so that this agrees with fastTanh's exp-based result but where
        that itself is within a hair of a rounding edge. Every step is taken for all the pairs before the
        next: independent operations side by side keep the processor's arithmetic units busy, where one
        value's long chain of dependent steps would leave them waiting. */
    template <int Pairs>
    void tanhOfPairs (float* values, __m128 scale) noexcept
    {
        constexpr auto n = (size_t) Pairs;
        constexpr auto quads = n / 2;
        const auto c = [] (double factorial) { return Doubles::all (1.0 / factorial); };
        const auto roundingShift = Doubles::all (6755399441055744.0 + 1023.0); // 1.5 x 2^52, and the exponent bias

        __m128 x[quads];
        Doubles t[n], kd[n], r[n], r2[n], power[n], y[n];

        for (size_t q = 0; q < quads; ++q)
            x[q] = _mm_mul_ps (_mm_loadu_ps (values + 4 * q), scale);

        for (size_t p = 0; p < n; ++p)
        {
            const Doubles xd { _mm_cvtps_pd (p % 2 == 0 ? x[p / 2] : _mm_movehl_ps (x[p / 2], x[p / 2])) };
            t[p] = xd + xd;
        }

        // k = round (2x / ln 2): added to 1.5 x 2^52 the double rounds to a whole number, whose low bits
        // (with the bias) shifted into the exponent field make 2^k.
        for (size_t p = 0; p < n; ++p)
        {
            const auto shifted = t[p] * Doubles::all (1.4426950408889634) + roundingShift;
            kd[p] = shifted - roundingShift;
            power[p] = Doubles { _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (shifted.v), 52)) };
        }

        for (size_t p = 0; p < n; ++p)
            r[p] = (t[p] - kd[p] * Doubles::all (6.93147180369123816490e-01)) - kd[p] * Doubles::all (1.90821492927058770002e-10);

        for (size_t p = 0; p < n; ++p)
            r2[p] = r[p] * r[p];

        // expm1 (r) = r (1 + r/2 + r^2/6 + ... + r^10/11!), by Estrin's scheme.
        for (size_t p = 0; p < n; ++p)
        {
            const auto p03 = (c (1.0) + r[p] * c (2.0)) + r2[p] * (c (6.0) + r[p] * c (24.0));
            const auto p47 = (c (120.0) + r[p] * c (720.0)) + r2[p] * (c (5040.0) + r[p] * c (40320.0));
            const auto p8x = (c (362880.0) + r[p] * c (3628800.0)) + r2[p] * c (39916800.0);
            const auto r4 = r2[p] * r2[p];
            y[p] = r[p] * ((p03 + r4 * p47) + (r4 * r4) * p8x);
        }

        for (size_t p = 0; p < n; ++p)
        {
            const auto em = power[p] * y[p] + (power[p] - Doubles::all (1.0));
            y[p] = em / (em + Doubles::all (2.0));
        }

        const auto signBit = _mm_set1_ps (-0.0f);

        for (size_t q = 0; q < quads; ++q)
        {
            const FloatLanes tanh { _mm_movelh_ps (_mm_cvtpd_ps (y[2 * q].v), _mm_cvtpd_ps (y[2 * q + 1].v)) };

            // fastTanh's own ends: +-1 from 9.1 on, x itself below 2.44e-4.
            const auto magnitude = _mm_andnot_ps (signBit, x[q]);
            const FloatLanes saturated { _mm_cmpgt_ps (magnitude, _mm_set1_ps (9.1f)) };
            const FloatLanes tiny { _mm_cmplt_ps (magnitude, _mm_set1_ps (2.44e-4f)) };
            const FloatLanes one { _mm_or_ps (_mm_and_ps (signBit, x[q]), _mm_set1_ps (1.0f)) };
            _mm_storeu_ps (values + 4 * q, FloatLanes::select (saturated, one, FloatLanes::select (tiny, FloatLanes { x[q] }, tanh)).v);
        }
    }
}
#endif

void fastTanhInPlace (float* values, int numValues, float scale) noexcept
{
    int i = 0;

   #if TONQUIL_SSE2
    const auto scales = _mm_set1_ps (scale);

    for (; i + 16 <= numValues; i += 16)
        tanhOfPairs<8> (values + i, scales);

    for (; i + 4 <= numValues; i += 4)
        tanhOfPairs<2> (values + i, scales);
   #endif

    for (; i < numValues; ++i)
        values[i] = fastTanh (scale * values[i]);
}

void roundHalfAwayFromZero (float* values, int numValues) noexcept
{
    int i = 0;

   #if TONQUIL_SSE2
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto half = _mm_set1_ps (0.5f);
    const auto one = _mm_set1_ps (1.0f);

    for (; i + 4 <= numValues; i += 4)
    {
        const auto v = _mm_loadu_ps (values + i);
        const auto sign = _mm_and_ps (signBit, v);

        // From 2^23 on (and for anything not a number) a value is its own rounding.
        const auto small = _mm_cmplt_ps (_mm_andnot_ps (signBit, v), _mm_set1_ps (8388608.0f));
        const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_and_ps (v, small)));
        const auto fraction = _mm_andnot_ps (signBit, _mm_sub_ps (v, truncated)); // exact
        const auto away = _mm_and_ps (_mm_cmpge_ps (fraction, half), _mm_or_ps (sign, one));
        const auto rounded = _mm_or_ps (_mm_andnot_ps (signBit, _mm_add_ps (truncated, away)), sign); // keeps -0
        _mm_storeu_ps (values + i, _mm_or_ps (_mm_and_ps (small, rounded), _mm_andnot_ps (small, v)));
    }
   #endif

    for (; i < numValues; ++i)
        values[i] = std::round (values[i]);
}

//==============================================================================
void AttackDecayEnvelope::trigger() noexcept
{
    position = 0;
    active = true;
}

float AttackDecayEnvelope::nextGain (float attackMs, float decaySeconds) noexcept
{
    if (! active)
        return 0.0f;

    const auto attackSamples = juce::jmax ((double) attackMs * 0.001 * sampleRate, 1.0);
    const auto decaySamples = juce::jmax ((double) decaySeconds * 1000.0 * 0.001 * sampleRate, 1.0);
    const auto elapsed = (double) position;
    float gain = 0.0f;

    if (elapsed < attackSamples)
        gain = (float) (elapsed / attackSamples);
    else if (elapsed < attackSamples + decaySamples)
        gain = 1.0f - (float) ((elapsed - attackSamples) / decaySamples);
    else
        active = false;

    ++position;
    return gain;
}

void AttackDecayEnvelope::nextGains (float attackMs, float decaySeconds, float* gains, int numSamples) noexcept
{
    int i = 0;

    if (active && numSamples > 0)
    {
        // The same expressions as nextGain, so that every gain comes out the same to the bit; the position
        // counts in a double, which holds every whole number of samples exactly.
        const auto attackSamples = juce::jmax ((double) attackMs * 0.001 * sampleRate, 1.0);
        const auto decaySamples = juce::jmax ((double) decaySeconds * 1000.0 * 0.001 * sampleRate, 1.0);
        const auto decayEnd = attackSamples + decaySamples;
        const auto start = (double) position;

        // How many of the next samples lie before a boundary: from an estimate, then checked with the very
        // comparison that nextGain makes.
        const auto samplesBefore = [&] (double boundary, int from)
        {
            const auto estimate = std::ceil (boundary - start); // not a number when the boundary is not
            auto n = estimate >= (double) numSamples ? numSamples : (estimate > (double) from ? (int) estimate : from);

            while (n > from && ! (start + (n - 1) < boundary))
                --n;

            while (n < numSamples && start + n < boundary)
                ++n;

            return n;
        };

        const auto attackEnd = samplesBefore (attackSamples, 0);
        const auto decayStop = samplesBefore (decayEnd, attackEnd);

        for (; i < attackEnd; ++i)
            gains[i] = (float) ((start + i) / attackSamples);

        for (; i < decayStop; ++i)
            gains[i] = 1.0f - (float) ((start + i - attackSamples) / decaySamples);

        position += i;

        if (i < numSamples)
        {
            // The call that finds the envelope run out still counts.
            active = false;
            ++position;
        }
    }

    for (; i < numSamples; ++i)
        gains[i] = 0.0f;
}

//==============================================================================
void SampleVoice::render (juce::AudioBuffer<float>& target, int numSamples, float gain, const VoicePitchParams& pitch) noexcept
{
    if (! playing || buffer == nullptr)
        return;

    numSamples = juce::jmin (numSamples, target.getNumSamples());

    if (numSamples <= 0 || target.getNumChannels() == 0)
        return;

    int i = 0;

    if (delaySamples > 0)
    {
        i = juce::jmin (delaySamples, numSamples);
        delaySamples -= i;
    }

    if (i >= numSamples)
        return;

    const auto& audio = buffer->audio;
    const auto* sourceLeft = audio.getReadPointer (0);
    const auto* sourceRight = audio.getNumChannels() > 1 ? audio.getReadPointer (1) : sourceLeft;
    const bool stereoSource = sourceRight != sourceLeft;
    auto* targetLeft = target.getWritePointer (0);
    auto* targetRight = target.getNumChannels() > 1 ? target.getWritePointer (1) : nullptr;

    // Compared as a double so that a position beyond the range of int never reaches the truncation.
    const auto lastFrame = (double) (audio.getNumSamples() - 1);
    const auto halfWindow = pitch.bendTimeMs * 0.001 * sampleRate * 0.5;
    const auto totalGain = gain * velocityGain;

    auto baseSemitones = noteOffsetSemitones + pitch.tuneSemitones;

    if (! std::isfinite (baseSemitones))
        baseSemitones = 0.0;

    // The pitch of output sample `counter` (counted from the end of the start delay), in semitones.
    const auto semitonesAt = [&] (double counter)
    {
        double bend = 0.0;

        if (halfWindow > 0.0)
        {
            if (counter < halfWindow)
                bend = pitch.bendUpSemitones * (1.0 - counter / halfWindow);
            else if (counter < 2.0 * halfWindow)
                bend = -pitch.bendDownSemitones * (counter - halfWindow) / halfWindow;
            else
                bend = -pitch.bendDownSemitones;
        }

        return baseSemitones + bend;
    };

    // A power of two only when the pitch changes; outside a bend that is once.
    const auto exactStep = [&] (double counter)
    {
        const auto semitones = semitonesAt (counter);

        if (semitones != cachedSemitones)
        {
            cachedSemitones = semitones;
            cachedStep = std::exp2 (semitones / 12.0);
        }

        return cachedStep;
    };

    // While the bend moves, the pitch falls by the same number of semitones every sample, so the step falls
    // by a constant ratio: one multiplication per sample instead of a power, started afresh from the exact
    // power at every chunk and at every change of the bend's phase. The drift over a chunk stays within a
    // few units in the last place of a double, far below what a float sample can show.
    const auto fallingUp = halfWindow > 0.0 ? std::exp2 (-pitch.bendUpSemitones / (12.0 * halfWindow)) : 1.0;
    const auto fallingDown = halfWindow > 0.0 ? std::exp2 (-pitch.bendDownSemitones / (12.0 * halfWindow)) : 1.0;

    // The first counter from `from` on (up to `to`) that is not below a phase boundary, by the very
    // comparison that semitonesAt makes.
    const auto reaching = [] (double boundary, juce::int64 from, juce::int64 to)
    {
        const auto estimate = std::ceil (boundary); // not a number when the boundary is not
        auto m = estimate >= (double) to ? to : (estimate > (double) from ? (juce::int64) estimate : from);

        while (m > from && ! ((double) (m - 1) < boundary))
            --m;

        while (m < to && (double) m < boundary)
            ++m;

        return m;
    };

    constexpr int chunk = 64;

    while (i < numSamples)
    {
        const auto count = juce::jmin (chunk, numSamples - i);

        // The read positions first, one addition after another as the voice moves, phase by phase of the
        // bend; the voice stops at the first position on or past the last frame.
        double positions[chunk];
        int sounding = count;
        auto p = position;
        const auto first = sampleCounter, last = sampleCounter + count;
        const auto upEnd = halfWindow > 0.0 ? reaching (halfWindow, first, last) : first;
        const auto downEnd = halfWindow > 0.0 ? reaching (2.0 * halfWindow, upEnd, last) : first;
        int k = 0;

        for (const auto& [end, ratio] : { std::pair<juce::int64, double> { upEnd, fallingUp },
                                          std::pair<juce::int64, double> { downEnd, fallingDown },
                                          std::pair<juce::int64, double> { last, 1.0 } })
        {
            const auto stop = (int) (end - first);

            if (k >= stop || sounding < count)
                continue;

            auto step = exactStep ((double) (first + k));

            for (; k < stop; ++k)
            {
                if (p >= lastFrame)
                {
                    sounding = k;
                    break;
                }

                positions[k] = p;
                p += step;
                step *= ratio;
            }
        }

        position = p;

        // Then the sound at those positions (at gain 0 the voice adds nothing and only moves on).
        if (totalGain != 0.0f)
        {
            auto* const left = targetLeft + i;
            auto* const right = targetRight != nullptr ? targetRight + i : nullptr;
            k = 0;

           #if TONQUIL_SSE2
            // Four samples at a time, each lane with the scalar arithmetic below.
            const auto gains = _mm_set1_ps (totalGain);
            const auto limit = _mm_set1_ps (maxVoiceMagnitude);
            const auto negativeLimit = _mm_set1_ps (-maxVoiceMagnitude);

            const auto interpolate = [&] (const float* source, const int* index, __m128 frac)
            {
                // Each pair of neighbouring frames in one load; then the first frames in a, the second in b.
                const auto pair = [source] (int at) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (source + at))); };
                const auto p01 = _mm_unpacklo_ps (pair (index[0]), pair (index[1])); // a0 a1 b0 b1
                const auto p23 = _mm_unpacklo_ps (pair (index[2]), pair (index[3])); // a2 a3 b2 b3
                const auto a = _mm_movelh_ps (p01, p23);
                const auto b = _mm_movehl_ps (p23, p01);
                const auto v = _mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), frac)), gains);

                // keepFinite: within the limit as it is, beyond it the limit with its sign, not a number 0
                // (max and min give their second operand for a NaN; the ordered compare then clears it).
                const auto clamped = _mm_min_ps (_mm_max_ps (v, negativeLimit), limit);
                return _mm_and_ps (clamped, _mm_cmpord_ps (v, v));
            };

            for (; k + 4 <= sounding; k += 4)
            {
                const auto p01 = _mm_loadu_pd (positions + k);
                const auto p23 = _mm_loadu_pd (positions + k + 2);
                const auto i01 = _mm_cvttpd_epi32 (p01);
                const auto i23 = _mm_cvttpd_epi32 (p23);
                const auto frac = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01))),
                                                 _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23))));

                alignas (16) int index[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_unpacklo_epi64 (i01, i23));

                const auto leftOut = interpolate (sourceLeft, index, frac);
                _mm_storeu_ps (left + k, _mm_add_ps (_mm_loadu_ps (left + k), leftOut));

                if (right != nullptr)
                {
                    const auto rightOut = stereoSource ? interpolate (sourceRight, index, frac) : leftOut;
                    _mm_storeu_ps (right + k, _mm_add_ps (_mm_loadu_ps (right + k), rightOut));
                }
            }
           #endif

            for (; k < sounding; ++k)
            {
                const auto index = (int) positions[k];
                const auto frac = (float) (positions[k] - index);
                const auto leftOut = keepFinite ((sourceLeft[index] + (sourceLeft[index + 1] - sourceLeft[index]) * frac) * totalGain);
                left[k] += leftOut;

                if (right != nullptr)
                {
                    if (stereoSource)
                        right[k] += keepFinite ((sourceRight[index] + (sourceRight[index + 1] - sourceRight[index]) * frac) * totalGain);
                    else
                        right[k] += leftOut;
                }
            }
        }

        sampleCounter += sounding;

        if (sounding < count)
        {
            stop();
            return;
        }

        i += count;
    }
}

void SampleVoice::stop() noexcept
{
    playing = false;
    buffer = nullptr;
}

//==============================================================================
void StereoBandpass::prepare (double sampleRate) noexcept
{
    settings.sampleRate = sampleRate;
    settings.update();
    reset();
}

void StereoBandpass::reset() noexcept
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
}

void StereoBandpass::setCutoffAndResonance (float cutoffHz, float resonance) noexcept
{
    if (settings.cutoffHz == cutoffHz && settings.resonance == resonance)
        return;

    settings.cutoffHz = cutoffHz;
    settings.resonance = resonance;
    settings.update();
}

void StereoBandpass::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const bool stereo = numChannels > 1;
    auto* const left = channels[0];
    auto* const right = stereo ? channels[1] : channels[0];

    // Left and right in two lanes, each with exactly JUCE's processSample arithmetic. A mono block leaves
    // the second channel's state as it was, as JUCE does.
    const auto g = FloatLanes::all (settings.g);
    const auto h = FloatLanes::all (settings.h);
    const auto gPlusR2 = FloatLanes::all (settings.g + settings.R2);
    auto state1 = FloatLanes::of (s1[0], stereo ? s1[1] : 0.0f, 0.0f, 0.0f);
    auto state2 = FloatLanes::of (s2[0], stereo ? s2[1] : 0.0f, 0.0f, 0.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = FloatLanes::of (left[i], right[i], 0.0f, 0.0f);
        const auto yHP = h * (x - state1 * gPlusR2 - state2);
        const auto yBP = yHP * g + state1;
        state1 = yHP * g + yBP;
        const auto yLP = yBP * g + state2;
        state2 = yBP * g + yLP;

        float out[4];
        yBP.storeTo (out);
        right[i] = out[1];
        left[i] = out[0];
    }

    float out1[4], out2[4];
    state1.storeTo (out1);
    state2.storeTo (out2);

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        s1[c] = out1[c];
        s2[c] = out2[c];
    }

    for (auto* state : { &s1[0], &s1[1], &s2[0], &s2[1] })
        snapToZero (*state);
}

//==============================================================================
void SlotFx::prepare (double sampleRate, int slotIndex)
{
    envelope.sampleRate = sampleRate;
    hasBandpass = (slotIndex == 3);
    bandpass.prepare (sampleRate);

    heldSample[0] = heldSample[1] = 0.0f;
    holdCounter = 0.0f;
    bandpassSilent = true;
}

void SlotFx::process (juce::AudioBuffer<float>& buffer, int numSamples, const SlotFxParams& params) noexcept
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (numSamples <= 0 || numChannels == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();

    // Fade. A closed envelope gives 0 at every sample and does not advance.
    const bool fadeClosed = ! envelope.active;

    if (fadeClosed)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (channels[c], numSamples);
    }
    else
    {
        constexpr int chunk = 256;
        float gains[chunk];

        for (int start = 0; start < numSamples; start += chunk)
        {
            const auto count = juce::jmin (chunk, numSamples - start);
            envelope.nextGains (params.attackMs, params.decaySeconds, gains, count);

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c] + start, gains, count);
        }
    }

    if (hasBandpass)
    {
        const auto widthOctaves = std::isfinite (params.bandpassWidthOctaves) ? params.bandpassWidthOctaves : 1.0f;
        const auto ratio = std::exp2 (juce::jlimit (0.1f, 4.0f, widthOctaves));
        const auto q = juce::jlimit (0.1f, 20.0f, std::sqrt (ratio) / juce::jmax (ratio - 1.0f, 0.001f));

        // Kept below 0.45 x the rate as well, so that the filter is never tuned at or above Nyquist.
        const auto upperHz = juce::jmin (20000.0f, (float) (envelope.sampleRate * 0.45));
        const auto requestedHz = std::isfinite (params.bandpassHz) ? params.bandpassHz : 1000.0f;
        bandpass.setCutoffAndResonance (juce::jlimit (juce::jmin (20.0f, upperHz), upperHz, requestedHz), q);

        if (! (fadeClosed && bandpassSilent))
        {
            bandpass.process (channels, numChannels, numSamples);
            bandpassSilent = fadeClosed && isSilent (channels, numChannels, numSamples);
        }
    }

    const bool driveOn = params.drive > 0.0001f;
    const bool crushOn = params.crushEnabled && params.crush > 0.0001f;

    if (! driveOn && ! crushOn)
        return;

    const auto holdLength = 23.0f * params.crush + 1.0f;

    if (fadeClosed && (! hasBandpass || bandpassSilent))
    {
        // Silence stays silence through the drive and the crush; only the hold counter moves on, and the
        // held values refresh to zero at the first sample.
        if (crushOn)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                holdCounter += 1.0f;

                if (holdCounter >= holdLength)
                    holdCounter -= holdLength;
            }

            for (int c = 0; c < numChannels; ++c)
                heldSample[c] = 0.0f;
        }

        return;
    }

    const auto k = 24.0f * params.drive + 1.0f;
    const auto norm = fastTanh (k);

    if (! crushOn)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = channels[c];
            fastTanhInPlace (samples, numSamples, k);

            for (int i = 0; i < numSamples; ++i)
                samples[i] /= norm;
        }

        return;
    }

    // The crush holds a value from one refresh to the next, so only the samples where the held values
    // refresh need the drive and the rounding: first where they are, then their values (the drive and the
    // rounding for all of them together), then each value filled in up to the next refresh.
    const auto levels = std::exp2 (16.0f - 13.0f * params.crush);
    auto counter = holdCounter;
    constexpr int chunk = 256;
    int refreshes[chunk + 1];
    float values[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto count = juce::jmin (chunk, numSamples - start);
        int numRefreshes = 0;

        for (int i = 0; i < count; ++i)
        {
            counter += 1.0f;
            bool refresh = (start + i == 0); // the first sample of every call

            if (counter >= holdLength)
            {
                counter -= holdLength;
                refresh = true;
            }

            if (refresh)
                refreshes[numRefreshes++] = i;
        }

        refreshes[numRefreshes] = count;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* const samples = channels[c] + start;

            for (int r = 0; r < numRefreshes; ++r)
                values[r] = samples[refreshes[r]];

            if (driveOn)
            {
                fastTanhInPlace (values, numRefreshes, k);

                for (int r = 0; r < numRefreshes; ++r)
                    values[r] /= norm;
            }

            for (int r = 0; r < numRefreshes; ++r)
                values[r] *= levels;

            roundHalfAwayFromZero (values, numRefreshes);

            for (int r = 0; r < numRefreshes; ++r)
                values[r] /= levels;

            // The samples before the chunk's first refresh keep the value held from before.
            std::fill (samples, samples + refreshes[0], heldSample[c]);

            for (int r = 0; r < numRefreshes; ++r)
                std::fill (samples + refreshes[r], samples + refreshes[r + 1], values[r]);

            if (numRefreshes > 0)
                heldSample[c] = values[numRefreshes - 1];
        }
    }

    holdCounter = counter;
}

//==============================================================================
SlotEngine::SlotEngine() = default;

SlotEngine::~SlotEngine()
{
    previous = nullptr;
    current = nullptr;
    currentRaw.store (nullptr);
}

void SlotEngine::prepare (double sampleRate, int slotIndex, int renderBlockSize)
{
    voice.sampleRate = sampleRate;
    fx.prepare (sampleRate, slotIndex);
    renderBuffer.setSize (2, juce::jmax (renderBlockSize, 1));
}

void SlotEngine::bindParameters (juce::AudioProcessorValueTreeState& parameters, int slotIndex)
{
    const auto bind = [&] (const char* suffix) { return parameters.getRawParameterValue (slotParameterName (slotIndex, suffix)); };

    volParam = bind ("vol");
    tuneParam = bind ("tune");
    dlyParam = bind ("dly");
    atkParam = bind ("atk");
    decayParam = bind ("decay");
    satParam = bind ("sat");
    bitsParam = bind ("bits");
    bendUpParam = bind ("bend_up");
    bendDownParam = bind ("bend_down");
    btimeParam = bind ("btime");
    bpFreqParam = slotIndex == 3 ? bind ("bp_freq") : nullptr;
    bpWidthParam = slotIndex == 3 ? bind ("bp_width") : nullptr;
    bitsEnableParam = parameters.getRawParameterValue ("bits_enable");
}

juce::String SlotEngine::getCurrentFile() const
{
    if (juce::isPositiveAndBelow (pool.currentIndex, pool.matches.size()))
        return pool.matches[pool.currentIndex];

    return {};
}

void SlotEngine::setSampleBuffer (SampleBuffer::Ptr newBuffer)
{
    SampleBuffer::Ptr replaced;

    {
        const std::lock_guard<std::mutex> guard (handOverLock);
        replaced = std::move (previous);
        previous = current;
        current = std::move (newBuffer);
        currentRaw.store (current.get(), std::memory_order_seq_cst);
    }

    releaseAfterNoteStart (replaced);
}

void SlotEngine::clearSampleBuffer()
{
    SampleBuffer::Ptr replaced;

    {
        const std::lock_guard<std::mutex> guard (handOverLock);
        replaced = std::move (previous);
        previous = current;
        currentRaw.store (nullptr, std::memory_order_seq_cst);
        current = nullptr;
    }

    releaseAfterNoteStart (replaced);
}

void SlotEngine::releaseAfterNoteStart (SampleBuffer::Ptr& replaced) const noexcept
{
    if (replaced == nullptr)
        return;

    // A note start that is still between reading the pointer and taking its reference began before the
    // publication above and may hold this very sample; it needs a few instructions, so a yield suffices.
    while (noteStartReading.load (std::memory_order_seq_cst))
        std::this_thread::yield();

    replaced = nullptr; // outside the lock: freeing a sample never holds up the other hand-over thread
}

SampleBuffer::Ptr SlotEngine::getCurrentSample() const
{
    const std::lock_guard<std::mutex> guard (handOverLock);
    return current;
}

void SlotEngine::startNote (double noteOffsetSemitones, float velocityGain) noexcept
{
    // `previous` keeps a replaced sample alive until the next hand-over, and the flag holds back the release
    // of anything older, so the object behind the pointer survives until the reference is taken.
    noteStartReading.store (true, std::memory_order_seq_cst);
    SampleBuffer::Ptr taken (currentRaw.load (std::memory_order_seq_cst));
    noteStartReading.store (false, std::memory_order_release);

    if (taken == nullptr)
        return;

    auto* sample = taken.get();
    keyOffset = sample->keyOffsetSemitones;
    voice.buffer = std::move (taken); // the voice's earlier sample is released after the switch
    voice.position = 0.0;
    voice.sampleCounter = 0;
    voice.noteOffsetSemitones = std::isfinite (noteOffsetSemitones) ? noteOffsetSemitones : 0.0;
    voice.velocityGain = std::isfinite (velocityGain) ? velocityGain : 0.0f;

    const auto delayMs = juce::jmax (0.0f, readParameter (dlyParam, 0.0f));
    const auto delay = std::round ((double) delayMs * 0.001 * voice.sampleRate);
    voice.delaySamples = (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), delay);

    voice.playing = sample->audio.getNumChannels() > 0 && sample->audio.getNumSamples() > 0;
    fx.envelope.trigger();
}

void SlotEngine::render (juce::AudioBuffer<float>& out, int startSample, int numSamples, double masterPitch, bool audible, bool tonal) noexcept
{
    if (! voice.playing)
        return;

    numSamples = juce::jmin (numSamples, out.getNumSamples() - startSample);

    if (startSample < 0 || numSamples <= 0 || renderBuffer.getNumSamples() == 0)
        return;

    VoicePitchParams pitch;
    pitch.tuneSemitones = tonal ? keyOffset : (double) readParameter (tuneParam, 0.0f) + masterPitch;
    pitch.bendUpSemitones = readParameter (bendUpParam, 0.0f);
    pitch.bendDownSemitones = readParameter (bendDownParam, 0.0f);
    pitch.bendTimeMs = readParameter (btimeParam, 0.0f);

    SlotFxParams fxParams;
    fxParams.attackMs = readParameter (atkParam, 0.0f);
    fxParams.decaySeconds = readParameter (decayParam, 1.0f);
    fxParams.drive = readParameter (satParam, 0.0f);
    fxParams.crush = readParameter (bitsParam, 0.0f);
    fxParams.bandpassHz = readParameter (bpFreqParam, 1000.0f);
    fxParams.bandpassWidthOctaves = readParameter (bpWidthParam, 1.0f);
    fxParams.crushEnabled = bitsEnableParam == nullptr || readParameter (bitsEnableParam, 0.0f) >= 0.5f;

    const auto gain = audible ? readParameter (volParam, 1.0f) : 0.0f;
    const auto numChannels = juce::jmin (out.getNumChannels(), 2);

    // A range longer than the render buffer is rendered in pieces of its size.
    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (numSamples - done, renderBuffer.getNumSamples());

        // While the fade is closed (only a note start opens it) the voice's sound would be multiplied by 0.
        renderBuffer.clear (0, count);
        voice.render (renderBuffer, count, fx.envelope.active ? 1.0f : 0.0f, pitch);
        fx.process (renderBuffer, count, fxParams);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copyWithMultiply (out.getWritePointer (c, startSample + done),
                                                           renderBuffer.getReadPointer (c), gain, count);

        done += count;
    }
}

} // namespace qm::tonquil
