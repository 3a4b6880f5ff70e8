#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace qm::tonquil::test
{

/** A fresh temporary folder, deleted with everything in it when the object goes. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();

    juce::File getChild (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    juce::File folder;
};

/** A sine (with optional harmonics and a noise burst at the start) of the given length. */
juce::AudioBuffer<float> makeTone (double frequency, double seconds, double sampleRate, int channels = 1,
                                   int harmonics = 1, double noiseAttackSeconds = 0.0, float level = 0.5f);

/** White noise of the given length, from a fixed seed. */
juce::AudioBuffer<float> makeNoise (double seconds, double sampleRate, int channels = 1, float level = 0.5f, juce::int64 seed = 1);

/** Writes audio as WAV, AIFF or FLAC by the file's extension (24 bits unless told otherwise). */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 24);

/** A tone file in one call; creates the parent folders. */
juce::File writeToneFile (const juce::File& file, double frequency, double seconds, double sampleRate = 44100.0, int channels = 1);

/** Reads a whole audio file back, with its rate and bit depth. */
struct ReadBack
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool usesFloatingPointData = false;
    juce::String formatName;
    bool ok = false;
};

ReadBack readAudioFile (const juce::File& file);

/** Runs the message loop until the condition holds or the timeout passes; returns the condition. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** The frequency of the strongest zero-crossing rate estimate: good enough for pitch checks of clean tones. */
double estimateFrequency (const float* samples, int numSamples, double sampleRate);

} // namespace qm::tonquil::test
