/*
 * Tests how a sample's offset to the nearest C is found. The offset comes from a note written in
 * the file name or, failing that, from the audio's pitch measured by autocorrelation. The name
 * cases fix the parsing rules and their semitone results. The audio cases run synthesised tones,
 * decays, silence and noise through detectPitch and detectTuningOffset and judge them within
 * tolerances in semitones. referencePitch is a slow, plain copy of the analysis. The optimised
 * detectPitch must match it exactly on the found flag, the frequency and the confidence.
 */
#include "engine/KeyDetection.h"

#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace qm::tonquil;
using qm::tonquil::test::makeNoise;
using qm::tonquil::test::makeTone;

namespace
{
// Each expected value is the shift that takes the note to its nearest C. F is 5 above C, so it
// gives -5. G is 5 below the next C, so it gives +5. F sharp, halfway between, gives -6.
TEST (KeyDetection, KeysInFileNames)
{
    // A lone letter is refused, as the bass_F, kick_c and stab_E rows show. An accidental, an
    // octave digit, a maj or min suffix, or a key prefix makes it a note. The letter must also
    // stand apart from other letters, and bass_c9 is refused.
    const std::vector<std::pair<const char*, std::optional<double>>> cases {
        { "bass_F1.wav", -5.0 },
        { "lead_Cmaj.wav", 0.0 },
        { "bass_keyG.wav", 5.0 },
        { "Bb2.wav", 2.0 },
        { "sub_D#1.wav", -3.0 },
        { "e_ds1.wav", -3.0 },
        { "808 Fs.wav", -6.0 },
        { "Gmin.wav", 5.0 },
        { "cb.wav", 1.0 },
        { "B#1.wav", 0.0 },
        { "pad key-A.wav", 3.0 },
        { "808_c_e2.wav", -4.0 },     // the bare c does not count; e2 does
        { "A3.aif.wav", 3.0 },        // only the last extension goes
        { "bass_F.wav", std::nullopt },
        { "kick_c.wav", std::nullopt },
        { "stab_E.wav", std::nullopt },
        { "bass_c9.wav", std::nullopt },
        { "pad key of e.wav", std::nullopt },
        { "bassF1.wav", std::nullopt }, // the letter must stand apart from other letters
        { ".e1", -4.0 },               // a leading dot starts no extension
        { "x.e1", std::nullopt },
        { "", std::nullopt },
        { "\xc3\xa9_C2.wav", 0.0 },
    };

    for (const auto& [name, expected] : cases)
    {
        // Seeded with 123, so a name with no note can be shown to leave the value untouched.
        double semitones = 123.0;
        const auto found = detectKeyFromFileName (juce::String::fromUTF8 (name), semitones);
        ASSERT_EQ (found, expected.has_value()) << name;

        if (expected)
            EXPECT_DOUBLE_EQ (semitones, *expected) << name;
        else
            EXPECT_EQ (semitones, 123.0) << name;
    }
}

// Only the start of a long name is searched. F1 is found when 300 characters follow it, but not
// when 300 come before it. A 40000-character name of "_0" pairs yields nothing.
TEST (KeyDetection, VeryLongNamesAreSearchedByTheirStart)
{
    double semitones = 0.0;
    const auto padding = juce::String::repeatedString ("x", 300);

    EXPECT_TRUE (detectKeyFromFileName ("bass_F1_" + padding + ".wav", semitones));
    EXPECT_DOUBLE_EQ (semitones, -5.0);
    EXPECT_FALSE (detectKeyFromFileName (padding + "_F1.wav", semitones));
    EXPECT_FALSE (detectKeyFromFileName (juce::String::repeatedString ("_0", 20000), semitones));
}

// The second argument is the accidental in semitones, and the result wraps into 0 to 11. So C flat
// is 11 and B sharp is 0. 'h' is not a note letter and gives -1.
TEST (KeyDetection, PitchClassesAndNearestC)
{
    EXPECT_EQ (noteLetterToPitchClass ('c', 0), 0);
    EXPECT_EQ (noteLetterToPitchClass ('c', -1), 11);
    EXPECT_EQ (noteLetterToPitchClass ('b', 1), 0);
    EXPECT_EQ (noteLetterToPitchClass ('f', 1), 6);
    EXPECT_EQ (noteLetterToPitchClass ('a', 0), 9);
    EXPECT_EQ (noteLetterToPitchClass ('h', 0), -1);

    // Any real value folds into the range from -6 up to but not including 6. For example, 19.35
    // lies 7.35 above an octave's C, so the next C is 4.65 up. Both 6 and -6 fold to -6.
    const std::pair<double, double> offsets[] {
        { 0, 0 }, { 1, -1 }, { 6, -6 }, { 7, 5 }, { 11, 1 }, { 12, 0 }, { 18, -6 }, { 21, 3 },
        { -1, 1 }, { -6, -6 }, { -13, 1 }, { 19.35, 4.65 }, { 6.5, 5.5 },
    };

    for (const auto& [in, out] : offsets)
        EXPECT_NEAR (semitonesToNearestC (in), out, 1e-9) << in;
}

//==============================================================================
struct ToneCase
{
    double frequency;
    int harmonics;
    double noiseAttackSeconds;
    double sampleRate;
    int channels;
    // 55 Hz is an A, 3 below the next C, so it gives 3. 50 Hz is 12·log2(50/55) ≈ -1.65 semitones
    // lower, so it gives 4.65.
    double expectedSemitones;
    double tolerance;
};

TEST (KeyDetection, PitchOfSynthesisedTones)
{
    // The correlation sums fewer products at longer lags, which pulls the peak of a low tone a little short
    // (55 Hz reads about 0.03 semitones sharp); a noise burst in the window also roughens it near its peak.
    const ToneCase cases[] {
        { 55.0, 1, 0.0, 44100.0, 1, 3.0, 0.05 },
        { 50.0, 1, 0.0, 44100.0, 1, 4.65, 0.05 },
        { 55.0, 8, 0.0, 48000.0, 2, 3.0, 0.05 },
        { 55.0, 8, 0.03, 44100.0, 1, 3.0, 0.15 },
        { 50.0, 6, 0.02, 96000.0, 1, 4.65, 0.15 },
        { 110.0, 1, 0.02, 44100.0, 1, 3.0, 0.15 },
        { 440.0, 4, 0.0, 96000.0, 2, 3.0, 0.05 },
        { 261.6256, 1, 0.0, 48000.0, 1, 0.0, 0.05 },
        { 97.9989, 5, 0.01, 44100.0, 1, 5.0, 0.15 },
        { 73.4162, 1, 0.0, 44100.0, 1, -2.0, 0.05 },
        { 1318.51, 1, 0.0, 48000.0, 1, -4.0, 0.05 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (juce::String (row.frequency) + " Hz, " + juce::String (row.harmonics) + " harmonics, noise "
                      + juce::String (row.noiseAttackSeconds) + " s at " + juce::String (row.sampleRate));
        const auto audio = makeTone (row.frequency, 0.6, row.sampleRate, row.channels, row.harmonics, row.noiseAttackSeconds);

        double frequency = 0.0;
        float confidence = 0.0f;
        ASSERT_TRUE (detectPitch (audio, row.sampleRate, frequency, confidence));
        // Compares the error as 12·log2 of the frequency ratio, so one tolerance in semitones fits
        // every pitch from 50 Hz to 1318 Hz.
        EXPECT_NEAR (12.0 * std::log2 (frequency / row.frequency), 0.0, row.tolerance);
        // 0.6 is the same confidence floor that TonesOutsideTheRangeHaveNoPitch uses for a usable
        // pitch.
        EXPECT_GE (confidence, 0.6f);

        // The name holds no note, so the offset has to come from the audio.
        const auto result = detectTuningOffset ("/samples/tone.wav", audio, row.sampleRate);
        EXPECT_TRUE (result.found);
        EXPECT_NEAR (result.semitones, row.expectedSemitones, row.tolerance);
    }
}

TEST (KeyDetection, DecayingLowToneKeepsItsPitch)
{
    // An 808: a low sine that dies away, so each period correlates less with the next.
    auto audio = makeTone (55.0, 1.0, 44100.0, 1, 1, 0.005);

    // Applies an exponential fade with a time constant of 0.15 s. After 6615 samples the level is
    // 1/e, about 37 %.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, audio.getSample (0, i) * (float) std::exp (-i / (0.15 * 44100.0)));

    const auto result = detectTuningOffset ("/samples/808 long.wav", audio, 44100.0);
    EXPECT_TRUE (result.found);
    EXPECT_NEAR (result.semitones, 3.0, 0.15);
}

// A note in the file name wins over the audio: the 55 Hz tone would read +3, but the name's F1
// gives -5. Only the last path component is read, so silent audio in a folder named bass_F1 gives
// no key and an offset of 0.
TEST (KeyDetection, NameComesBeforeSoundAndOnlyTheFileNameCounts)
{
    const auto tone = makeTone (55.0, 0.5, 44100.0);
    const auto named = detectTuningOffset ("/samples/bass_F1.wav", tone, 44100.0);
    EXPECT_TRUE (named.found);
    EXPECT_DOUBLE_EQ (named.semitones, -5.0);

    juce::AudioBuffer<float> cleared (1, 22050);
    cleared.clear();
    const auto folderKey = detectTuningOffset ("/samples/bass_F1/sub.wav", cleared, 44100.0);
    EXPECT_FALSE (folderKey.found);
    EXPECT_EQ (folderKey.semitones, 0.0);
}

TEST (KeyDetection, NothingToFindGivesNoKey)
{
    juce::AudioBuffer<float> silent (2, 44100);
    silent.clear();
    juce::AudioBuffer<float> noChannels (0, 44100);

    struct Row
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        double sampleRate;
    };

    // 63 samples is one short of the 64-sample minimum that referencePitch also enforces. Every
    // failing row must still report an offset of exactly 0.
    const Row rows[] {
        { "63 samples", makeTone (440.0, 63.0 / 44100.0, 44100.0), 44100.0 },
        { "silence", silent, 44100.0 },
        { "no channels", noChannels, 44100.0 },
        { "rate 0", makeTone (440.0, 0.5, 44100.0), 0.0 },
        { "negative rate", makeTone (440.0, 0.5, 44100.0), -44100.0 },
        { "rate NaN", makeTone (440.0, 0.5, 44100.0), std::nan ("") },
        { "white noise", makeNoise (0.5, 44100.0), 44100.0 },
    };

    for (const auto& row : rows)
    {
        const auto result = detectTuningOffset ("/samples/tone.wav", row.audio, row.sampleRate);
        EXPECT_FALSE (result.found) << row.what;
        EXPECT_EQ (result.semitones, 0.0) << row.what;
    }

    double frequency = 0.0;
    float confidence = 0.0f;
    // rows[0] is the 63-sample tone. rows[3] is a tone passed here with a rate of 0.
    EXPECT_FALSE (detectPitch (rows[0].audio, 44100.0, frequency, confidence));
    EXPECT_FALSE (detectPitch (silent, 44100.0, frequency, confidence));
    EXPECT_FALSE (detectPitch (rows[3].audio, 0.0, frequency, confidence));
}

TEST (KeyDetection, StrongestLagAtTheEdgeIsNotRefined)
{
    // Periods just outside the searched lags (24 to 1600 samples at 48 kHz) peak on the range's edges.
    const std::pair<double, double> cases[] { { 2010.0, 2000.0 }, { 48000.0 / 1600.3, 30.0 } };

    for (const auto& [tone, expected] : cases)
    {
        const auto audio = makeTone (tone, 0.5, 48000.0);
        double frequency = 0.0;
        float confidence = 0.0f;
        ASSERT_TRUE (detectPitch (audio, 48000.0, frequency, confidence)) << tone;
        EXPECT_EQ (frequency, expected) << tone;
    }
}

TEST (KeyDetection, TonesOutsideTheRangeHaveNoPitch)
{
    // A period longer than the longest lag gives no pitch, rather than the range's edge.
    for (auto tone : { 20.0, 10.0 })
    {
        const auto audio = makeTone (tone, 0.5, 48000.0);
        double frequency = 0.0;
        float confidence = 0.0f;
        // Passes if there is no result, or if the result stays below 0.6 confidence.
        EXPECT_FALSE (detectPitch (audio, 48000.0, frequency, confidence) && confidence >= 0.6f) << tone << " " << frequency;
    }
}

//==============================================================================
/** The analysis written as plainly as possible, one sum per lag, to check the fast one against: the largest
    correlation in the lag range after its first lobe, refined between its neighbours. */
bool referencePitch (const juce::AudioBuffer<float>& audio, double rate, double& frequency, float& confidence)
{
    const int n = audio.getNumSamples();

    // Fewer than 64 samples, or a rate of 0 or below, gives no analysis.
    if (n < 64 || rate <= 0)
        return false;

    std::vector<float> mono ((size_t) n);
    // Averages the channels into one signal. With no channels the sums stay 0, so the peak, the
    // energy and the result are all zero or false.
    const float scale = audio.getNumChannels() > 0 ? 1.0f / (float) audio.getNumChannels() : 1.0f;

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            sum += audio.getSample (c, i);

        mono[(size_t) i] = sum * scale;
    }

    float peak = 0.0f;

    for (auto v : mono)
        peak = std::max (peak, std::abs (v));

    // The window starts at the first sample that reaches a tenth of the peak, which skips a quiet
    // lead-in.
    int onset = 0;

    while (onset < n && std::abs (mono[(size_t) onset]) < 0.1f * peak)
        ++onset;

    // The window is at most 0.25 s long, 11025 samples at 44100 Hz. If the onset leaves less than
    // that before the end, the start is pulled back so the window ends on the last sample.
    const int w = (int) std::min (0.25 * rate, (double) n);

    if (onset > n - w)
        onset = std::max (0, n - w);

    const int len = std::min (n - onset, w);

    if (len < 64)
        return false;

    // Removing the mean keeps a DC offset from raising every lag's correlation. The energy is the
    // lag-0 sum that the confidence is scaled by.
    double mean = 0.0;

    for (int i = 0; i < len; ++i)
        mean += mono[(size_t) (onset + i)];

    mean /= len;
    double energy = 0.0;

    for (int i = 0; i < len; ++i)
        energy += (mono[(size_t) (onset + i)] - mean) * (mono[(size_t) (onset + i)] - mean);

    // Lags cover 2000 Hz down to 30 Hz, which is 22 to 1470 samples at 44100 Hz. They never go
    // beyond the window.
    const int minLag = std::max (1, (int) (rate / 2000));
    const int maxLag = std::min ((int) (rate / 30), len - 1);

    if (minLag >= maxLag || energy <= 0)
        return false;

    std::vector<double> c ((size_t) maxLag + 1);

    // One plain sum per lag over the overlapping part only, so longer lags add up fewer products.
    for (int l = 1; l <= maxLag; ++l)
        for (int i = 0; i < len - l; ++i)
            c[(size_t) l] += (mono[(size_t) (onset + i + l)] - mean) * (mono[(size_t) (onset + i)] - mean);

    // Skips the lobe around lag 0, where nearby samples correlate positively. The search starts at
    // the first lag whose sum is not positive. If every lag stays positive, nothing is found.
    int firstLobeEnd = 1;

    while (firstLobeEnd <= maxLag && c[(size_t) firstLobeEnd] > 0)
        ++firstLobeEnd;

    int best = -1;

    // Keeps the strongest positive sum from minLag or the lobe's end onward, whichever is later.
    // On a tie the shorter lag stays, because only a strictly larger sum replaces it.
    for (int l = std::max (minLag, firstLobeEnd); l <= maxLag; ++l)
        if (c[(size_t) l] > 0 && (best < 0 || c[(size_t) l] > c[(size_t) best]))
            best = l;

    if (best < 0)
        return false;

    double lag = best;

    // Fits a parabola through the peak and its two neighbours. For sums 0.8, 1 and 0.9, d is -0.3
    // and the lag moves by 0.5·(-0.1)/(-0.3) ≈ 0.167. This is skipped on the range's edges and
    // when d is nearly 0.
    if (best > minLag && best < maxLag)
    {
        const double d = c[(size_t) best - 1] - 2 * c[(size_t) best] + c[(size_t) best + 1];

        if (std::abs (d) > 1e-9)
            lag = best + 0.5 * (c[(size_t) best - 1] - c[(size_t) best + 1]) / d;
    }

    frequency = rate / lag;
    // The confidence is the peak's share of the window energy, clamped to 0..1.
    confidence = (float) std::clamp (c[(size_t) best] / energy, 0.0, 1.0);
    return true;
}

// On every input, detectPitch must agree with referencePitch on whether a pitch is found. When one
// is, it must match to double precision for the frequency and float precision for the confidence.
TEST (KeyDetection, FastAnalysisAgreesWithThePlainOne)
{
    struct Row
    {
        juce::AudioBuffer<float> audio;
        double rate;
    };

    const Row rows[] {
        { makeNoise (0.3, 44100.0, 2, 0.5f, 3), 44100.0 },
        { makeNoise (0.01, 8000.0, 1, 0.5f, 4), 8000.0 },         // a window far shorter than the lag range
        { makeTone (123.4, 0.4, 48000.0, 1, 5, 0.05), 48000.0 },
        { makeTone (61.0, 0.5, 96000.0, 2, 3), 96000.0 },
        { makeTone (700.0, 65.0 / 22050.0, 22050.0), 22050.0 },   // 65 samples
        { makeTone (35.0, 0.2, 11025.0), 11025.0 },
    };

    for (const auto& row : rows)
    {
        double fast = 0.0, plain = 0.0;
        float fastConfidence = 0.0f, plainConfidence = 0.0f;
        const auto found = referencePitch (row.audio, row.rate, plain, plainConfidence);
        ASSERT_EQ (detectPitch (row.audio, row.rate, fast, fastConfidence), found);

        if (found)
        {
            EXPECT_DOUBLE_EQ (fast, plain);
            EXPECT_FLOAT_EQ (fastConfidence, plainConfidence);
        }
    }
}
} // namespace
