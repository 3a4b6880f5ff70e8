#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qm::tonquil
{

/** A decoded sample at the engine's rate. Immutable once it has been handed to a slot or the cache,
    so the loader, audio and message threads share it without a lock; the last holder frees it. */
struct SampleBuffer : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SampleBuffer>;

    juce::AudioBuffer<float> audio;     // 1 or 2 channels, at least 1 sample
    double sampleRate = 44100.0;        // the engine rate it was prepared for
    juce::String filePath;
    double keyOffsetSemitones = 0.0;    // tonal categories: transposition to the nearest C
    bool keyFound = false;
};

/** Decodes a whole file and converts it to targetRate; null on any failure. */
SampleBuffer::Ptr loadSampleBuffer (const juce::String& filePath, double targetRate, juce::AudioFormatManager& formatManager);

} // namespace qm::tonquil
