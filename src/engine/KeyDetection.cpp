#include "KeyDetection.h"

#include "FileNameCategories.h"

#include <cmath>
#include <regex>
#include <vector>

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 #define TONQUIL_KEY_DETECTION_SSE2 1
#else
 #define TONQUIL_KEY_DETECTION_SSE2 0
#endif

namespace qm::tonquil
{

namespace
{
constexpr double referenceFrequencyC0 = 16.351597831287414;
constexpr float confidenceThreshold = 0.6f;
constexpr double lowestPitchHz = 30.0;
constexpr double highestPitchHz = 2000.0;
constexpr double analysisSeconds = 0.25;
constexpr int minimumSamples = 64;

// std::regex matches recursively; real file names are short, so longer ones are searched by their start only.
constexpr int maxSearchedNameLength = 255;

const std::regex& keyNamePattern()
{
    static const std::regex pattern (R"((?:^|[^a-z0-9])(key[ _\-]?)?([a-g])(#|s|b)?(maj|min)?([0-8])?[0-9]*(?=$|[^a-z0-9]))",
                                     std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

constexpr int lagsPerBlock = 8;

/** The autocorrelation sum over the window for every lag in [fromLag, toLag] (toLag <= length), indexed
    by lag, each summed in ascending order of i exactly as one running sum per lag would. Lags are taken
    in blocks so that one pass over the window serves several lags, each sample of the window is loaded
    once per block and the block's sums are independent of each other, which keeps the arithmetic units
    busy. The zero padding after the window lets every lane of a block run to the first lane's end
    without changing any sum. */
std::vector<double> autocorrelate (const std::vector<double>& paddedWindow, int length, int fromLag, int toLag)
{
    jassert ((int) paddedWindow.size() >= length + lagsPerBlock && toLag <= length);
    std::vector<double> correlation ((size_t) toLag + 1, 0.0);
    const auto* x = paddedWindow.data();

    for (int blockStart = fromLag; blockStart <= toLag; blockStart += lagsPerBlock)
    {
        const auto* shifted = x + blockStart;
        const auto count = length - blockStart;
        double sums[lagsPerBlock] = {};

       #if TONQUIL_KEY_DETECTION_SSE2
        // Two lags per register. Left to itself the compiler vectorises across i instead, where the sums
        // must stay in order and the adds end up scalar.
        __m128d pairs[lagsPerBlock / 2];

        for (auto& pair : pairs)
            pair = _mm_setzero_pd();

        for (int i = 0; i < count; ++i)
        {
            const auto xi = _mm_set1_pd (x[i]);

            for (int m = 0; m < lagsPerBlock / 2; ++m)
                pairs[m] = _mm_add_pd (pairs[m], _mm_mul_pd (_mm_loadu_pd (shifted + i + 2 * m), xi));
        }

        for (int m = 0; m < lagsPerBlock / 2; ++m)
            _mm_storeu_pd (sums + 2 * m, pairs[m]);
       #else
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < lagsPerBlock; ++k)
                sums[k] += shifted[i + k] * x[i];
       #endif

        for (int k = 0; k < lagsPerBlock && blockStart + k <= toLag; ++k)
            correlation[(size_t) (blockStart + k)] = sums[k];
    }

    return correlation;
}
} // namespace

double semitonesToNearestC (double semitones)
{
    auto remainder = std::fmod (semitones, 12.0);

    if (remainder < 0.0)
        remainder += 12.0;

    return remainder <= 6.0 ? -remainder : 12.0 - remainder;
}

int noteLetterToPitchClass (juce::juce_wchar letter, int accidental)
{
    int pitchClass = 0;

    switch (juce::CharacterFunctions::toLowerCase (letter))
    {
        case 'c': pitchClass = 0; break;
        case 'd': pitchClass = 2; break;
        case 'e': pitchClass = 4; break;
        case 'f': pitchClass = 5; break;
        case 'g': pitchClass = 7; break;
        case 'a': pitchClass = 9; break;
        case 'b': pitchClass = 11; break;
        default: return -1;
    }

    return ((pitchClass + accidental) % 12 + 12) % 12;
}

bool detectKeyFromFileName (const juce::String& fileName, double& semitones)
{
    auto name = fileName.toLowerCase();
    const auto dot = name.lastIndexOfChar ('.');

    if (dot >= 1)
        name = name.substring (0, dot);

    const auto text = name.substring (0, maxSearchedNameLength).toStdString();

    try
    {
        for (std::sregex_iterator match (text.begin(), text.end(), keyNamePattern()), end; match != end; ++match)
        {
            const auto& groups = *match;
            const auto counts = groups[1].matched || groups[3].length() > 0 || groups[4].matched || groups[5].matched;

            if (! counts)
                continue;

            const auto accidentalText = groups[3].str();
            const auto accidental = accidentalText == "b" ? -1 : (accidentalText.empty() ? 0 : 1);
            const auto pitchClass = noteLetterToPitchClass ((juce::juce_wchar) groups[2].str()[0], accidental);

            semitones = semitonesToNearestC (pitchClass);
            return true;
        }
    }
    catch (const std::regex_error&)
    {
        // A name the matcher cannot handle names no key.
    }

    return false;
}

bool detectPitch (const juce::AudioBuffer<float>& audio, double sampleRate, double& frequency, float& confidence)
{
    const auto numSamples = audio.getNumSamples();
    const auto numChannels = audio.getNumChannels();

    if (numSamples < minimumSamples || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;

    std::vector<float> mono ((size_t) numSamples, 0.0f);
    const auto channelGain = numChannels > 0 ? 1.0f / (float) numChannels : 1.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            mono[(size_t) i] += samples[i];
    }

    float peak = 0.0f;

    for (auto& value : mono)
    {
        value *= channelGain;
        peak = juce::jmax (peak, std::abs (value));
    }

    const auto threshold = 0.1f * peak;
    int onset = 0;

    while (onset < numSamples && std::abs (mono[(size_t) onset]) < threshold)
        ++onset;

    const auto windowLimit = (int) juce::jmin (analysisSeconds * sampleRate, (double) numSamples);

    if (onset > numSamples - windowLimit)
        onset = juce::jmax (0, numSamples - windowLimit);

    const auto length = juce::jmin (numSamples - onset, windowLimit);

    if (length < minimumSamples)
        return false;

    const auto* window = mono.data() + onset;
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += window[i];

    const auto mean = sum / length;
    std::vector<double> centred ((size_t) (length + lagsPerBlock), 0.0);
    double energy = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto value = (double) window[i] - mean;
        centred[(size_t) i] = value;
        energy += value * value;
    }

    const auto minLag = juce::jmax (1, (int) juce::jmin (sampleRate / highestPitchHz, (double) length));
    const auto maxLag = (int) juce::jmin (sampleRate / lowestPitchHz, (double) (length - 1));

    if (minLag >= maxLag || ! (energy > 0.0))
        return false;

    // Lags still on the correlation's first lobe, before it first falls to zero, are no candidates. Otherwise
    // the largest value would, for any tone below about 90 Hz, be the shortest lag searched (a 55 Hz sine
    // correlates better with itself 0.5 ms later than one period later, over fewer samples) and an 808
    // would read as about 2 kHz. The lobe is followed from lag 1, below the searched range.
    const auto correlation = autocorrelate (centred, length, 1, maxLag);
    int firstCandidate = 1;

    while (firstCandidate <= maxLag && correlation[(size_t) firstCandidate] > 0.0)
        ++firstCandidate;

    int best = -1;

    for (int lag = juce::jmax (minLag, firstCandidate); lag <= maxLag; ++lag)
        if (correlation[(size_t) lag] > 0.0 && (best < 0 || correlation[(size_t) lag] > correlation[(size_t) best]))
            best = lag;

    if (best < 0)
        return false;

    auto lag = (double) best;

    if (best > minLag && best < maxLag)
    {
        const auto before = correlation[(size_t) best - 1];
        const auto at = correlation[(size_t) best];
        const auto after = correlation[(size_t) best + 1];
        const auto curvature = before - 2.0 * at + after;

        if (std::abs (curvature) > 1e-9)
            lag = best + 0.5 * (before - after) / curvature;
    }

    frequency = sampleRate / lag;
    confidence = (float) juce::jlimit (0.0, 1.0, correlation[(size_t) best] / energy);
    return true;
}

TuningResult detectTuningOffset (const juce::String& filePath, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    TuningResult result;
    double semitones = 0.0;

    if (detectKeyFromFileName (fileNameFromPath (filePath), semitones))
        return { true, semitones };

    double frequency = 0.0;
    float confidence = 0.0f;

    if (detectPitch (audio, sampleRate, frequency, confidence) && confidence >= confidenceThreshold && frequency > 0.0)
        result = { true, semitonesToNearestC (12.0 * std::log2 (frequency / referenceFrequencyC0)) };

    return result;
}

} // namespace qm::tonquil
