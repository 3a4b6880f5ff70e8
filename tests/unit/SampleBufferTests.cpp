/*
 * Tests sample loading and caching with GoogleTest. loadSampleBuffer reads an audio file through a
 * JUCE AudioFormatManager into a SampleBuffer labelled with a target rate. SampleCache holds such
 * buffers under string keys within a byte budget and evicts the least recently used. The loading
 * tests write real files into a TempFolder, load them through the Loader helper, and compare
 * lengths, channels and samples with what was written. The cache tests use bufferOfMiB to make
 * buffers of known size, then follow entry counts, bytes in use and reference counts through put,
 * get and clear.
 */
#include "engine/SampleBuffer.h"
#include "engine/SampleCache.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm::tonquil;
using namespace qm::tonquil::test;

namespace
{
// Owns a format manager with the basic formats registered, so each test can load without repeating
// that setup.
struct Loader
{
    Loader() { formats.registerBasicFormats(); }

    // loadSampleBuffer takes a path string, so the file is passed by its full path name.
    SampleBuffer::Ptr load (const juce::File& file, double targetRate) { return loadSampleBuffer (file.getFullPathName(), targetRate, formats); }

    juce::AudioFormatManager formats;
};

/** Audio whose channels differ, so that a test can tell which file channel landed where. */
juce::AudioBuffer<float> distinctChannels (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);

    // Channel c gets amplitude 0.1 × (c + 1) and a phase step of 0.01 × (c + 1). For example,
    // channel 0 peaks near 0.1 and channel 5 near 0.6, so any swap or mix of channels shows in a
    // sample comparison.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, 0.1f * (float) (c + 1) * std::sin (0.01f * (float) (i + 1) * (float) (c + 1)));

    return audio;
}

/** A RIFF/WAVE header of 16-bit PCM whose data chunk claims dataBytes, followed by presentBytes of data. */
juce::MemoryBlock wavWithClaimedData (int channels, juce::uint32 dataBytes, int presentBytes)
{
    // Builds a canonical 44-byte header by hand so the size fields can lie; MemoryOutputStream
    // writes the integers little-endian, as WAV needs.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts 4 bytes for "WAVE", 24 for the fmt chunk and 8 for the data chunk
    // header, hence 36 plus the data.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    // Byte rate is rate × channels × 2 bytes per 16-bit sample; for stereo that is 176400.
    out.writeInt (44100 * channels * 2);
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    // The claimed data size is written independently of how many bytes follow, which is the point
    // of the helper.
    out.writeInt ((int) dataBytes);

    // Filler bytes only, so the reader has something to decode up to the real end of the file.
    for (int i = 0; i < presentBytes; ++i)
        out.writeByte ((char) (i * 37));

    return out.getMemoryBlock();
}

// 262144 floats of 4 bytes make exactly 1 MiB per unit in one channel, so the cache's byte counts
// come out in whole MiB.
SampleBuffer::Ptr bufferOfMiB (int mebibytes)
{
    SampleBuffer::Ptr buffer = new SampleBuffer();
    buffer->audio.setSize (1, mebibytes * 262144);
    return buffer;
}
} // namespace

//==============================================================================
TEST (SampleBufferLoad, ResamplesOnlyWhenTheRatesDifferByAHertzOrMore)
{
    TempFolder temp;
    const auto file = temp.getChild ("tone.wav");
    const auto original = makeTone (1000.0, 0.1, 48000.0);
    ASSERT_TRUE (writeAudioFile (file, original, 48000.0, 24));

    // targetRate is the rate asked for, resampled whether the loader converted, and length the
    // expected frame count.
    struct Case { double targetRate; bool resampled; int length; };

    // Rates less than one hertz from the file's 48000 keep the samples unchanged. 48001 is
    // resampled: 4800 × 48001 / 48000 = 4800.1 frames, which comes out as 4801.
    for (const auto& c : { Case { 48000.0, false, 4800 }, Case { 48000.5, false, 4800 }, Case { 47999.5, false, 4800 },
                           Case { 48001.0, true, 4801 }, Case { 24000.0, true, 2400 }, Case { 96000.0, true, 9600 } })
    {
        SCOPED_TRACE (testing::Message() << "target " << c.targetRate);
        Loader loader;
        const auto sample = loader.load (file, c.targetRate);
        ASSERT_NE (sample, nullptr);

        EXPECT_EQ (sample->sampleRate, c.targetRate); // labelled with the engine rate either way
        EXPECT_EQ (sample->filePath, file.getFullPathName());
        EXPECT_EQ (sample->keyOffsetSemitones, 0.0);
        EXPECT_FALSE (sample->keyFound);
        ASSERT_EQ (sample->audio.getNumChannels(), 1);
        EXPECT_EQ (sample->audio.getNumSamples(), c.length);

        // Without resampling, the 24-bit file must read back within 1e-6 of the float tone that
        // was written.
        if (! c.resampled)
        {
            for (int i = 0; i < c.length; ++i)
                ASSERT_NEAR (sample->audio.getSample (0, i), original.getSample (0, i), 1.0e-6f) << "sample " << i;
        }
        else
        {
            // The tone keeps its pitch in seconds.
            const auto frequency = estimateFrequency (sample->audio.getReadPointer (0), c.length, c.targetRate);
            // Pitch is checked rather than samples, because resampling changes every value but
            // must keep 1000 Hz at the new rate.
            EXPECT_NEAR (frequency, 1000.0, 2.0);
        }
    }
}

TEST (SampleBufferLoad, DownsamplingKeepsAtLeastOneFrame)
{
    TempFolder temp;

    // Halving the rate from 96000 to 48000 Hz: 100 frames give 50, 3 give 2 (1.5 rounded up) and 1
    // gives 1, never 0.
    for (const auto& [frames, expected] : std::initializer_list<std::pair<int, int>> { { 1, 1 }, { 100, 50 }, { 3, 2 } })
    {
        const auto file = temp.getChild ("short" + juce::String (frames) + ".wav");
        // The noise lasts frames / 96000 s, which is exactly frames frames at 96000 Hz.
        ASSERT_TRUE (writeAudioFile (file, makeNoise (frames / 96000.0, 96000.0), 96000.0));
        Loader loader;
        const auto sample = loader.load (file, 48000.0);
        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (sample->audio.getNumSamples(), expected) << frames << " frames";
    }
}

TEST (SampleBufferLoad, KeepsOneOrTwoChannels)
{
    TempFolder temp;

    // A six-channel file is cut down to two, and those two must be the file's first two channels.
    for (const auto& [fileChannels, expected] : std::initializer_list<std::pair<int, int>> { { 1, 1 }, { 2, 2 }, { 6, 2 } })
    {
        SCOPED_TRACE (testing::Message() << fileChannels << " channels in the file");
        const auto file = temp.getChild ("channels" + juce::String (fileChannels) + ".wav");
        const auto original = distinctChannels (fileChannels, 500);
        ASSERT_TRUE (writeAudioFile (file, original, 44100.0, 24));

        Loader loader;
        const auto sample = loader.load (file, 44100.0);
        ASSERT_NE (sample, nullptr);
        ASSERT_EQ (sample->audio.getNumChannels(), expected);
        ASSERT_EQ (sample->audio.getNumSamples(), 500);

        for (int c = 0; c < expected; ++c)
            for (int i = 0; i < 500; ++i)
                ASSERT_NEAR (sample->audio.getSample (c, i), original.getSample (c, i), 1.0e-6f) << "channel " << c << " sample " << i;
    }
}

TEST (SampleBufferLoad, ReadsEveryBasicFormat)
{
    TempFolder temp;

    for (const auto* name : { "tone.wav", "tone.aiff", "tone.flac" })
    {
        // 0.2 s at 44100 Hz makes 8820 stereo frames in each of WAV, AIFF and FLAC.
        const auto file = writeToneFile (temp.getChild (name), 440.0, 0.2, 44100.0, 2);
        Loader loader;
        const auto sample = loader.load (file, 44100.0);
        ASSERT_NE (sample, nullptr) << name;
        EXPECT_EQ (sample->audio.getNumChannels(), 2) << name;
        EXPECT_EQ (sample->audio.getNumSamples(), 8820) << name;
    }
}

TEST (SampleBufferLoad, BadFilesGiveNothingAndNeverCrash)
{
    TempFolder temp;
    // A valid file's bytes supply a real header that is then cut short.
    const auto valid = writeToneFile (temp.getChild ("valid.wav"), 440.0, 0.1);
    juce::MemoryBlock validBytes;
    ASSERT_TRUE (valid.loadFileAsData (validBytes));

    const auto write = [&] (const char* name, const void* data, size_t size)
    {
        const auto file = temp.getChild (name);
        file.replaceWithData (data, size);
        return file;
    };

    temp.getChild ("folder.wav").createDirectory();
    const auto emptyWav = temp.getChild ("empty-audio.wav");
    // A WAV that parses correctly but holds zero frames must still be refused.
    ASSERT_TRUE (writeAudioFile (emptyWav, juce::AudioBuffer<float> (1, 0), 44100.0));

    const juce::String text ("This is not audio, only words that pretend to be a file of sound.");
    juce::MemoryBlock garbage (4096);
    juce::Random random (3);

    // The fixed seed 3 makes the random bytes the same on every run, so a failure can be repeated.
    for (size_t i = 0; i < garbage.getSize(); ++i)
        static_cast<char*> (garbage.getData())[i] = (char) random.nextInt (256);

    struct Case { const char* name; juce::File file; };

    // Each case must give nullptr: a directory, a missing file, an unregistered extension, text
    // under a .wav name, an empty file, a file with no frames, a header cut at 20 bytes, and
    // random bytes under each basic extension.
    const Case cases[] {
        { "folder", temp.getChild ("folder.wav") },
        { "missing file", temp.getChild ("missing.wav") },
        { "unsupported format", write ("notes.txt", text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "text named as WAV", write ("text.wav", text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "zero bytes", write ("zero.wav", "", 0) },
        { "no frames", emptyWav },
        { "cut inside the header", write ("cut-header.wav", validBytes.getData(), 20) },
        { "random bytes as WAV", write ("random.wav", garbage.getData(), garbage.getSize()) },
        { "random bytes as FLAC", write ("random.flac", garbage.getData(), garbage.getSize()) },
        { "random bytes as AIFF", write ("random.aiff", garbage.getData(), garbage.getSize()) },
    };

    for (const auto& c : cases)
    {
        Loader loader;
        EXPECT_EQ (loader.load (c.file, 44100.0), nullptr) << c.name;
    }

    Loader loader;
    // The path itself is checked as well: an empty or relative path gives nullptr.
    EXPECT_EQ (loadSampleBuffer ({}, 44100.0, loader.formats), nullptr) << "empty path";
    EXPECT_EQ (loadSampleBuffer ("relative/valid.wav", 44100.0, loader.formats), nullptr) << "relative path";
}

TEST (SampleBufferLoad, DamagedDataLoadsNoMoreThanTheFileHolds)
{
    TempFolder temp;
    Loader loader;

    // Cut inside the data: the reader fills what is missing with silence.
    const auto valid = writeToneFile (temp.getChild ("valid.wav"), 440.0, 0.1, 44100.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (valid.loadFileAsData (bytes));
    const auto cut = temp.getChild ("cut-data.wav");
    // Keeps the first half of the bytes, so the header survives but the data ends early.
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);

    const auto partial = loader.load (cut, 44100.0);
    ASSERT_NE (partial, nullptr);
    // The cut file can hold at most the 0.1 s × 44100 = 4410 frames of the whole one.
    EXPECT_LE (partial->audio.getNumSamples(), 4410);
    // The first 1000 frames still carry the tone, which shows the part that was present was really
    // read.
    EXPECT_GT (partial->audio.getMagnitude (0, 0, 1000), 0.1f);

    // A header that claims 2 GB of data in a file of a few hundred bytes: no gigabytes are allocated.
    for (const auto channels : { 1, 2 })
    {
        // 400 bytes of 16-bit data make 200 mono or 100 stereo frames, so even after resampling
        // from 44100 to 48000 Hz the result must stay under 500.
        const auto hostile = wavWithClaimedData (channels, 0x7ffffff0u, 400);
        const auto file = temp.getChild ("claims-too-much" + juce::String (channels) + ".wav");
        file.replaceWithData (hostile.getData(), hostile.getSize());

        const auto sample = loader.load (file, 48000.0); // resampled as well
        ASSERT_NE (sample, nullptr);
        EXPECT_LE (sample->audio.getNumSamples(), 500);
    }
}

//==============================================================================
TEST (SampleCache, GetMakesAnEntryTheMostRecentlyUsed)
{
    SampleCache cache;
    const auto a = bufferOfMiB (100), b = bufferOfMiB (100), c = bufferOfMiB (50), d = bufferOfMiB (10);

    cache.put ("a", a);
    cache.put ("b", b);
    cache.put ("c", c);
    // 100 + 100 + 50 = 250 MiB fits the budget, so no entry has been evicted yet.
    EXPECT_EQ (cache.getBytesInUse(), (size_t) 250 << 20);

    // Reading a makes it the most recent, so the next put evicts b, now the oldest, instead of a.
    EXPECT_EQ (cache.get ("a"), a);
    cache.put ("d", d); // 260 MiB: over the budget, and b is now the least recently used

    EXPECT_EQ (cache.get ("b"), nullptr);
    EXPECT_EQ (cache.get ("a"), a);
    EXPECT_EQ (cache.get ("c"), c);
    EXPECT_EQ (cache.get ("d"), d);
    EXPECT_EQ (cache.getNumEntries(), (size_t) 3);
    // Evicting b's 100 MiB leaves 260 − 100 = 160 MiB.
    EXPECT_EQ (cache.getBytesInUse(), (size_t) 160 << 20);
    EXPECT_EQ (b->getReferenceCount(), 1); // the cache let go of it
}

TEST (SampleCache, PutOfAPresentKeyKeepsTheOlderBuffer)
{
    SampleCache cache;
    const auto older = bufferOfMiB (1), newer = bufferOfMiB (2);

    cache.put ("key", older);
    // A second put under a present key leaves the stored buffer as it is.
    cache.put ("key", newer);
    // A nullptr put stores nothing and does not count as an entry.
    cache.put ("nothing", nullptr);

    EXPECT_EQ (cache.get ("key"), older);
    EXPECT_EQ (cache.get ("nothing"), nullptr);
    EXPECT_EQ (cache.getNumEntries(), (size_t) 1);
    // Only the older 1 MiB buffer is counted.
    EXPECT_EQ (cache.getBytesInUse(), (size_t) 1 << 20);
}

TEST (SampleCache, BufferOverTheBudgetIsEvictedInItsOwnPut)
{
    SampleCache cache;
    cache.put ("small", bufferOfMiB (1));

    const auto huge = bufferOfMiB (257);
    // 257 MiB alone exceeds the budget. Eviction then removes the older small entry and the new
    // one too, leaving the cache empty.
    cache.put ("huge", huge);

    EXPECT_EQ (cache.getNumEntries(), (size_t) 0);
    EXPECT_EQ (cache.getBytesInUse(), (size_t) 0);
    EXPECT_EQ (cache.get ("huge"), nullptr);
    // The cache dropped its reference, but the buffer lives on in the test's own pointer with its
    // audio intact.
    EXPECT_EQ (huge->getReferenceCount(), 1); // the holder still has it
    EXPECT_EQ (huge->audio.getNumSamples(), 257 * 262144);
}

TEST (SampleCache, ClearEmptiesEverything)
{
    SampleCache cache;
    SampleBuffer::Ptr stereo = new SampleBuffer();
    stereo->audio.setSize (2, 1000);
    cache.put ("a", bufferOfMiB (3));
    cache.put ("b", stereo);

    // clear drops every entry and resets the byte count to zero.
    cache.clear();
    EXPECT_EQ (cache.get ("a"), nullptr);
    EXPECT_EQ (cache.get ("b"), nullptr);
    EXPECT_EQ (cache.getBytesInUse(), (size_t) 0);

    // After clear, the same buffer can be put again and is counted afresh.
    cache.put ("b", stereo);
    EXPECT_EQ (cache.getBytesInUse(), (size_t) 8000); // channels x samples x 4
}

TEST (SampleCache, KeysTellFilesAndRatesApart)
{
    EXPECT_EQ (makeSampleCacheKey ("/a/kick.wav", 44100.0), makeSampleCacheKey ("/a/kick.wav", 44100.0));
    // Keys differ by rate even when the rates are half a hertz apart, so buffers resampled for
    // different engine rates never share an entry.
    EXPECT_NE (makeSampleCacheKey ("/a/kick.wav", 44100.0), makeSampleCacheKey ("/a/kick.wav", 48000.0));
    EXPECT_NE (makeSampleCacheKey ("/a/kick.wav", 44100.0), makeSampleCacheKey ("/a/kick.wav", 44100.5));
    EXPECT_NE (makeSampleCacheKey ("/a/kick.wav", 44100.0), makeSampleCacheKey ("/b/kick.wav", 44100.0));
}
