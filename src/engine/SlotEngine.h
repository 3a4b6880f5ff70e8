#pragma once

#include "BandFilterBank.h"
#include "SampleBuffer.h"
#include "SamplePool.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace qm::tonquil
{

/** tanh of a float, correctly rounded but for rare last-bit cases, about three times as fast as std::tanh
    for floats here: the drive and the soft clipper call it for every sample of every channel. */
inline float fastTanh (float x) noexcept
{
    const auto magnitude = std::abs (x);

    if (magnitude > 9.1f)            // tanh rounds to +-1 in float from about 9.01 on
        return std::copysign (1.0f, x);

    if (magnitude < 2.44e-4f)        // tanh (x) = x - x^3 / 3 rounds to x
        return x;

    const auto e = std::exp (2.0 * (double) x);
    return (float) ((e - 1.0) / (e + 1.0));
}

/** values[i] := fastTanh (scale * values[i]) for numValues values: the same as that loop but for the last
    bit of a rare value, sixteen values at a time (the soft clipper and the drive run it over whole blocks). */
void fastTanhInPlace (float* values, int numValues, float scale) noexcept;

/** values[i] := std::round (values[i]) (halves away from zero) for numValues values, four at a time and
    without a branch: the crush rounds a value at every refresh, and which way it goes is anybody's guess. */
void roundHalfAwayFromZero (float* values, int numValues) noexcept;

/** Linear attack/decay envelope: the slot fade and the master decay. */
struct AttackDecayEnvelope
{
    double sampleRate = 44100.0;
    juce::int64 position = 0;
    bool active = false;

    void trigger() noexcept;

    /** One call per sample. */
    float nextGain (float attackMs, float decaySeconds) noexcept;

    /** The gains of the next numSamples samples: the same as that many calls of nextGain, in a fraction of
        the time. */
    void nextGains (float attackMs, float decaySeconds, float* gains, int numSamples) noexcept;
};

struct VoicePitchParams
{
    double tuneSemitones = 0.0;
    double bendUpSemitones = 0.0;
    double bendDownSemitones = 0.0;
    double bendTimeMs = 0.0;
};

struct SlotFxParams
{
    float attackMs = 0.0f;
    float decaySeconds = 1.0f;
    float drive = 0.0f;
    float crush = 0.0f;
    float bandpassHz = 1000.0f;
    float bandpassWidthOctaves = 1.0f;
    bool crushEnabled = true;
};

/** Plays one sample with pitch, pitch bend and a start delay; the sample is already at the engine rate. */
struct SampleVoice
{
    SampleBuffer::Ptr buffer;
    double sampleRate = 44100.0;
    double position = 0.0;
    juce::int64 sampleCounter = 0;
    int delaySamples = 0;
    double noteOffsetSemitones = 0.0;
    float velocityGain = 1.0f;
    bool playing = false;

    // The step of the last pitch that was computed: a power is needed only when the pitch changes.
    double cachedSemitones = std::numeric_limits<double>::quiet_NaN();
    double cachedStep = 1.0;

    /** Adds the voice into target from sample 0. */
    void render (juce::AudioBuffer<float>& target, int numSamples, float gain, const VoicePitchParams& pitch) noexcept;

    /** Ends the voice and releases its sample. */
    void stop() noexcept;
};

/** JUCE's state-variable filter (juce::dsp::StateVariableTPTFilter) in band-pass mode for two channels:
    JUCE's settings, coefficients and arithmetic, with both channels side by side in one loop. */
struct StereoBandpass
{
    TptSettings settings;
    float s1[2] {}, s2[2] {};

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** New coefficients only when a value changes. */
    void setCutoffAndResonance (float cutoffHz, float resonance) noexcept;

    /** In place, with JUCE's snap of the states to zero at the end. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
};

/** The slot's effects: fade, band-pass (fourth slot only), drive and bit crush. */
struct SlotFx
{
    bool hasBandpass = false;
    AttackDecayEnvelope envelope;
    StereoBandpass bandpass;
    float heldSample[2] {};
    float holdCounter = 0.0f;

    // The band-pass holds a state of exactly zero: with the fade closed, the slot's effects then have
    // nothing but silence to process, and a quiet slot costs almost nothing.
    bool bandpassSilent = true;

    void prepare (double sampleRate, int slotIndex);
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const SlotFxParams& params) noexcept;
};

/** One slot: its sample pool, voice, effects, render buffer, parameter pointers and current sample. */
struct SlotEngine
{
    SlotEngine();
    ~SlotEngine();

    void prepare (double sampleRate, int slotIndex, int renderBlockSize);
    void bindParameters (juce::AudioProcessorValueTreeState& parameters, int slotIndex);

    /** The pool's current match, or an empty string. Message thread. */
    juce::String getCurrentFile() const;

    /** Hand-overs of the current sample; never called on the audio thread. */
    void setSampleBuffer (SampleBuffer::Ptr newBuffer);
    void clearSampleBuffer();

    /** Audio thread (or the offline renderer's thread). */
    void startNote (double noteOffsetSemitones, float velocityGain) noexcept;
    void render (juce::AudioBuffer<float>& out, int startSample, int numSamples, double masterPitch, bool audible, bool tonal) noexcept;

    /** The sample the audio thread would take at the next note; for inspection and the offline renderer. */
    SampleBuffer::Ptr getCurrentSample() const;

    SamplePool pool;
    juce::Random random;
    SampleVoice voice;
    SlotFx fx;
    juce::AudioBuffer<float> renderBuffer;

    std::atomic<float>* volParam = nullptr;
    std::atomic<float>* tuneParam = nullptr;
    std::atomic<float>* dlyParam = nullptr;
    std::atomic<float>* atkParam = nullptr;
    std::atomic<float>* decayParam = nullptr;
    std::atomic<float>* satParam = nullptr;
    std::atomic<float>* bitsParam = nullptr;
    std::atomic<float>* bendUpParam = nullptr;
    std::atomic<float>* bendDownParam = nullptr;
    std::atomic<float>* btimeParam = nullptr;
    std::atomic<float>* bpFreqParam = nullptr;
    std::atomic<float>* bpWidthParam = nullptr;
    std::atomic<float>* bitsEnableParam = nullptr;

    SampleBuffer::Ptr current;
    SampleBuffer::Ptr previous;
    std::atomic<SampleBuffer*> currentRaw { nullptr };
    double keyOffset = 0.0;

private:
    // Hand-overs of one slot can come from the loader and the message (or restoring) thread at once;
    // this short lock serialises them. The audio thread never takes it.
    mutable std::mutex handOverLock;

    // Set by the audio thread while it turns `currentRaw` into a reference of its own. A hand-over waits
    // for it to clear before it lets a replaced sample go, so even two quick hand-overs in a row cannot
    // free the object behind a pointer that a note start has just read.
    std::atomic<bool> noteStartReading { false };

    void releaseAfterNoteStart (SampleBuffer::Ptr& replaced) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (SlotEngine)
};

} // namespace qm::tonquil
