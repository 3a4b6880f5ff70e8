#include "ExportWriters.h"

#include "processor/UserSettings.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    constexpr int outputBufferBytes = 32768;
    constexpr int maxRoundRobinNumber = 999;

    // No render comes at a lower rate; a lower one would ask for an absurd resampled length.
    constexpr double minimumSourceRate = 1000.0;

    juce::String makeNameWord (const juce::String& categoryName)
    {
        // The emptiness test comes before the filtering: a name without letters or digits gives an empty word.
        if (categoryName.isEmpty())
            return "HIT";

        return categoryName.toUpperCase().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    }

    juce::String makeTimeStamp (const juce::Time& time)
    {
        return time.formatted ("%y%m%d_%H%M%S");
    }

    juce::String getExtension (int format)
    {
        switch (format)
        {
            case 1:  return ".aiff";
            case 2:  return ".flac";
            default: return ".wav";
        }
    }

    double getExportRate (int rate)
    {
        switch (rate)
        {
            case 0:  return 44100.0;
            case 2:  return 96000.0;
            default: return 48000.0;
        }
    }

    std::unique_ptr<juce::AudioFormat> makeFormat (int format)
    {
        switch (format)
        {
            case 1:  return std::make_unique<juce::AiffAudioFormat>();
            case 2:  return std::make_unique<juce::FlacAudioFormat>();
            default: return std::make_unique<juce::WavAudioFormat>();
        }
    }

    int getExportBitDepth (int format, int bitDepth)
    {
        // Only WAV carries 32-bit float; AIFF and FLAC take the float choice as 24-bit integer.
        return (format != 1 && format != 2 && bitDepth == 1) ? 32 : 24;
    }

    /** The buffer's channels (at least one; a buffer without channels gives silence), at the target rate. */
    juce::AudioBuffer<float> prepareExportData (const juce::AudioBuffer<float>& buffer, int channels,
                                                double sourceRate, double targetRate)
    {
        const auto n = buffer.getNumSamples();

        if (std::abs (sourceRate - targetRate) < 1.0)
        {
            juce::AudioBuffer<float> copy (channels, n);
            copy.clear();

            for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()); ++c)
                copy.copyFrom (c, 0, buffer, c, 0, n);

            return copy;
        }

        const auto ratio = sourceRate / targetRate;
        // n * target / source is exact for whole-number rates, so a whole result is not rounded up by error.
        const auto m = juce::jmax (1, (int) std::ceil ((double) n * targetRate / sourceRate));
        juce::AudioBuffer<float> resampled (channels, m);
        resampled.clear();

        for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()); ++c)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            // The bounded overload feeds zeros past the end of the input instead of reading beyond it.
            interpolator.process (ratio, buffer.getReadPointer (c), resampled.getWritePointer (c), m, n, 0);
        }

        return resampled;
    }

    /** Encodes data into a temporary file beside target and moves it into place only when it is whole, so a
        failure never leaves a partial file under the final name, nor harms an older file of that name. */
    template <typename MakeWriter>
    bool writeAudioAtomically (const juce::File& target, const juce::AudioBuffer<float>& data, MakeWriter&& makeWriter)
    {
        const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

        {
            auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), outputBufferBytes);

            if (! stream->openedOk())
                return false;

            auto* rawStream = stream.get();
            std::unique_ptr<juce::AudioFormatWriter> writer (makeWriter (rawStream));

            if (writer == nullptr)
                return false; // the stream is still ours and goes with the temporary file

            juce::ignoreUnused (stream.release()); // the writer owns it now

            if (! writer->writeFromFloatArrays (data.getArrayOfReadPointers(), data.getNumChannels(), data.getNumSamples()))
                return false;

            rawStream->flush();

            if (rawStream->getStatus().failed())
                return false;

            writer.reset(); // completes the header and closes the file
        }

        if (temp.getFile().getSize() <= 0)
            return false;

        return temp.overwriteTargetFileWithTemporary();
    }
} // namespace

juce::String writeExportFile (const juce::AudioBuffer<float>& buffer,
                              double sourceRate,
                              const juce::File& folder,
                              const juce::String& categoryName,
                              const UserSettings& settings,
                              bool roundRobin)
{
    if (! folder.isDirectory())
        return {};

    const auto n = buffer.getNumSamples();

    if (n <= 0 || ! std::isfinite (sourceRate) || sourceRate < minimumSourceRate)
        return {};

    const auto channels = juce::jmax (1, buffer.getNumChannels());
    const auto targetRate = getExportRate (settings.rate);
    const auto data = prepareExportData (buffer, channels, sourceRate, targetRate);

    const auto word = makeNameWord (categoryName);
    const auto stamp = makeTimeStamp (juce::Time::getCurrentTime());
    const auto extension = getExtension (settings.format);

    juce::File target;

    if (roundRobin)
    {
        const auto base = word + "_" + stamp + "_RR";

        // A name taken by a file or a folder is skipped; with all 999 taken the export fails and touches nothing.
        for (int k = 1; k <= maxRoundRobinNumber && target == juce::File(); ++k)
        {
            const auto candidate = folder.getChildFile (base + juce::String (k).paddedLeft ('0', 3) + extension);

            if (! candidate.exists())
                target = candidate;
        }

        if (target == juce::File())
            return {};
    }
    else
    {
        // An earlier export is never replaced: a second one within the same second (the name's resolution)
        // takes the next free number. A name taken by a folder is skipped too.
        const auto base = word + "_" + stamp;
        target = folder.getChildFile (base + extension);

        for (int k = 2; target.exists() && k <= maxRoundRobinNumber; ++k)
            target = folder.getChildFile (base + "_" + juce::String (k) + extension);

        if (target.exists())
            return {};
    }

    const auto format = makeFormat (settings.format);
    const auto bitsPerSample = getExportBitDepth (settings.format, settings.bitDepth);

    const auto written = writeAudioAtomically (target, data, [&] (juce::OutputStream* stream)
    {
        return format->createWriterFor (stream, targetRate, (unsigned int) channels, bitsPerSample, {}, 0);
    });

    if (! written)
        return {};

    return target.getFullPathName();
}

juce::String makeDragFileName (const juce::String& categoryName)
{
    return makeNameWord (categoryName) + "_" + makeTimeStamp (juce::Time::getCurrentTime()) + ".wav";
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    const auto n = buffer.getNumSamples();

    if (n < 1 || file == juce::File() || file.isDirectory())
        return false;

    const auto channels = juce::jmax (1, buffer.getNumChannels());
    juce::AudioBuffer<float> data (channels, n);
    data.clear();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        data.copyFrom (c, 0, buffer, c, 0, n);

    juce::WavAudioFormat wav;
    return writeAudioAtomically (file, data, [&] (juce::OutputStream* stream)
    {
        return wav.createWriterFor (stream, sampleRate, juce::AudioChannelSet::canonicalChannelSet (channels),
                                    bitsPerSample, {}, 0);
    });
}

} // namespace qm::tonquil
