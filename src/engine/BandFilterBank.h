#pragma once

#include <juce_dsp/juce_dsp.h>

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 #define TONQUIL_SSE2 1
#else
 #define TONQUIL_SSE2 0
#endif

namespace qm::tonquil
{

/** Four floats side by side: one SSE2 register on x86_64 (every x86_64 has SSE2), plain floats elsewhere.
    Each lane does exactly the IEEE operations a scalar float would, so lane-wise loops reproduce scalar
    results to the bit. */
struct FloatLanes
{
#if TONQUIL_SSE2
    __m128 v;

    static FloatLanes of (float a, float b, float c, float d) noexcept  { return { _mm_setr_ps (a, b, c, d) }; }
    static FloatLanes all (float x) noexcept                           { return { _mm_set1_ps (x) }; }
    static FloatLanes mask (bool a, bool b, bool c, bool d) noexcept
    {
        return { _mm_castsi128_ps (_mm_setr_epi32 (a ? -1 : 0, b ? -1 : 0, c ? -1 : 0, d ? -1 : 0)) };
    }

    friend FloatLanes operator+ (FloatLanes x, FloatLanes y) noexcept  { return { _mm_add_ps (x.v, y.v) }; }
    friend FloatLanes operator- (FloatLanes x, FloatLanes y) noexcept  { return { _mm_sub_ps (x.v, y.v) }; }
    friend FloatLanes operator* (FloatLanes x, FloatLanes y) noexcept  { return { _mm_mul_ps (x.v, y.v) }; }

    /** Lane by lane: where the mask is set, a, else b. */
    static FloatLanes select (FloatLanes mask, FloatLanes a, FloatLanes b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    void storeTo (float* four) const noexcept                          { _mm_storeu_ps (four, v); }

    /** The lanes moved up by one, the first lane taking x: (x, v0, v1, v2). */
    FloatLanes shiftIn (float x) const noexcept
    {
        // A float shuffle: a byte shift would cross into the integer domain and back, which costs latency.
        return { _mm_move_ss (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (x)) };
    }

    float lastLane() const noexcept                                    { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))); }

    FloatLanes abs() const noexcept                                    { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), v) }; }
    static FloatLanes max (FloatLanes x, FloatLanes y) noexcept        { return { _mm_max_ps (x.v, y.v) }; }
    static FloatLanes min (FloatLanes x, FloatLanes y) noexcept        { return { _mm_min_ps (x.v, y.v) }; }

    /** A mask: set in the lanes where x < y. */
    static FloatLanes lessThan (FloatLanes x, FloatLanes y) noexcept   { return { _mm_cmplt_ps (x.v, y.v) }; }

    /** Whether every lane of a mask is set. */
    bool allSet() const noexcept                                       { return _mm_movemask_ps (v) == 15; }
#else
    float v[4];

    static FloatLanes of (float a, float b, float c, float d) noexcept  { return { { a, b, c, d } }; }
    static FloatLanes all (float x) noexcept                           { return { { x, x, x, x } }; }
    static FloatLanes mask (bool a, bool b, bool c, bool d) noexcept    { return of (a ? 1.0f : 0.0f, b ? 1.0f : 0.0f, c ? 1.0f : 0.0f, d ? 1.0f : 0.0f); }

    template <typename Op>
    static FloatLanes apply (FloatLanes x, FloatLanes y, Op op) noexcept
    {
        return { { op (x.v[0], y.v[0]), op (x.v[1], y.v[1]), op (x.v[2], y.v[2]), op (x.v[3], y.v[3]) } };
    }

    friend FloatLanes operator+ (FloatLanes x, FloatLanes y) noexcept  { return apply (x, y, [] (float a, float b) { return a + b; }); }
    friend FloatLanes operator- (FloatLanes x, FloatLanes y) noexcept  { return apply (x, y, [] (float a, float b) { return a - b; }); }
    friend FloatLanes operator* (FloatLanes x, FloatLanes y) noexcept  { return apply (x, y, [] (float a, float b) { return a * b; }); }

    static FloatLanes select (FloatLanes mask, FloatLanes a, FloatLanes b) noexcept
    {
        FloatLanes result;

        for (int i = 0; i < 4; ++i)
            result.v[i] = mask.v[i] != 0.0f ? a.v[i] : b.v[i];

        return result;
    }

    void storeTo (float* four) const noexcept                          { std::copy (v, v + 4, four); }
    FloatLanes shiftIn (float x) const noexcept                        { return of (x, v[0], v[1], v[2]); }
    float lastLane() const noexcept                                    { return v[3]; }

    FloatLanes abs() const noexcept                                    { return of (std::abs (v[0]), std::abs (v[1]), std::abs (v[2]), std::abs (v[3])); }
    static FloatLanes max (FloatLanes x, FloatLanes y) noexcept        { return apply (x, y, [] (float a, float b) { return a > b ? a : b; }); }
    static FloatLanes min (FloatLanes x, FloatLanes y) noexcept        { return apply (x, y, [] (float a, float b) { return a < b ? a : b; }); }
    static FloatLanes lessThan (FloatLanes x, FloatLanes y) noexcept   { return apply (x, y, [] (float a, float b) { return a < b ? 1.0f : 0.0f; }); }
    bool allSet() const noexcept                                       { return v[0] != 0.0f && v[1] != 0.0f && v[2] != 0.0f && v[3] != 0.0f; }
#endif
};

/** The settings of one of JUCE's topology-preserving state-variable filters
    (juce::dsp::StateVariableTPTFilter) and the coefficients it derives from them, computed exactly as JUCE
    computes them: loops of our own then reproduce JUCE's output to the bit, without its per-sample call and
    its states on the heap. */
struct TptSettings
{
    double sampleRate = 44100.0;
    float cutoffHz = 1000.0f;                                  // JUCE's construction values
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    float g = 0.0f, h = 0.0f, R2 = 0.0f;

    TptSettings() noexcept { update(); }

    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }
};

/** JUCE's snap of a filter state to zero after each block. */
inline void snapToZero (float& state) noexcept
{
    if (! (state < -1.0e-8f || state > 1.0e-8f))
        state = 0.0f;
}

/** Four equal state-variable filters in a row (Q = 1 / sqrt 2); the first 1, 2 or 4 run in series. */
struct FilterCascade
{
    bool highPass = false;         // else low-pass
    TptSettings settings;          // shared by the four stages
    float maxCutoffHz = 20000.0f;  // 20 kHz, or less at low rates so that no cutoff reaches Nyquist
    float s1[4][2] {}, s2[4][2] {}; // [stage][channel], as JUCE's filters keep them

    // How many of the first filters hold a state of exactly zero (counted after every block). Silence
    // through such filters stays silence, so a slot that has gone quiet costs nothing here until it
    // sounds again.
    int silentFilters = 4;

    void setCutoff (float frequencyHz);
    void process (juce::dsp::AudioBlock<float>& block, int numFilters) noexcept;
    void reset() noexcept;
};

/** The three-band split of the first three slots: four cascades per slot. */
struct BandFilterBank
{
    void prepare (double sampleRate);
    void reset();

    /** Band-limits one slot's buffer in place; band 3 (or a slot outside 0..3) leaves it unchanged. */
    void processSlot (int slot, int band, juce::AudioBuffer<float>& buffer, int numSamples,
                      float crossoverLowHz, float crossoverHighHz, int slope) noexcept;

    /** The same as processSlot for slots 0 to 3 in turn, each with its band and buffer, but with the slots'
        cascades running side by side, which takes far less time than one after another. */
    void processSlots (const int (&bands)[4], juce::AudioBuffer<float>* const (&buffers)[4], int numSamples,
                       float crossoverLowHz, float crossoverHighHz, int slope) noexcept;

    FilterCascade cascades[4][4]; // [slot][low-pass low, high-pass mid, low-pass mid, high-pass high]
    double sampleRate = 44100.0;
};

} // namespace qm::tonquil
