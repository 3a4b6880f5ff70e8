#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qm::tonquil
{

struct UserSettings;

/** Writes the exported sample into folder with the format, bit depth and rate of settings; returns the
    full path of the written file, or an empty text on any failure. It never replaces a file: a name that is
    taken gets the next free round-robin number, or, without round robin, "_2", "_3" and so on. */
juce::String writeExportFile (const juce::AudioBuffer<float>& buffer,
                              double sourceRate,
                              const juce::File& folder,
                              const juce::String& categoryName,
                              const UserSettings& settings,
                              bool roundRobin);

/** word + "_" + local time stamp + ".wav" */
juce::String makeDragFileName (const juce::String& categoryName);

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample);

} // namespace qm::tonquil
