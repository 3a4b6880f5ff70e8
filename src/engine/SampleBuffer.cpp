#include "SampleBuffer.h"

#include <cmath>
#include <limits>

namespace qm::tonquil
{

namespace
{
    /** A damaged or hostile header can claim far more audio than the file holds, and the claimed length is
        allocated and cleared before anything is decoded. Uncompressed files cannot hold more frames than
        their bytes allow; FLAC and Ogg Vorbis hold at most a few thousand frames per byte (blocks of pure
        silence), so 8192 per byte bounds them without cutting any real file. */
    juce::int64 maxFramesTheFileCanHold (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
    {
        const auto format = reader.getFormatName();

        if (format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName())
        {
            const auto bytesPerFrame = juce::jmax (1, (int) reader.numChannels * (int) reader.bitsPerSample / 8);
            return juce::jmax ((juce::int64) 1, fileBytes / bytesPerFrame);
        }

        return juce::jmax ((juce::int64) 1, fileBytes) * 8192;
    }
}

SampleBuffer::Ptr loadSampleBuffer (const juce::String& filePath, double targetRate, juce::AudioFormatManager& formatManager)
{
    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
        return nullptr;

    const juce::File file (filePath);

    if (! file.existsAsFile())
        return nullptr;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return nullptr;

    // A target rate that is not a sane positive number would make the resampler's ratio meaningless.
    if (! (targetRate > 0.0) || ! std::isfinite (targetRate))
        return nullptr;

    const int channels = reader->numChannels == 0 ? 1 : (reader->numChannels > 2 ? 2 : (int) reader->numChannels);
    const auto length = (int) juce::jmin (reader->lengthInSamples,
                                          maxFramesTheFileCanHold (*reader, file.getSize()),
                                          (juce::int64) std::numeric_limits<int>::max());
    const auto sourceRate = (reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate)) ? reader->sampleRate : targetRate;

    juce::AudioBuffer<float> decoded;

    try
    {
        decoded.setSize (channels, length);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // a header that claims more samples than memory can hold
    }

    decoded.clear();
    reader->read (&decoded, 0, length, 0, true, channels > 1);

    SampleBuffer::Ptr result = new SampleBuffer();
    result->sampleRate = targetRate;
    result->filePath = filePath;

    if (std::abs (sourceRate - targetRate) < 1.0)
    {
        result->audio = std::move (decoded);
        return result;
    }

    const auto ratio = sourceRate / targetRate;
    const auto newLength = std::ceil (length / ratio);

    if (newLength > (double) std::numeric_limits<int>::max())
        return nullptr;

    const auto outLength = juce::jmax (1, (int) newLength);

    try
    {
        result->audio.setSize (channels, outLength);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }

    for (int c = 0; c < channels; ++c)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (ratio, decoded.getReadPointer (c), result->audio.getWritePointer (c), outLength,
                              length, 0);
    }

    return result;
}

} // namespace qm::tonquil
