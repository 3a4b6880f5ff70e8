// Render cost of the live path and the offline renderer. Prints Markdown tables; asserts nothing.
//
// Live: four slots sounding 3-second samples with every effect on (and, for comparison, at the default
// settings), a note-on every 250 ms, at 44.1, 48 and 96 kHz in blocks of 64, 256 and 1024, as a
// real-time factor (audio time / processing time).
// Offline: one 3-second render at 48 kHz, median of several runs.
// Targets: live at 48 kHz / 256 >= 300x real time; offline 3 s render <= 10 ms on one core.
// With --target-only, only those two cases, measured for longer (for a profiler).

#include "processor/TonquilProcessor.h"
#include "render/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace qm::tonquil;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void set (TonquilProcessor& processor, const juce::String& id, float value)
{
    processor.parameters.getRawParameterValue (id)->store (value);
}

/** A decaying stereo tone with some noise: a drum-like 3-second sample. */
SampleBuffer::Ptr makeSample (double sampleRate, double frequency, int seed)
{
    const int length = (int) (3.0 * sampleRate);
    SampleBuffer::Ptr sample = new SampleBuffer();
    sample->audio.setSize (2, length);
    sample->sampleRate = sampleRate;

    juce::Random random (seed);

    for (int k = 0; k < length; ++k)
    {
        const auto t = (double) k / sampleRate;
        const auto body = std::sin (juce::MathConstants<double>::twoPi * frequency * t) * std::exp (-t * 1.5);
        const auto noise = (random.nextFloat() * 2.0f - 1.0f) * 0.2f;
        sample->audio.setSample (0, k, (float) (0.6 * body) + noise);
        sample->audio.setSample (1, k, (float) (0.6 * body) - noise);
    }

    return sample;
}

/** Four 3-second samples; with everyEffect, every effect on: drive, bit crush (with its global switch),
    bend, attack, band-pass, 48 dB band split, transient emphasis. Otherwise the parameters' defaults. */
void setUp (TonquilProcessor& processor, double sampleRate, bool everyEffect = true)
{
    const double frequencies[] { 60.0, 220.0, 1500.0, 900.0 };

    for (int slot = 0; slot < 4; ++slot)
        processor.slotEngines[slot].setSampleBuffer (makeSample (sampleRate, frequencies[slot], slot + 1));

    if (! everyEffect)
        return;

    for (int slot = 0; slot < 4; ++slot)
    {

        const auto id = [slot] (const char* suffix) { return slotParameterId (slot, suffix); };
        set (processor, id ("sat"), 0.5f);
        set (processor, id ("bits"), 0.3f);
        set (processor, id ("bend_up"), 14.0f);
        set (processor, id ("bend_down"), 4.0f);
        set (processor, id ("btime"), 200.0f);
        set (processor, id ("atk"), 2.0f);
        set (processor, id ("decay"), 1.0f);
    }

    set (processor, "slot3_bp_freq", 2000.0f);
    set (processor, "slot3_bp_width", 1.0f);
    set (processor, "bits_enable", 1.0f);
    set (processor, "xover_slope", 2.0f);
    set (processor, "trans_attack", 80.0f);
    set (processor, "master_decay", 300.0f);
}

/** Real-time factor of processBlock over `seconds` of audio; the best of a few passes. */
double measureLive (double sampleRate, int blockSize, double seconds, bool everyEffect)
{
    TonquilProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setUp (processor, sampleRate, everyEffect);

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    const auto noteInterval = (juce::int64) (0.25 * sampleRate);
    const auto totalSamples = (juce::int64) (seconds * sampleRate);
    double best = 0.0;

    for (int pass = 0; pass < 3; ++pass)
    {
        juce::int64 nextNote = 0;
        const auto start = Clock::now();

        for (juce::int64 position = 0; position < totalSamples; position += blockSize)
        {
            midi.clear();

            while (nextNote < position + blockSize)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), (int) (nextNote - position));
                nextNote += noteInterval;
            }

            processor.processBlock (out, midi);
        }

        best = std::max (best, (double) totalSamples / sampleRate / secondsSince (start));
    }

    return best;
}

double measureOfflineMs (double sampleRate, int runs)
{
    TonquilProcessor processor;
    setUp (processor, sampleRate);

    OfflineRenderer renderer;
    juce::AudioBuffer<float> out;
    const int length = (int) (3.0 * sampleRate);
    renderer.render (processor, out, sampleRate, length); // prepares and sizes once

    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = Clock::now();
        renderer.render (processor, out, sampleRate, length);
        times.push_back (secondsSince (start) * 1000.0);
    }

    return median (times);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // For a profiler: only the target cases, for longer.
    if (argc > 1 && juce::String (argv[1]) == "--target-only")
    {
        std::printf ("live 48 kHz / 256, every effect: %.0fx\n", measureLive (48000.0, 256, 60.0, true));
        std::printf ("offline 3 s at 48 kHz: %.2f ms\n", measureOfflineMs (48000.0, 201));
        return 0;
    }

    for (const bool everyEffect : { true, false })
    {
        std::printf ("Live processBlock, real-time factor (four slots, %s, note-on every 250 ms)\n\n",
                     everyEffect ? "every effect on" : "default settings");
        std::printf ("| rate | block 64 | block 256 | block 1024 |\n");
        std::printf ("|---|---|---|---|\n");

        for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            std::printf ("| %.1f kHz |", sampleRate / 1000.0);

            for (const int blockSize : { 64, 256, 1024 })
            {
                std::printf (" %.0fx |", measureLive (sampleRate, blockSize, 10.0, everyEffect));
                std::fflush (stdout);
            }

            std::printf ("\n");
        }

        std::printf ("\n");
    }

    const auto offlineMs = measureOfflineMs (48000.0, 21);
    std::printf ("Offline render, 3 s at 48 kHz (median of 21 runs)\n\n");
    std::printf ("| render | time |\n|---|---|\n| 3 s at 48 kHz | %.2f ms |\n", offlineMs);

    std::printf ("\nTargets: live at 48 kHz / 256 >= 300x; offline 3 s at 48 kHz <= 10 ms.\n");
    return 0;
}
