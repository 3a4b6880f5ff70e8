/*
 * Test helpers that synthesise tones and noise, write them as WAV, AIFF or FLAC, read files back,
 * keep a throwaway folder, pump the message loop and estimate a tone's pitch. Generated audio
 * repeats exactly from run to run: tones draw their noise burst from seed 42, and noise draws from
 * the caller's seed. writeToneFile chains makeTone into writeAudioFile. readAudioFile reports an
 * unreadable file through ReadBack's ok flag.
 */
#include "TestAudio.h"

#include <cmath>
#include <unistd.h>

namespace qm::tonquil::test
{

// The process id together with a fresh UUID keeps folders apart, both between parallel test
// processes and within one process.
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tonquil-test-" + juce::String (getpid()) + "-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

juce::AudioBuffer<float> makeTone (double frequency, double seconds, double sampleRate, int channels,
                                   int harmonics, double noiseAttackSeconds, float level)
{
    // At least one sample, even when seconds rounds to zero; 0.5 s at 44100 Hz gives 22050
    // samples.
    const auto length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (42);
    const auto noiseSamples = (int) (noiseAttackSeconds * sampleRate);

    for (int i = 0; i < length; ++i)
    {
        double value = 0.0;

        // Harmonic h sits at h times the frequency, with amplitude 1/h.
        for (int h = 1; h <= harmonics; ++h)
            value += std::sin (juce::MathConstants<double>::twoPi * frequency * h * i / sampleRate) / h;

        // A lone sine peaks at level; with harmonics, the sum is divided by a further 1.5.
        value *= level / (harmonics > 1 ? 1.5 : 1.0);

        // The burst is added on top of the tone, only for the first noiseSamples samples, and is
        // uniform within plus or minus level.
        if (i < noiseSamples)
            value += (random.nextFloat() * 2.0f - 1.0f) * level;

        // Every channel gets the same value.
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, (float) value);
    }

    return audio;
}

juce::AudioBuffer<float> makeNoise (double seconds, double sampleRate, int channels, float level, juce::int64 seed)
{
    const auto length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (seed);

    // Channel by channel, so channel 0 takes the first draws from the seed whatever the channel
    // count.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);

    return audio;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // FileOutputStream writes on at the end of an existing file, so the old file is deleted first
    // and the writer starts from an empty one.
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    // Once a writer exists it owns the stream and deletes it, so releasing here avoids a second
    // deletion. On the failures above, the unique_ptr still deletes the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::File writeToneFile (const juce::File& file, double frequency, double seconds, double sampleRate, int channels)
{
    writeAudioFile (file, makeTone (frequency, seconds, sampleRate, channels), sampleRate);
    return file;
}

ReadBack readAudioFile (const juce::File& file)
{
    ReadBack result;
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    // An unreadable file leaves ok false, an empty buffer and a zero rate.
    if (reader == nullptr)
        return result;

    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = reader->bitsPerSample;
    result.usesFloatingPointData = reader->usesFloatingPointData;
    result.formatName = reader->getFormatName();
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    result.ok = reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // One last look after the deadline, so a condition that came true during the final slice
        // still counts.
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

double estimateFrequency (const float* samples, int numSamples, double sampleRate)
{
    // Counts upward zero crossings with linear interpolation between the first and the last one.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // This is the fractional position of the crossing. Samples of -0.2 at i-1 and 0.6 at i
            // give t = (i-1) + 0.25.
            const auto t = (i - 1) + (double) -samples[i - 1] / ((double) samples[i] - samples[i - 1]);

            // The first crossing only marks the start; each later one closes a full period.
            if (first < 0.0)
                first = t;
            else
                ++crossings;

            last = t;
        }
    }

    // Periods are divided by the samples they span: 100 periods across 44100 samples at 44100 Hz
    // give 100 Hz. With fewer than two crossings the result is 0.
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

} // namespace qm::tonquil::test
