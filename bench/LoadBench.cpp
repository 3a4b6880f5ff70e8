// Time from a dropped folder to the sample being installed in the slot, for a 1-second file, with the
// message loop running as in the plug-in. Prints figures; asserts nothing.

#include "processor/TonquilProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace qm::tonquil;

namespace
{
void writeTone (const juce::File& file, double seconds, double rate)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * i / rate));

    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer takes ownership of the stream; both are flushed and closed when the writer goes
    // out of scope at the end of the function.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Milliseconds from giving slot 0 the folder until its current sample is this file and the slot's
// scan flag is clear; the wait has no time limit.
double timeToInstall (TonquilProcessor& processor, const juce::File& folder, const juce::File& file)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.setSlotFolder (0, folder.getFullPathName());

    for (;;)
    {
        auto sample = processor.slotEngines[0].getCurrentSample();

        if (sample != nullptr && sample->filePath == file.getFullPathName() && ! processor.scanStatus[0].scanning.load())
            return juce::Time::getMillisecondCounterHiRes() - start;

        // Pumping the message loop in 1 ms steps lets work posted to the message thread run
        // between checks, as it would in the plug-in.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonquil-load-bench", "");

    struct Case { const char* label; double fileRate; double engineRate; };

    std::printf ("| file | engine rate | first load (ms) | median of 10 reloads, same file (ms) |\n|---|---|---|---|\n");

    // Both cases use a 44.1 kHz file; the second plays it in a 48 kHz engine. Each gets its own
    // folder, named from the engine rate.
    for (auto c : { Case { "1 s stereo WAV 44.1 kHz", 44100.0, 44100.0 }, Case { "1 s stereo WAV 44.1 kHz", 44100.0, 48000.0 } })
    {
        const auto folder = temp.getChildFile (juce::String (c.engineRate));
        const auto file = folder.getChildFile ("kick_01.wav");
        writeTone (file, 1.0, c.fileRate);

        TonquilProcessor processor;
        processor.prepareToPlay (c.engineRate, 256);
        const auto first = timeToInstall (processor, folder, file);

        // Later drops of the same folder find the decoded sample in the cache.
        std::vector<double> times;

        for (int i = 0; i < 10; ++i)
        {
            // Slot 0 is cleared before each reload so that the wait in timeToInstall ends on a new
            // install.
            processor.slotEngines[0].clearSampleBuffer();
            times.push_back (timeToInstall (processor, folder, file));
        }

        std::sort (times.begin(), times.end());
        // With 10 sorted times, index 5 is the upper of the two middle values.
        std::printf ("| %s | %.1f kHz | %.2f | %.2f |\n", c.label, c.engineRate / 1000.0, first, times[times.size() / 2]);
    }

    temp.deleteRecursively();
    return 0;
}
