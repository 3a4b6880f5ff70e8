// Pitch detection time for the longest analysis window: 0.25 s at 96 kHz (24,000 samples, lags 48 to 3,200),
// against the same correlation summed one lag at a time.

#include "engine/KeyDetection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace qm::tonquil;

namespace
{
// The one rate for the generated audio, the correlation bounds and detectPitch, so every figure
// printed is for 96 kHz.
constexpr double rate = 96000.0;

// Stereo copies of one tone of six harmonics at amplitudes 1/h under an exponential decay; at 55
// Hz for 0.5 s that is 48,000 samples per channel, twice the analysis window.
juce::AudioBuffer<float> makeBass (double frequency, double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        double value = 0.0;

        for (int h = 1; h <= 6; ++h)
            value += std::sin (juce::MathConstants<double>::twoPi * frequency * h * i / rate) / h;

        // The harmonic sum stays below 1 + 1/2 + ... + 1/6 ≈ 2.45, so the 0.3 factor keeps samples
        // under about 0.74; the 0.4 s time constant leaves exp(-1.25) ≈ 0.29 of the level at 0.5
        // s.
        value *= 0.3 * std::exp (-i / (0.4 * rate));
        audio.setSample (0, i, (float) value);
        audio.setSample (1, i, (float) value);
    }

    return audio;
}

/** The sums as a plain loop writes them: one pass over the window per lag. */
double plainCorrelationSeconds (const juce::AudioBuffer<float>& audio, double& checksum)
{
    const int len = (int) (0.25 * rate);
    // 96,000 / 2,000 = 48 and 96,000 / 30 = 3,200: lags for 2 kHz down to 30 Hz over 24,000
    // samples; the 3,153 lags make about 70.6 million products.
    const int minLag = (int) (rate / 2000), maxLag = (int) (rate / 30);
    const auto* x = audio.getReadPointer (0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> c ((size_t) maxLag + 1);

    for (int l = minLag; l <= maxLag; ++l)
        for (int i = 0; i < len - l; ++i)
            c[(size_t) l] += (double) x[i + l] * x[i];

    checksum = c[(size_t) maxLag];
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Seconds of each run, sorted, so front() is the fastest and the middle element the median.
template <typename Function>
std::vector<double> timeRuns (int runs, Function&& function)
{
    std::vector<double> times;

    for (int r = 0; r < runs; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        function();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    return times;
}
} // namespace

int main()
{
    const auto audio = makeBass (55.0, 0.5);
    double frequency = 0.0;
    float confidence = 0.0f;
    bool found = false;

    // Thirty runs; the outputs are overwritten each time, so the printed pitch and confidence are
    // those of the last run.
    const auto times = timeRuns (30, [&] { found = detectPitch (audio, rate, frequency, confidence); });
    std::printf ("detectPitch, 0.25 s window at 96 kHz: min %.2f ms, median %.2f ms (found %s, %.3f Hz, confidence %.3f)\n",
                 times.front() * 1000.0, times[times.size() / 2] * 1000.0, found ? "yes" : "no", frequency, confidence);

    double checksum = 0.0;
    std::vector<double> plain;

    for (int r = 0; r < 5; ++r)
        plain.push_back (plainCorrelationSeconds (audio, checksum));

    std::sort (plain.begin(), plain.end());
    std::printf ("the same sums one lag at a time: min %.2f ms (checksum %.3g)\n", plain.front() * 1000.0, checksum);

    // The file name is tried first; its pattern search is the common cost.
    const char* names[] { "808 Fs.wav", "bass_F1.wav", "Sub Boom Long 04.wav", "pad key of e.wav", "lead_Cmaj.wav" };
    double semitones = 0.0;
    int keys = 0;
    // Each run makes 10,000 calls cycling the five names; keys counts hits over all five runs, and
    // the per-name figure divides the fastest run by 10,000.
    const auto nameTimes = timeRuns (5, [&]
    {
        for (int i = 0; i < 10000; ++i)
            keys += detectKeyFromFileName (names[i % 5], semitones) ? 1 : 0;
    });
    std::printf ("detectKeyFromFileName: %.2f us per name\n", nameTimes.front() * 1e6 / 10000.0);
    // Exits with 1 when none of the 50,000 calls reports a key.
    return keys > 0 ? 0 : 1;
}
