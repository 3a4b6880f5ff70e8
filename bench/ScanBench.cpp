// Folder scan throughput: 5,000 small audio files in nested folders, lengths measured, on a thread-pool
// job as the loader runs it, with the progress counters watched from another thread meanwhile.

#include "engine/SamplePool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

using namespace qm::tonquil;

namespace
{
constexpr int numTopFolders = 10;
constexpr int numSubFolders = 10;
constexpr int filesPerFolder = 50;
// 10 × 10 folders of 50 files: 5,000 files in 100 leaf folders; runScan compares the total it
// reads against this.
constexpr int numFiles = numTopFolders * numSubFolders * filesPerFolder;

// Mono 16-bit at 44.1 kHz; returns false when the file cannot be opened or the format gives no
// writer.
bool writeFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer now owns the stream; before this point the unique_ptr still deletes it if
    // createWriterFor fails, and keeping it afterwards would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Mostly drum hits (measured), with some loops and tonal names (not opened), in WAV, AIFF and FLAC. */
bool makeLibrary (const juce::File& root)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const char* stems[] { "Kick", "Snare", "HH_Closed", "Clap", "perc_loop_120", "bass_F1", "Tom", "Crash" };
    // A fixed seed makes every run write the same lengths and content.
    juce::Random random (1);
    int index = 0;

    for (int top = 0; top < numTopFolders; ++top)
    {
        for (int sub = 0; sub < numSubFolders; ++sub)
        {
            const auto folder = root.getChildFile ("Pack " + juce::String (top)).getChildFile ("Part " + juce::String (sub));
            folder.createDirectory();

            for (int i = 0; i < filesPerFolder; ++i, ++index)
            {
                // nextInt (8000) gives 0 to 7,999, so 2,000 to 9,999 frames, about 45 to 227 ms at
                // 44.1 kHz.
                juce::AudioBuffer<float> audio (1, 2000 + random.nextInt (8000));

                for (int s = 0; s < audio.getNumSamples(); ++s)
                    audio.setSample (0, s, (random.nextFloat() - 0.5f) * 0.5f);

                // One file in ten is FLAC, one in ten AIFF, the rest WAV: 500, 500 and 4,000.
                auto& format = (index % 10 == 0) ? static_cast<juce::AudioFormat&> (flac)
                             : (index % 10 == 1) ? static_cast<juce::AudioFormat&> (aiff)
                                                 : static_cast<juce::AudioFormat&> (wav);
                // The running index keeps names unique across folders; index 10, for example,
                // gives a FLAC file named HH_Closed 10.
                const auto name = juce::String (stems[index % 8]) + " " + juce::String (index) + format.getFileExtensions()[0];

                if (! writeFile (folder.getChildFile (name), format, audio))
                    return false;
            }
        }
    }

    return true;
}

// Figures from one scan; the while-running fields hold only what the polling thread read before
// the job's finished flag was set.
struct ScanRun
{
    double seconds = 0.0;
    int files = 0;
    int measured = 0;
    int progressSamples = 0;      // distinct filesDone values seen while the scan ran
    int lastDoneSeenWhileRunning = 0;
    bool totalSeenWhileRunning = false;
};

ScanRun runScan (const juce::String& folder, juce::AudioFormatManager& formats)
{
    ScanRun run;
    // Shared with the job by reference; the pool is declared after them, so it is destroyed before
    // them.
    std::atomic<int> done { 0 }, total { 0 };
    std::atomic<bool> finished { false };
    juce::StringArray files;
    juce::Array<double> durations;
    juce::ThreadPool pool (1);

    const auto start = std::chrono::steady_clock::now();
    pool.addJob ([&]
    {
        scanSampleFolder (folder, formats, files, durations, &done, &total);
        finished = true;
    });

    std::set<int> seen;

    // Polls every 0.5 ms until the job sets finished.
    while (! finished.load())
    {
        const auto doneNow = done.load();
        const auto totalNow = total.load();

        // Checked again after the reads, so values read once the job has ended do not count as
        // progress seen while running.
        if (! finished.load())
        {
            seen.insert (doneNow);
            run.lastDoneSeenWhileRunning = std::max (run.lastDoneSeenWhileRunning, doneNow);
            run.totalSeenWhileRunning = run.totalSeenWhileRunning || totalNow == numFiles;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    // Includes starting the job and up to one last 0.5 ms sleep after it ends.
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    run.files = files.size();
    // Counts only the files given a positive duration.
    run.measured = (int) std::count_if (durations.begin(), durations.end(), [] (double d) { return d > 0.0; });
    run.progressSamples = (int) seen.size();
    return run;
}
} // namespace

int main()
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonquil-scan-bench", "");
    root.createDirectory();

    std::printf ("Writing %d small audio files in %d nested folders...\n", numFiles, numTopFolders * numSubFolders);

    if (! makeLibrary (root))
    {
        std::printf ("could not write the library\n");
        root.deleteRecursively();
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<double> times;

    // Three full scans of the same folders; the best time is reported against the 2 s target.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        const auto run = runScan (root.getFullPathName(), formats);
        times.push_back (run.seconds);
        std::printf ("scan %d: %d files (%d with a measured length) in %.3f s = %.0f files/s; "
                     "while running: total %s, filesDone seen at %d values up to %d\n",
                     attempt, run.files, run.measured, run.seconds, run.files / run.seconds,
                     run.totalSeenWhileRunning ? "5000 seen" : "not seen", run.progressSamples, run.lastDoneSeenWhileRunning);
    }

    const auto best = *std::min_element (times.begin(), times.end());
    std::printf ("best: %.3f s for %d files = %.0f files/s (target: under 2 s)\n", best, numFiles, numFiles / best);

    // The message thread refilters every pool when the category changes.
    SamplePool pool;
    pool.setFolder (root.getFullPathName());
    const auto filterStart = std::chrono::steady_clock::now();
    // Six categories on one pool; the printed figure is the total time divided by six.
    constexpr int categories[] { 0, 1, 4, 8, 9, 11 };

    for (auto category : categories)
        pool.filterForCategory (category, category == 8, false);

    const auto filterSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - filterStart).count();
    std::printf ("filterForCategory over %d files: %.1f ms per category\n", pool.files.size(),
                 1000.0 * filterSeconds / (double) std::size (categories));

    // Removes the whole generated library.
    root.deleteRecursively();
    return 0;
}
