#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace qm::tonquil
{

/** Per-slot progress of a folder scan; written by the loader and the message thread, read by the window. */
struct SlotScanStatus
{
    std::atomic<bool> scanning { false };
    std::atomic<int> filesDone { 0 };
    std::atomic<int> filesTotal { 0 };
};

/** One slot's folder: its audio files with their lengths, the matches of the current category and the
    current pick. It has no lock: only one thread may work on a pool at a time. */
struct SamplePool
{
    SamplePool();

    /** Installs the result of a scan made elsewhere. */
    void setContents (const juce::String& newFolder, juce::StringArray&& newFiles, juce::Array<double>&& newDurations);

    /** Sets the folder and scans it at once on the calling thread. */
    void setFolder (const juce::String& newFolder);

    /** Rebuilds the matches; the current file stays current when it still matches. */
    void filterForCategory (int category, bool useWholeFolder, bool isFourthSlot);

    /** Makes a match current by its full path; returns its index or -1. */
    int selectFile (const juce::String& file);

    /** Picks a new current match with the caller's generator; -1 when there is none. */
    int pickRandom (juce::Random& random, bool avoidRepeat);

    /** What the status line is made of, copied from a pool so that the folder can be looked up on the
        file system after the pool's lock has been let go. */
    struct StatusSource
    {
        juce::String folder;
        int numMatches = 0;
        int currentIndex = -1;

        /** "NO FILE", "NO MATCH" or "current/matches"; asks the file system whether the folder exists. */
        juce::String getStatusText() const;
    };

    /** A copy of what the status line needs; touches no file. */
    StatusSource getStatusSource() const;

    /** "NO FILE", "NO MATCH" or "current/matches". */
    juce::String getStatusText() const;

    juce::String folder;
    juce::StringArray files;
    juce::Array<double> durations;
    juce::StringArray matches;
    int currentIndex = -1;
    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE (SamplePool)
};

/** Walks a folder recursively for audio files, sorted, with their lengths. Stops early, with what it has
    so far, when the calling thread is a juce::ThreadPoolJob's thread that has been asked to exit. */
void scanSampleFolder (const juce::String& folder,
                       juce::AudioFormatManager& formatManager,
                       juce::StringArray& files,
                       juce::Array<double>& durations,
                       std::atomic<int>* filesDone,
                       std::atomic<int>* filesTotal);

bool isAudioFileName (const juce::String& path);

double getAudioFileDuration (juce::AudioFormatManager& formatManager, const juce::String& path);

} // namespace qm::tonquil
