/*
 * Tests SamplePool, which holds a folder's audio files with their durations, filters them by
 * category into matches, and tracks a current index within those matches. It also tests
 * scanSampleFolder, which fills the file and duration arrays of a folder and reports progress
 * through two atomic counters. The pool tests mostly fill the pool with made-up paths through
 * fill, bypassing disk, then call filterForCategory and compare the match names. The scan tests
 * build real trees in a TempFolder, including links, locked folders and pipes on POSIX systems.
 * They then check order, measured lengths, and that a scan stops early when its ThreadPool job is
 * asked to exit.
 */
#include "engine/SamplePool.h"

#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace qm::tonquil;
using qm::tonquil::test::TempFolder;

namespace
{
// Category numbers as filterForCategory takes them; custom is used below as the category that
// accepts most short files.
constexpr int snare = 0, kick = 1, hat = 4, cymbal = 5, perc = 6, fx = 7, custom = 8, cat808 = 9,
              instrument = 11, instrumentBass = 12;

/** A pool filled with made-up files in a folder that may or may not exist. */
void fill (SamplePool& pool, const juce::String& folder, const std::vector<std::pair<juce::String, double>>& entries)
{
    // Paths and durations are built in step, so entry i of files has its length at index i of
    // durations.
    juce::StringArray files;
    juce::Array<double> durations;

    for (const auto& [name, seconds] : entries)
    {
        files.add (folder + "/" + name);
        durations.add (seconds);
    }

    // The folder need not exist: setContents takes the lists as given, without touching the disk.
    pool.setContents (folder, std::move (files), std::move (durations));
}

juce::StringArray namesOf (const juce::StringArray& paths)
{
    juce::StringArray names;

    // Keeps only the text after the last slash, so expectations can be written as bare file names.
    for (const auto& path : paths)
        names.add (path.fromLastOccurrenceOf ("/", false, false));

    return names;
}

juce::File writeTinyFile (const juce::File& file, double seconds = 0.01)
{
    // A 440 Hz tone at 44100 Hz; 0.01 s by default, long enough to be a readable audio file.
    return qm::tonquil::test::writeToneFile (file, 440.0, seconds, 44100.0);
}

//==============================================================================
TEST (SamplePool, NewPoolIsEmpty)
{
    // A fresh pool has no folder, no files and no matches, and currentIndex −1 means nothing is
    // selected.
    SamplePool pool;
    EXPECT_TRUE (pool.folder.isEmpty());
    EXPECT_TRUE (pool.files.isEmpty());
    EXPECT_TRUE (pool.matches.isEmpty());
    EXPECT_EQ (pool.currentIndex, -1);
    EXPECT_EQ (pool.getStatusText(), "NO FILE");
}

TEST (SamplePool, PickRandom)
{
    SamplePool pool;
    juce::Random random (7);

    // With no matches, pickRandom returns −1 and also resets a stale currentIndex to −1.
    pool.currentIndex = 3;
    EXPECT_EQ (pool.pickRandom (random, true), -1);
    EXPECT_EQ (pool.currentIndex, -1);

    // A single match is returned even when the second argument asks to avoid repeats, since there
    // is nothing else to pick.
    pool.matches = { "/x/a.wav" };
    pool.currentIndex = 0;
    EXPECT_EQ (pool.pickRandom (random, true), 0);
    EXPECT_EQ (pool.currentIndex, 0);

    // With two matches and repeats avoided, the pick from index 0 must be index 1 every time.
    pool.matches = { "/x/a.wav", "/x/b.wav" };

    for (int i = 0; i < 50; ++i)
    {
        pool.currentIndex = 0;
        EXPECT_EQ (pool.pickRandom (random, true), 1);
    }

    // With repeats allowed, 50 picks from seed 7 must reach both indices, including the current
    // one.
    std::set<int> seen;

    for (int i = 0; i < 50; ++i)
    {
        pool.currentIndex = 0;
        seen.insert (pool.pickRandom (random, false));
    }

    EXPECT_EQ (seen, (std::set<int> { 0, 1 }));

    pool.matches = { "/x/a.wav", "/x/b.wav", "/x/c.wav", "/x/d.wav" };
    seen.clear();

    // Each pick becomes the new currentIndex, differs from the previous one, and over 200 picks
    // every one of the four matches appears.
    for (int i = 0; i < 200; ++i)
    {
        const auto before = pool.currentIndex;
        const auto picked = pool.pickRandom (random, true);
        EXPECT_NE (picked, before);
        EXPECT_EQ (picked, pool.currentIndex);
        seen.insert (picked);
    }

    EXPECT_EQ (seen.size(), 4u);
}

TEST (SamplePool, LengthLimits)
{
    struct Row
    {
        const char* name;
        int category;
        bool fourthSlot;
        double seconds;
        bool expected;
    };

    // Each row is one file, its category, whether it sits in the fourth slot, and its duration.
    // Limits shown here: snare 5 s, but 10 s in the fourth slot; cymbal and fx 10 s; 808 5 s;
    // instruments accept 60 s; custom rejects a hat over 5 s.
    const Row rows[] {
        { "snare_01.wav", snare, false, 5.0, true },
        { "snare_01.wav", snare, false, 5.01, false },
        { "shaker_01.wav", snare, true, 5.01, true },
        { "shaker_01.wav", snare, true, 10.0, true },
        { "shaker_01.wav", snare, true, 10.01, false },
        { "crash_01.wav", cymbal, false, 10.0, true },
        { "crash_01.wav", cymbal, false, 10.01, false },
        { "riser_01.wav", fx, false, 10.0, true },
        { "riser_01.wav", fx, false, 10.01, false },
        { "808_long.wav", cat808, false, 5.0, true },
        { "808_long.wav", cat808, false, 5.01, false },
        { "piano_C3.wav", instrument, false, 60.0, true },
        { "bass_E1.wav", instrumentBass, false, 60.0, true },
        { "hat_01.wav", custom, false, 5.01, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.name) + " " + juce::String (row.seconds));
        SamplePool pool;
        fill (pool, "/lib", { { row.name, row.seconds } });
        // The second argument is set for the custom category and for the fourth slot, matching how
        // the other tests here call it.
        pool.filterForCategory (row.category, row.category == custom || row.fourthSlot, row.fourthSlot);
        EXPECT_EQ (pool.matches.size(), row.expected ? 1 : 0);
    }

    // An entry without a duration counts as 0 s.
    SamplePool pool;
    fill (pool, "/lib", { { "snare_01.wav", 9.0 } });
    // The file is added without a duration, so files and durations differ in length; the missing
    // length counts as 0 s and passes, while the 9 s snare fails.
    pool.files.add ("/lib/snare_02.wav");
    pool.filterForCategory (snare, false, false);
    EXPECT_EQ (namesOf (pool.matches), juce::StringArray { "snare_02.wav" });
}

TEST (SamplePool, FourthSlotTakesNoSnareOrKick)
{
    SamplePool pool;
    // Names mixing kick and snare words, in full or short form, test the fourth slot's exclusion
    // together with the loop and tonal rules.
    fill (pool, "/lib", { { "snare_01.wav", 0.5 }, { "kick_hard.wav", 0.5 }, { "shaker_01.wav", 0.5 },
                          { "texture.wav", 0.5 }, { "kick_snare.wav", 0.5 }, { "sd_bd.wav", 0.5 },
                          { "hat_01.wav", 0.5 }, { "perc_120.wav", 0.5 } });

    // In the fourth slot the category passed makes no difference: the same three names match for
    // every category.
    for (auto category : { snare, kick, hat, fx, custom })
    {
        SCOPED_TRACE (category);
        pool.filterForCategory (category, true, true);
        // Matches keep the order of files; snare, kick, sd, bd and the loop perc_120 are all left
        // out.
        EXPECT_EQ (namesOf (pool.matches), (juce::StringArray { "shaker_01.wav", "texture.wav", "hat_01.wav" }));
    }
}

TEST (SamplePool, CustomTakesEveryShortFileThatIsNoLoopAndNotTonal)
{
    SamplePool pool;
    fill (pool, "/lib", { { "snare_01.wav", 0.5 }, { "kick.wav", 5.0 }, { "loop_01.wav", 0.5 }, { "piano_C3.wav", 0.5 },
                          { "long_fx.wav", 6.0 }, { "whatever.wav", 0.1 }, { "hat_909.wav", 0.2 } });
    // Custom keeps 5.0 s but not 6.0 s, and rejects loop_01 and the tonal piano_C3 whatever their
    // length.
    pool.filterForCategory (custom, true, false);
    EXPECT_EQ (namesOf (pool.matches), (juce::StringArray { "snare_01.wav", "kick.wav", "whatever.wav", "hat_909.wav" }));
}

TEST (SamplePool, CategoryFilter)
{
    struct Row
    {
        int category;
        juce::StringArray expected;
    };

    SamplePool pool;
    // Zero durations on the tonal names show that length is not what decides those cases.
    fill (pool, "/lib", { { "snare_01.wav", 0.5 }, { "bass drum 01.wav", 0.5 }, { "kick_01.wav", 0.5 },
                          { "perc_120.wav", 0.5 }, { "hat_909.wav", 0.5 }, { "808_long.wav", 0 }, { "sub_kick.wav", 0 },
                          { "piano_C3.wav", 0 }, { "chimes_01.wav", 0 }, { "bass_E1.wav", 0 }, { "conga.wav", 0.5 } });

    // An unknown category such as 13 matches nothing.
    const Row rows[] {
        { snare, { "snare_01.wav" } },
        { kick, { "kick_01.wav" } },                    // bass drum 01 looks tonal, sub_kick too
        { perc, { "conga.wav" } },                      // perc_120 is a loop, chimes looks tonal
        { hat, { "hat_909.wav" } },
        { cat808, { "808_long.wav" } },                 // tonal names reach the category test here
        { instrument, { "piano_C3.wav", "chimes_01.wav" } },
        { instrumentBass, { "bass drum 01.wav", "bass_E1.wav" } },
        { 13, {} },
    };

    // The same pool is filtered again and again; each call replaces matches.
    for (const auto& row : rows)
    {
        pool.filterForCategory (row.category, false, false);
        EXPECT_EQ (namesOf (pool.matches), row.expected) << row.category;
    }
}

TEST (SamplePool, RefilterKeepsTheCurrentFile)
{
    TempFolder temp;
    // A real folder is used because the status text is only a count when the folder exists.
    const auto folder = temp.folder.getFullPathName();
    SamplePool pool;
    fill (pool, folder, { { "kick_a.wav", 0.5 }, { "snare_a.wav", 0.5 }, { "kick_b.wav", 0.5 }, { "snare_b.wav", 0.5 } });

    pool.filterForCategory (kick, false, false);
    // selectFile returns the index within matches, and the status shows it one-based: index 1 of 2
    // reads "2/2".
    EXPECT_EQ (pool.selectFile (folder + "/kick_b.wav"), 1);
    EXPECT_EQ (pool.getStatusText(), "2/2");

    // Refiltering finds the selected path again in the new matches: kick_b is third of the four
    // custom matches, so the index is 2 and the status "3/4".
    pool.filterForCategory (custom, true, false);
    EXPECT_EQ (pool.currentIndex, 2);
    EXPECT_EQ (pool.getStatusText(), "3/4");

    // When the current file is not among the new matches, the index becomes −1 and the status
    // shows 0.
    pool.filterForCategory (snare, false, false);
    EXPECT_EQ (pool.currentIndex, -1);
    EXPECT_EQ (pool.getStatusText(), "0/2");

    // Selection compares exactly.
    EXPECT_EQ (pool.selectFile (folder + "/SNARE_A.wav"), -1);
    // Paths are compared exactly, case included, so only the lower-case spelling is found.
    EXPECT_EQ (pool.selectFile (folder + "/snare_a.wav"), 0);
}

TEST (SamplePool, StatusTexts)
{
    TempFolder temp;
    SamplePool pool;
    EXPECT_EQ (pool.getStatusText(), "NO FILE");

    // "NO FILE" covers every folder that is not an existing absolute directory: missing, relative,
    // or a regular file.
    pool.folder = temp.getChild ("missing").getFullPathName();
    EXPECT_EQ (pool.getStatusText(), "NO FILE");

    pool.folder = "relative/folder";
    EXPECT_EQ (pool.getStatusText(), "NO FILE");

    pool.folder = writeTinyFile (temp.getChild ("kick.wav")).getFullPathName();
    EXPECT_EQ (pool.getStatusText(), "NO FILE");

    pool.folder = temp.folder.getFullPathName();
    // An existing folder with no matches reads "NO MATCH".
    EXPECT_EQ (pool.getStatusText(), "NO MATCH");

    for (int i = 0; i < 17; ++i)
        pool.matches.add (pool.folder + "/kick_" + juce::String (i) + ".wav");

    pool.currentIndex = 2;
    // The status is currentIndex + 1 over the match count: index 2 of 17 reads "3/17".
    EXPECT_EQ (pool.getStatusText(), "3/17");
    pool.currentIndex = 17;
    // An index past the end reads as 0, the same as no selection.
    EXPECT_EQ (pool.getStatusText(), "0/17");
}

TEST (SamplePool, AudioFileNames)
{
    // Accepted extensions are wav, aif, aiff and flac in any case, judged by the last extension
    // only. A bare ".wav" counts, while a path ending in a slash, a longer extension and an empty
    // string do not.
    const std::vector<std::pair<juce::String, bool>> cases {
        { "Kick.WAV", true },
        { "x.Aiff", true },
        { "x.aif", true },
        { "/lib/x.flac", true },
        { "/lib/x.wav.bak", false },
        { "/lib/x.mp3", false },
        { "/lib/folder.wav/kick", false },
        { "/lib/folder.wav/", false },
        { "/lib/noext", false },
        { "/lib/x.wave", false },
        { "/lib/.wav", true },
        { "", false },
        { juce::String::fromUTF8 ("/lib/\xc3\x84rger.WaV"), true },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (isAudioFileName (path), expected) << path;
}

//==============================================================================
struct ScanResult
{
    // Scan output in the shape scanSampleFolder fills, with progress counters it writes as it
    // goes.
    juce::StringArray files;
    juce::Array<double> durations;
    // The counters start at 5 and the lists with a stale entry, so the tests can see that a scan
    // resets both.
    std::atomic<int> done { 5 };
    std::atomic<int> total { 5 };

    void scan (const juce::String& folder)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        files.add ("stale");
        durations.add (1.0);
        // done and total are passed by pointer so another thread can watch the progress while the
        // scan runs.
        scanSampleFolder (folder, formats, files, durations, &done, &total);
    }
};

TEST (SampleFolderScan, MissingFolderGivesNothing)
{
    TempFolder temp;

    // A missing folder, a file, an empty string and a relative path all give empty lists and
    // zeroed counters.
    for (auto folder : { temp.getChild ("missing").getFullPathName(),
                         writeTinyFile (temp.getChild ("kick.wav")).getFullPathName(),
                         juce::String(),
                         juce::String ("relative") })
    {
        ScanResult result;
        result.scan (folder);
        EXPECT_TRUE (result.files.isEmpty());
        EXPECT_TRUE (result.durations.isEmpty());
        EXPECT_EQ (result.done.load(), 0);
        EXPECT_EQ (result.total.load(), 0);
    }

    SamplePool pool;
    // setFolder on a missing folder leaves the pool with no files and the "NO FILE" status.
    pool.setFolder (temp.getChild ("missing").getFullPathName());
    EXPECT_TRUE (pool.files.isEmpty());
    EXPECT_EQ (pool.getStatusText(), "NO FILE");
}

TEST (SampleFolderScan, FindsAudioFilesRecursivelyInCodePointOrder)
{
    TempFolder temp;
    // Hidden files and folders are included, and one file sits two levels down to show the walk is
    // recursive.
    const char* names[] { "a.wav", "B.wav", "Z.wav", "sub/deeper/Kick.aif", ".hidden.wav", ".hiddenfolder/x.flac",
                          "\xc3\x84.wav", "\xc3\xa9.wav", "\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2.wav" };

    for (auto* name : names)
        writeTinyFile (temp.getChild (juce::String::fromUTF8 (name)));

    // Neither a text file, an mp3 nor a directory named like a WAV may appear in the results.
    temp.getChild ("notes.txt").replaceWithText ("not audio");
    temp.getChild ("x.mp3").replaceWithText ("not scanned");
    temp.getChild ("folder.wav").createDirectory();

    ScanResult result;
    result.scan (temp.folder.getFullPathName());

    juce::StringArray expected;

    // Full paths are sorted by code point, not alphabetically: '.' before upper case before lower
    // case, so "a.wav" comes after "Z.wav". Names beyond ASCII sort after all ASCII ones.
    for (auto* name : { ".hidden.wav", ".hiddenfolder/x.flac", "B.wav", "Z.wav", "a.wav", "sub/deeper/Kick.aif",
                        "\xc3\x84.wav", "\xc3\xa9.wav", "\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2.wav" })
        expected.add (temp.getChild (juce::String::fromUTF8 (name)).getFullPathName());

    EXPECT_EQ (result.files, expected);
    EXPECT_EQ (result.durations.size(), result.files.size());
    EXPECT_EQ (result.done.load(), expected.size());
    EXPECT_EQ (result.total.load(), expected.size());
}

TEST (SampleFolderScan, MeasuresOnlyNamesThatNeedALength)
{
    TempFolder temp;
    // Plain hit and kick names get their real lengths read from the files.
    writeTinyFile (temp.getChild ("hit.wav"), 0.5);
    writeTinyFile (temp.getChild ("kick.flac"), 0.25);
    writeTinyFile (temp.getChild ("kick.aiff"), 1.5);
    writeTinyFile (temp.getChild ("loop_01.wav"), 0.5);
    writeTinyFile (temp.getChild ("piano_C3.wav"), 0.5);
    // Files that cannot be read as audio are still listed, with a length of 0.
    temp.getChild ("fake.wav").replaceWithText ("RIFF? no, just text");
    temp.getChild ("empty.wav").create();

    // A real file cut off inside its header.
    const auto whole = writeTinyFile (temp.getChild ("whole.wav"), 0.5);
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    // 30 bytes keep the file's start but end inside the header.
    temp.getChild ("truncated.wav").replaceWithData (bytes.getData(), 30);
    whole.deleteFile();

    ScanResult result;
    result.scan (temp.folder.getFullPathName());

    // loop_ and tonal names get 0 even though their files are readable, so only names that need a
    // length are measured.
    const std::map<juce::String, double> expected {
        { "empty.wav", 0.0 }, { "fake.wav", 0.0 }, { "hit.wav", 0.5 }, { "kick.aiff", 1.5 }, { "kick.flac", 0.25 },
        { "loop_01.wav", 0.0 }, { "piano_C3.wav", 0.0 }, { "truncated.wav", 0.0 },
    };

    ASSERT_EQ (result.files.size(), (int) expected.size());

    for (int i = 0; i < result.files.size(); ++i)
    {
        const auto name = result.files[i].fromLastOccurrenceOf ("/", false, false);
        ASSERT_TRUE (expected.count (name) == 1) << name;
        EXPECT_NEAR (result.durations[i], expected.at (name), 1e-4) << name;
    }

    // The pool's own scan measures the same way.
    SamplePool pool;
    // A stale match and index show that setFolder clears the selection along with the rescan.
    pool.matches.add ("old");
    pool.currentIndex = 0;
    pool.setFolder (temp.folder.getFullPathName());
    EXPECT_EQ (pool.files, result.files);
    EXPECT_EQ (pool.durations, result.durations);
    EXPECT_TRUE (pool.matches.isEmpty());
    EXPECT_EQ (pool.currentIndex, -1);
}

#if ! JUCE_WINDOWS
TEST (SampleFolderScan, LinksBackToParentFoldersDoNotLoop)
{
    // The second TempFolder lies outside the scanned tree, to test a link that leaves it.
    TempFolder temp, outside;
    const auto inner = temp.getChild ("a");
    writeTinyFile (inner.getChildFile ("kick.wav"));
    writeTinyFile (outside.getChild ("snare.wav"));

    // One link points from inside a back to the root, another at a itself, so a walk that followed
    // links blindly would never end.
    ASSERT_TRUE (temp.folder.createSymbolicLink (inner.getChildFile ("up"), true));
    ASSERT_TRUE (inner.createSymbolicLink (inner.getChildFile ("self"), true));

    // Three more links to a have names that sort before and after a, so the scan must prefer the
    // plain path whatever the order.
    for (auto* alias : { "0", "alias", "zz" })
        ASSERT_TRUE (inner.createSymbolicLink (temp.getChild (alias), true));

    ASSERT_TRUE (outside.folder.createSymbolicLink (temp.getChild ("linked"), true));

    ScanResult result;
    result.scan (temp.folder.getFullPathName());

    // Every real folder is walked once, by its plain path when it has one; the folder outside is reached
    // through its link.
    EXPECT_EQ (result.files, (juce::StringArray { inner.getChildFile ("kick.wav").getFullPathName(),
                                                  temp.getChild ("linked/snare.wav").getFullPathName() }));
}

TEST (SampleFolderScan, UnreadableFoldersPipesAndDanglingLinksAreHarmless)
{
    TempFolder temp;
    writeTinyFile (temp.getChild ("kick.wav"), 0.5);
    writeTinyFile (temp.getChild ("locked/snare.wav"));
    // The folder is made unreadable, a named pipe is given an audio name, and a link points
    // nowhere.
    ASSERT_EQ (chmod (temp.getChild ("locked").getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (mkfifo (temp.getChild ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (temp.getChild ("gone").createSymbolicLink (temp.getChild ("dangling.wav"), true));

    ScanResult result;
    result.scan (temp.folder.getFullPathName());
    // Restores access to the locked folder once the scan is over.
    chmod (temp.getChild ("locked").getFullPathName().toRawUTF8(), 0700);

    const auto kickIndex = result.files.indexOf (temp.getChild ("kick.wav").getFullPathName());
    ASSERT_GE (kickIndex, 0);
    EXPECT_NEAR (result.durations[kickIndex], 0.5, 1e-4);

    // The pipe and the dangling link are listed but measured as 0 s, so the scan neither blocks on
    // the pipe nor fails on the link.
    for (auto* name : { "pipe.wav", "dangling.wav" })
    {
        const auto index = result.files.indexOf (temp.getChild (name).getFullPathName());
        ASSERT_GE (index, 0) << name;
        EXPECT_EQ (result.durations[index], 0.0) << name;
    }
}
#endif

//==============================================================================
/** A job that has been told to stop before its scan starts. */
struct StoppedScanJob : juce::ThreadPoolJob
{
    explicit StoppedScanJob (juce::String folderToScan) : juce::ThreadPoolJob ("scan"), folder (std::move (folderToScan)) {}

    JobStatus runJob() override
    {
        // The job asks itself to exit before scanning, so the scan sees the request from its very
        // start.
        signalJobShouldExit();
        result.scan (folder);
        finished = true;
        return jobHasFinished;
    }

    juce::String folder;
    ScanResult result;
    std::atomic<bool> finished { false };
};

TEST (SampleFolderScan, StopsWhenItsPoolJobIsToldToExit)
{
    TempFolder temp;

    for (int i = 0; i < 20; ++i)
        writeTinyFile (temp.getChild ("kick_" + juce::String (i) + ".wav"));

    juce::ThreadPool pool (1);
    StoppedScanJob job (temp.folder.getFullPathName());
    // false leaves ownership with the test, since the job lives on the stack.
    pool.addJob (&job, false);
    ASSERT_TRUE (pool.waitForJobToFinish (&job, 10000));
    EXPECT_TRUE (job.finished.load());
    // A scan told to exit returns nothing, and the stale entry has been cleared as well.
    EXPECT_TRUE (job.result.files.isEmpty());
}

TEST (SampleFolderScan, ClosingThePoolStopsALongScan)
{
    TempFolder temp;
    // 3000 files spread over 10 subfolders make a scan long enough to be caught while it measures.
    constexpr int numFiles = 3000;
    const auto tiny = qm::tonquil::test::makeTone (440.0, 0.001, 44100.0);

    for (int i = 0; i < numFiles; ++i)
        qm::tonquil::test::writeAudioFile (temp.getChild ("d" + juce::String (i % 10) + "/kick_" + juce::String (i) + ".wav"),
                                           tiny, 44100.0);

    ScanResult result;
    std::atomic<bool> finished { false };
    juce::ThreadPool pool (1);
    // The finished flag lets the test check that the scan returned by itself and was not merely
    // abandoned.
    pool.addJob ([&]
    {
        result.scan (temp.folder.getFullPathName());
        finished = true;
    });

    // Wait until the walk is over and the files are being measured.
    ASSERT_TRUE (qm::tonquil::test::runMessageLoopUntil ([&] { return result.total.load() == numFiles
                                                                       && result.done.load() > 0; }, 20000));

    // The timeout only bounds the test; the scan notices the request between two files.
    EXPECT_TRUE (pool.removeAllJobs (true, 10000));
    // The job finished on its own, after the walk had counted all 3000 files.
    EXPECT_TRUE (finished.load());
    EXPECT_EQ (result.total.load(), numFiles);
    // Only the files measured before the stop are kept, and the durations stay in step with them.
    EXPECT_LT (result.files.size(), numFiles);
    EXPECT_EQ (result.durations.size(), result.files.size());
}
} // namespace
