/*
 * Unit tests for the export writers makeDragFileName, writeExportFile and writeWavFile. Each test
 * renders short tone buffers and writes them into its own TempFolder. It then reads the results
 * back with readAudioFile and checks names, encodings, sample rates and content, and that failed
 * writes leave the folder as it was. Expected names accept any timestamp between the clock
 * readings taken before and after a call. Tests that pre-create colliding files prepare names for
 * the current second and the next three, then assert the writes finished inside that window.
 */
#include "processor/UserSettings.h"
#include "render/ExportWriters.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qm::tonquil;
using namespace qm::tonquil::test;

namespace
{
// The writers stamp names with the local time. Tests take the time before and after a call and accept any
// second in between, or prepare names for the next few seconds, so they never flake at a second boundary.
juce::String stampOf (juce::int64 millis)
{
    // The pattern gives 13 characters in local time: six digits of two-digit year, month and day,
    // an underscore, then six digits of hour, minute and second.
    return juce::Time (millis).formatted ("%y%m%d_%H%M%S");
}

juce::StringArray stampsBetween (juce::int64 startMillis, juce::int64 endMillis)
{
    juce::StringArray stamps;

    // Starting from the whole second at or below startMillis gives one stamp per second touched.
    // For example, start 12345 and end 14100 visit t = 12000, 13000 and 14000, giving three
    // stamps. Duplicate stamps are skipped.
    for (auto t = startMillis - startMillis % 1000; t <= endMillis; t += 1000)
        stamps.addIfNotAlreadyThere (stampOf (t));

    return stamps;
}

juce::int64 now() { return juce::Time::currentTimeMillis(); }

// Only format, bitDepth and rate are set; every other field keeps its default. The values are list
// indexes, as the read-back table shows. Format 0, 1 and 2 give WAV, AIFF and FLAC. bitDepth 0
// gives 24-bit integer and 1 gives 32-bit float where the format allows it. Rate 0, 1 and 2 give
// 44.1, 48 and 96 kHz.
UserSettings makeSettings (int format, int bitDepth, int rate)
{
    UserSettings settings;
    settings.format = format;
    settings.bitDepth = bitDepth;
    settings.rate = rate;
    return settings;
}

/** Two different tones, so a swapped or dropped channel shows. */
juce::AudioBuffer<float> makeStereoRender (double sampleRate, double seconds = 0.25)
{
    // The read-back test expects the left tone to peak near 0.5 and the right near 0.25, so these
    // calls fix the levels it checks.
    auto left = makeTone (1000.0, seconds, sampleRate, 1);
    auto right = makeTone (3000.0, seconds, sampleRate, 1, 1, 0.0, 0.25f);
    juce::AudioBuffer<float> render (2, left.getNumSamples());
    render.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    render.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
    return render;
}

// Walks a's channels and samples only, so b must be at least as large; callers assert equal sizes
// first.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float difference = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            difference = juce::jmax (difference, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return difference;
}

juce::Array<juce::File> allFilesIn (const juce::File& folder)
{
    // Not recursive, and it counts folders as well as files, so a leftover temporary directory
    // would also change the counts the tests compare.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}
} // namespace

//==============================================================================
TEST (ExportWriters, NameWordsAndDragFileName)
{
    struct Case { const char* category; const char* word; };

    // The word is the category in upper case with everything but letters and digits removed; only
    // an empty category falls back to HIT.
    for (const auto& c : { Case { "Snare", "SNARE" },
                           Case { "Kick", "KICK" },
                           Case { "Shaker / Tambourine", "SHAKERTAMBOURINE" },
                           Case { "Cymbal / Ride", "CYMBALRIDE" },
                           Case { "808", "808" },
                           Case { "", "HIT" },
                           Case { "/ -", "" } }) // no letter or digit: the word is empty, not HIT
    {
        // The clock is read on both sides of the call so any stamp the writer could have used is
        // accepted.
        const auto before = now();
        const auto name = makeDragFileName (c.category);
        const auto after = now();

        juce::StringArray expected;

        for (const auto& stamp : stampsBetween (before, after))
            expected.add (juce::String (c.word) + "_" + stamp + ".wav");

        EXPECT_TRUE (expected.contains (name)) << c.category << " -> " << name;
    }
}

TEST (ExportWriters, PlainNameCarriesWordStampAndFormatExtension)
{
    TempFolder temp;
    const auto render = makeStereoRender (44100.0, 0.05);

    struct Case { int format; const char* extension; };

    // Format 7 is outside the list and falls back to WAV, so its extension is .wav.
    for (const auto& c : { Case { 0, ".wav" }, Case { 1, ".aiff" }, Case { 2, ".flac" }, Case { 7, ".wav" } })
    {
        // A folder each: two exports of one second never share a name.
        const auto folder = temp.getChild ("format" + juce::String (c.format));
        ASSERT_TRUE (folder.createDirectory());

        const auto before = now();
        // The last argument false asks for a plain name without a round-robin number; the writer
        // returns the full path, which is compared as a string.
        const auto path = writeExportFile (render, 44100.0, folder, "Snare", makeSettings (c.format, 0, 0), false);
        const auto after = now();

        juce::StringArray expected;

        for (const auto& stamp : stampsBetween (before, after))
            expected.add (folder.getChildFile ("SNARE_" + stamp + c.extension).getFullPathName());

        EXPECT_TRUE (expected.contains (path)) << path;
        EXPECT_TRUE (juce::File (path).existsAsFile());
    }
}

//==============================================================================
TEST (ExportWriters, EncodingsRatesAndContentReadBack)
{
    struct Case
    {
        int format, bitDepth, rate;
        const char* formatName;
        unsigned int bits;
        bool isFloat;
        double fileRate;
    };

    // The first three fields are the settings passed in; the rest are what the file read back must
    // report.
    const Case cases[] = {
        { 0, 0, 1, "WAV file", 24, false, 48000.0 },
        { 0, 1, 1, "WAV file", 32, true, 48000.0 },
        { 1, 0, 1, "AIFF file", 24, false, 48000.0 },
        { 1, 1, 1, "AIFF file", 24, false, 48000.0 }, // AIFF has no float: 24 bits, as FLAC
        { 2, 0, 1, "FLAC file", 24, false, 48000.0 },
        { 2, 1, 1, "FLAC file", 24, false, 48000.0 },
        { 7, 5, 9, "WAV file", 24, false, 48000.0 }, // values outside the lists: WAV, 24-bit, 48 kHz
        { 0, 1, 0, "WAV file", 32, true, 44100.0 },
        { 2, 0, 2, "FLAC file", 24, false, 96000.0 },
    };

    const double renderRate = 48000.0;
    const auto render = makeStereoRender (renderRate);
    const auto n = render.getNumSamples();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("format ") + juce::String (c.format) + " bits " + juce::String (c.bitDepth)
                      + " rate " + juce::String (c.rate));
        TempFolder temp;

        const auto path = writeExportFile (render, renderRate, temp.folder, "Kick", makeSettings (c.format, c.bitDepth, c.rate), false);
        ASSERT_TRUE (path.isNotEmpty());

        const auto back = readAudioFile (juce::File (path));
        ASSERT_TRUE (back.ok);
        EXPECT_EQ (back.formatName, c.formatName);
        EXPECT_EQ (back.bitsPerSample, c.bits);
        EXPECT_EQ (back.usesFloatingPointData, c.isFloat);
        EXPECT_DOUBLE_EQ (back.sampleRate, c.fileRate);
        ASSERT_EQ (back.audio.getNumChannels(), 2);

        // At equal rates the file must match sample for sample. A 24-bit step is 2^-23, about
        // 1.2e-7, so 1e-6 covers quantisation; 32-bit float must round-trip almost exactly.
        if (c.fileRate == renderRate)
        {
            ASSERT_EQ (back.audio.getNumSamples(), n);
            EXPECT_LT (maxDifference (back.audio, render), c.isFloat ? 1.0e-7f : 1.0e-6f);
        }
        else
        {
            // The resampled length rounds up. For example, 12000 render samples at 48 kHz become
            // 11025 at 44.1 kHz and 24000 at 96 kHz.
            const auto expectedLength = (int) std::ceil ((double) n * c.fileRate / renderRate);
            ASSERT_EQ (back.audio.getNumSamples(), expectedLength);

            // Resampled, the tones keep their pitch and level.
            EXPECT_NEAR (estimateFrequency (back.audio.getReadPointer (0), expectedLength, c.fileRate), 1000.0, 2.0);
            // The tolerance scales with the frequency: 6 Hz at 3 kHz against 2 Hz at 1 kHz.
            EXPECT_NEAR (estimateFrequency (back.audio.getReadPointer (1), expectedLength, c.fileRate), 3000.0, 6.0);
            EXPECT_NEAR (back.audio.getMagnitude (0, 0, expectedLength), 0.5f, 0.02f);
            EXPECT_NEAR (back.audio.getMagnitude (1, 0, expectedLength), 0.25f, 0.02f);
        }
    }
}

TEST (ExportWriters, ResamplingNeverReadsPastTheRender)
{
    // A short render in the middle of a larger block of memory whose samples after it are huge: the
    // resampled tail may come from the render and zeros only.
    TempFolder temp;
    // The buffer wraps the first 7 floats without copying: six zeros and a final 1.0, followed by
    // values of 1000 that lie outside the render.
    std::vector<float> memory (64, 1000.0f);
    std::fill (memory.begin(), memory.begin() + 7, 0.0f);
    memory[6] = 1.0f;
    float* channels[] = { memory.data() };
    const juce::AudioBuffer<float> render (channels, 1, 7);

    // 32-bit float WAV at 44.1 kHz, so a stray 1000 read during resampling would be stored
    // unclipped and caught below. The output holds ceil(7 × 44100 / 96000) = ceil(3.2156) = 4
    // samples.
    const auto path = writeExportFile (render, 96000.0, temp.folder, "Perc", makeSettings (0, 1, 0), false);
    ASSERT_TRUE (path.isNotEmpty());

    const auto back = readAudioFile (juce::File (path));
    ASSERT_TRUE (back.ok);
    EXPECT_EQ (back.audio.getNumSamples(), (int) std::ceil (7.0 * 44100.0 / 96000.0));
    // 1.5 leaves room for interpolation overshoot of the unit impulse but not for any of the
    // 1000s.
    EXPECT_LE (back.audio.getMagnitude (0, 0, back.audio.getNumSamples()), 1.5f);
}

//==============================================================================
TEST (ExportWriters, RoundRobinNumbersExportsOfOneSecond)
{
    const auto render = makeStereoRender (44100.0, 0.05);

    // Two exports normally share their second; when they straddle a boundary, try again.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        TempFolder temp;
        // The last argument true numbers the export; the first in a second must carry _RR001.
        const auto first = juce::File (writeExportFile (render, 44100.0, temp.folder, "Snare", makeSettings (0, 0, 0), true));
        const auto second = juce::File (writeExportFile (render, 44100.0, temp.folder, "Snare", makeSettings (0, 0, 0), true));

        ASSERT_TRUE (first.getFileName().endsWith ("_RR001.wav")) << first.getFullPathName();

        // "_RR001.wav" is 10 characters, so dropping them leaves word plus stamp; differing stamps
        // mean the two calls fell in different seconds.
        if (first.getFileName().dropLastCharacters (10) != second.getFileName().dropLastCharacters (10))
            continue;

        EXPECT_TRUE (first.getFileName().startsWith ("SNARE_"));
        EXPECT_EQ (second.getFileName(), first.getFileName().replace ("_RR001", "_RR002"));
        EXPECT_TRUE (first.existsAsFile());
        EXPECT_TRUE (second.existsAsFile());
        return;
    }

    FAIL() << "no two exports fell into one second";
}

TEST (ExportWriters, RoundRobinWithEveryNumberTakenFailsAndTouchesNothing)
{
    TempFolder temp;
    const auto render = makeStereoRender (44100.0, 0.05);

    // Take 001 to 999 for this second and the next three.
    const auto start = now();
    // Up to four seconds: start 12345 gives stamps for 12000, 13000, 14000 and 15000, so about
    // 3996 empty files are made.
    const auto stamps = stampsBetween (start, start + 3000);

    for (const auto& stamp : stamps)
        for (int k = 1; k <= 999; ++k)
            ASSERT_TRUE (temp.getChild ("SNARE_" + stamp + "_RR" + juce::String (k).paddedLeft ('0', 3) + ".wav").create());

    const auto path = writeExportFile (render, 44100.0, temp.folder, "Snare", makeSettings (0, 0, 0), true);
    // Past the prepared seconds a new stamp would have free numbers, and an empty path would no
    // longer prove the refusal.
    ASSERT_LT (now(), start + 3000) << "the export took longer than the prepared seconds";

    EXPECT_TRUE (path.isEmpty()) << path;

    const auto files = allFilesIn (temp.folder);
    // No file was added and, checked by size below, none of the empty files was overwritten.
    EXPECT_EQ (files.size(), stamps.size() * 999);

    for (const auto& file : files)
        ASSERT_EQ (file.getSize(), 0) << file.getFileName();
}

//==============================================================================
TEST (ExportWriters, PlainExportNeverReplacesAnOlderFile)
{
    TempFolder temp;
    const auto render = makeStereoRender (44100.0, 0.05);

    const auto start = now();
    const auto stamps = stampsBetween (start, start + 3000);

    const auto writeOldFiles = [&] (const char* extension)
    {
        for (const auto& stamp : stamps)
            ASSERT_TRUE (temp.getChild ("SNARE_" + stamp + extension).replaceWithText ("old"));
    };

    // A failed export (FLAC takes at most 8 channels) leaves no partial or temporary file behind.
    writeOldFiles (".flac");
    // Nine channels exceed what FLAC takes, so this export must fail after the colliding .flac
    // names exist.
    juce::AudioBuffer<float> nineChannels (9, 64);
    nineChannels.clear();
    EXPECT_TRUE (writeExportFile (nineChannels, 44100.0, temp.folder, "Snare", makeSettings (2, 0, 0), false).isEmpty());
    // Only the old .flac files remain; a partial or temporary file would raise the count.
    EXPECT_EQ (allFilesIn (temp.folder).size(), stamps.size());

    // A successful one takes the next free name: an export of the same second, which a host may still
    // reference, stays as it is.
    writeOldFiles (".wav");
    // With SNARE_<stamp>.wav taken for every prepared second, the first free name gets _2 and the
    // next _3.
    const auto second = writeExportFile (render, 44100.0, temp.folder, "Snare", makeSettings (0, 0, 0), false);
    const auto third = writeExportFile (render, 44100.0, temp.folder, "Snare", makeSettings (0, 0, 0), false);
    ASSERT_LT (now(), start + 3000) << "the exports took longer than the prepared seconds";
    ASSERT_TRUE (second.isNotEmpty());
    ASSERT_TRUE (third.isNotEmpty());

    const auto secondName = juce::File (second).getFileNameWithoutExtension();
    EXPECT_TRUE (secondName.endsWith ("_2")) << secondName;
    // If the second call lands in a new second, that second's plain name is also taken, so it gets
    // _2 there.
    EXPECT_TRUE (juce::File (third).getFileNameWithoutExtension().endsWith ("_3")
                 || juce::File (third).getFileNameWithoutExtension().endsWith ("_2")) << third; // a new second may begin

    const auto back = readAudioFile (juce::File (second));
    ASSERT_TRUE (back.ok);
    EXPECT_EQ (back.audio.getNumSamples(), render.getNumSamples());
    // The old .flac and .wav files for each stamp plus the two new exports.
    EXPECT_EQ (allFilesIn (temp.folder).size(), 2 * stamps.size() + 2);

    for (const auto& stamp : stamps)
        EXPECT_EQ (temp.getChild ("SNARE_" + stamp + ".wav").loadFileAsString(), "old");
}

TEST (ExportWriters, RefusesWhatItCannotWriteAndLeavesNothing)
{
    TempFolder temp;
    const auto render = makeStereoRender (44100.0, 0.05);
    const auto settings = makeSettings (0, 0, 0);

    const auto missing = temp.getChild ("missing");
    // A missing target folder is refused and is not created.
    EXPECT_TRUE (writeExportFile (render, 44100.0, missing, "Snare", settings, false).isEmpty());
    EXPECT_FALSE (missing.exists());

    const auto notAFolder = temp.getChild ("file.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // A path that names a file, not a folder, is refused.
    EXPECT_TRUE (writeExportFile (render, 44100.0, notAFolder, "Snare", settings, false).isEmpty());

    const auto exportFolder = temp.getChild ("exports");
    ASSERT_TRUE (exportFolder.createDirectory());
    // A render with channels but no samples is refused.
    EXPECT_TRUE (writeExportFile (juce::AudioBuffer<float> (2, 0), 44100.0, exportFolder, "Snare", settings, false).isEmpty());

    // Zero, denormal-small, 1 Hz, negative, NaN and infinite render rates are all refused.
    for (const auto rate : { 0.0, 1.0e-300, 1.0, -48000.0, std::nan (""), HUGE_VAL })
        EXPECT_TRUE (writeExportFile (render, rate, exportFolder, "Snare", settings, false).isEmpty()) << rate;

    EXPECT_TRUE (allFilesIn (exportFolder).isEmpty());
}

//==============================================================================
TEST (ExportWriters, WriteWavFileWritesAndReplacesWholeFilesOnly)
{
    TempFolder temp;
    const auto file = temp.getChild ("drag.wav");
    const auto render = makeStereoRender (48000.0, 0.1);

    ASSERT_TRUE (file.replaceWithText ("old"));
    // The file holding "old" is replaced by a full 24-bit WAV at the given rate.
    ASSERT_TRUE (writeWavFile (file, render, 48000.0, 24));

    auto back = readAudioFile (file);
    ASSERT_TRUE (back.ok);
    EXPECT_EQ (back.formatName, "WAV file");
    EXPECT_EQ (back.bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ (back.sampleRate, 48000.0);
    ASSERT_EQ (back.audio.getNumChannels(), 2);
    ASSERT_EQ (back.audio.getNumSamples(), render.getNumSamples());
    EXPECT_LT (maxDifference (back.audio, render), 1.0e-6f);

    // Failures leave the earlier file whole and nothing else behind.
    EXPECT_FALSE (writeWavFile (file, juce::AudioBuffer<float> (2, 0), 48000.0, 24));
    // Bit depth 12 is refused, as is an empty render just above; the earlier file still reads back
    // at full length.
    EXPECT_FALSE (writeWavFile (file, render, 48000.0, 12));
    EXPECT_EQ (readAudioFile (file).audio.getNumSamples(), render.getNumSamples());
    // No temporary file is left beside the target.
    EXPECT_EQ (allFilesIn (temp.folder).size(), 1);

    // A target that is a folder fails, and the folder survives.
    EXPECT_FALSE (writeWavFile (temp.folder, render, 48000.0, 24));
    EXPECT_TRUE (temp.folder.isDirectory());

    // A buffer without channels still makes a whole (silent, mono) file.
    const auto silent = temp.getChild ("silent.wav");
    // Zero channels with 32 samples still produce a file, read back as one silent channel of 32
    // samples.
    ASSERT_TRUE (writeWavFile (silent, juce::AudioBuffer<float> (0, 32), 44100.0, 24));
    back = readAudioFile (silent);
    ASSERT_TRUE (back.ok);
    EXPECT_EQ (back.audio.getNumChannels(), 1);
    EXPECT_EQ (back.audio.getNumSamples(), 32);
    EXPECT_EQ (back.audio.getMagnitude (0, 32), 0.0f);
}
