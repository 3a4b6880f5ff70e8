/*
 * Checks the sample-name classifier against a table of names. For each name it checks the best
 * drum category, whether the name reads as tonal or as a loop, and exactly which categories match.
 * The helpers those answers rest on are then tested on their own: whole-word search, word
 * characters, name normalising, keyword tables and path splitting. A failure then points at one
 * rule rather than at a whole row. Every name is given as UTF-8 bytes and turned into a
 * juce::String before any call.
 */
#include "engine/FileNameCategories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qm::tonquil;

namespace
{
// The per-row loop skips category 8 because every name, even one with no keyword at all, is
// expected to match it. KeywordTables also expects its keyword list to be empty.
constexpr int customCategory = 8;

// Decodes explicitly from UTF-8, so a multi-byte sequence becomes one character. The
// character-counted positions in WholeWordPositionsCountCharacters depend on this.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// One row of expected results for a single file name.
struct NameCase
{
    const char* name;           // UTF-8
    int bestDrum;               // -1: no drum keyword
    bool tonal;
    bool loop;
    std::vector<int> categories; // every category but Custom for which matchesCategory holds
};

// A few rows show how the rules combine. "snare01.wav" has no drum keyword because the digit after
// "snare" is a word character. "kick120.wav" is still a loop, so a tempo number need not stand
// apart from the letters before it. "HH2_03.wav" has neither a keyword nor a tempo.
const std::vector<NameCase> nameCases {
    // Longest keyword wins; on equal length the later one.
    { "kick_snare.wav", 0, false, false, { 0 } },
    { "sd_bd.wav", 1, false, false, { 1 } },
    { "hat_tom.wav", 2, false, false, { 2 } },
    { "snare_drum_01.wav", 0, false, false, { 0 } },
    { "snare drum 01.wav", 0, false, false, { 0 } },
    { "snare01.wav", -1, false, false, {} },
    { "bass drum 01.wav", 1, true, false, { 1, 12 } },
    { "bassdrum_01.wav", 1, false, false, { 1 } },
    { "sub_kick.wav", 1, true, false, { 1 } },
    { "808_clap.wav", 3, true, false, { 3 } },
    { "chimes_01.wav", 6, true, false, { 6, 11 } },
    { "808_long.wav", -1, true, false, { 9 } },
    { "808_kick.wav", 1, true, false, { 1 } },
    { "808_fx.wav", -1, true, false, { 7 } },
    { "perc_120.wav", 6, false, true, { 6 } },
    { "kick120.wav", -1, false, true, {} },
    { "x_60_y.wav", -1, false, true, {} },
    { "perc_120s.wav", 6, false, false, { 6 } },
    { "hat_909.wav", 4, false, false, { 4 } },
    { "tr808.wav", -1, false, false, {} },
    { "snare_201.wav", 0, false, false, { 0 } },
    { "snare_59.wav", 0, false, false, { 0 } },
    { "groove_a.wav", -1, false, true, {} },
    { "bass_E1.wav", -1, true, false, { 12 } },
    { "piano_C3.wav", -1, true, false, { 11 } },
    { "synth bass stab.wav", -1, true, false, { 12 } },
    { "shaker_01.wav", 10, false, false, { 10 } },
    { "texture.wav", -1, false, false, { 7 } },
    // Names as real libraries write them.
    { "BD_01.aiff", 1, false, false, { 1 } },
    { "HH2_03.wav", -1, false, false, {} },
    { "kick-hard-02.flac", 1, false, false, { 1 } },
    { "808 Cowbell.wav", 6, true, false, { 6 } },
    { "Snare Rim 1.wav", 0, false, false, { 0 } },
    { "OH_Crash.wav", 5, false, false, { 5 } },
    { "Closed Hat 03.WAV", 4, false, false, { 4 } },
    { "Tamb Hit.aif", 10, false, false, { 10 } },
    // Letters outside ASCII are word characters; other symbols are boundaries.
    { "Kick\xc3\xa9_01.wav", -1, false, false, {} },
    { "\xc3\x9cn\xc3\xaf" "code Snare 02.wav", 0, false, false, { 0 } },
    { "\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2_snare.wav", 0, false, false, { 0 } },
    { "\xd0\x91\xd0\xbe\xd1\x87\xd0\xba\xd0\xb0 kick.wav", 1, false, false, { 1 } },
    { "Ride\xe2\x80\x93" "Cymbal.wav", 5, false, false, { 5 } },
    { "\xc3\x9f_808.wav", -1, true, false, { 9 } },
};

// Checks each row in full. It checks the drum result, the tonal flag and the loop flag, and
// compares every category from 0 to 12 except 8 against the row's list. Every name must match
// category 8, and the out-of-range ids 13 and -1 must match nothing.
TEST (FileNameCategories, NamesSortIntoCategories)
{
    for (const auto& row : nameCases)
    {
        const auto name = utf8 (row.name);
        SCOPED_TRACE (name);

        // Starts at -1, so a row without a drum keyword also shows that findBestDrumCategory did
        // not write to it.
        int best = -1;
        EXPECT_EQ (findBestDrumCategory (name, best), row.bestDrum >= 0);
        EXPECT_EQ (best, row.bestDrum);
        EXPECT_EQ (looksTonal (name), row.tonal);
        EXPECT_EQ (looksLikeLoop (name), row.loop);
        EXPECT_TRUE (matchesCategory (name, customCategory));
        EXPECT_FALSE (matchesCategory (name, 13));
        EXPECT_FALSE (matchesCategory (name, -1));

        for (int category = 0; category < 13; ++category)
        {
            if (category == customCategory)
                continue;

            const auto expected = std::find (row.categories.begin(), row.categories.end(), category) != row.categories.end();
            EXPECT_EQ (matchesCategory (name, category), expected) << "category " << category;
        }
    }
}

// The cases bound a tempo number to 60 through 200: 60 and 200 pass, and 201 and 59 (in the table
// above) fail. Leading zeros are read through, so 0120 counts as 120. Scanning goes on past a
// rejected number, which is why "kick_v2_128" and "kick_60s_70" still count as loops.
TEST (FileNameCategories, LoopDetection)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "Drum Loop 01.wav", true },
        { "kick_bpm.wav", true },
        { "break_01.wav", true },
        { "snare_fill.wav", true },
        { "Kick 808 Beat.wav", true },
        { "snare_seq.wav", true },
        { "beatbox_kick.wav", false }, // "beat" inside a word
        { "kick_60.wav", true },
        { "kick_200.wav", true },
        { "kick_201.wav", false },
        { "kick_0120.wav", true },
        { "kick_v2_128.wav", true },
        { "120s_kick.wav", false },
        { "kick_120sec.wav", true }, // "s" followed by a letter is not a lone "s"
        { "kick_60s_70.wav", true },
        { "kick_707.wav", false },
        { "kick_99999999999.wav", false }, // too large for an int: counts as the largest int
        { "kick.120", false },             // the digits are the extension
        { "kick.120.wav", true },
        { "snare_\xd9\xa1\xd9\xa2\xd9\xa0.wav", false }, // Arabic-Indic digits are no tempo
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (looksLikeLoop (utf8 (name)), expected) << name;
}

// Only the text after the last dot is dropped, and only when that dot is not the first character.
// The rest is lower-cased, so "A.B.c" becomes "a.b".
TEST (FileNameCategories, NormalisingRemovesOnlyARealExtension)
{
    EXPECT_EQ (normaliseSampleName ("Kick.WAV"), "kick");
    EXPECT_EQ (normaliseSampleName (".hidden"), ".hidden");
    EXPECT_EQ (normaliseSampleName ("A.B.c"), "a.b");
    EXPECT_EQ (normaliseSampleName ("noext"), "noext");
    EXPECT_EQ (normaliseSampleName (""), "");
}

// A match must have a non-word character or the string's edge on both sides. That is why "aaa" has
// no whole "aa" while "a-aa" has one at 2. The reported position is in characters, not UTF-8
// bytes. The multi-byte prefixes in the last two position checks therefore count once per
// character, giving 8 and 5.
TEST (FileNameCategories, WholeWordPositionsCountCharacters)
{
    EXPECT_EQ (findWholeWord ("snare snare", "snare"), 6);
    EXPECT_EQ (findWholeWord ("snaresnare snare", "snare"), 11);
    EXPECT_EQ (findWholeWord ("snaresnare", "snare"), -1);
    EXPECT_EQ (findWholeWord ("hh2", "hh"), -1);
    EXPECT_EQ (findWholeWord ("aaa", "aa"), -1);
    EXPECT_EQ (findWholeWord ("a-aa", "aa"), 2);
    EXPECT_EQ (findWholeWord ("kick", ""), -1);
    EXPECT_EQ (findWholeWord ("", "kick"), -1);
    EXPECT_EQ (findWholeWord ("kick", "kick drum"), -1);
    EXPECT_EQ (findWholeWord (utf8 ("\xc3\xbcn\xc3\xaf" "code snare"), "snare"), 8);
    EXPECT_EQ (findWholeWord (utf8 ("ride\xe2\x80\x93" "cymbal"), "cymbal"), 5);
    // Matching is case-sensitive. KeywordTables requires every keyword to be lower case, so a name
    // must be lower-cased before it is searched.
    EXPECT_FALSE (containsWholeWord ("Kick", "kick"));
    EXPECT_TRUE (containsWholeWord ("kick.1", "kick"));
}

TEST (FileNameCategories, WordCharactersAreLettersAndDigits)
{
    for (auto c : { 'a', 'Z', '0', '9' })
        EXPECT_TRUE (isWordCharacter ((juce::juce_wchar) c)) << c;

    for (auto c : { '_', ' ', '-', '.', '#', '(' })
        EXPECT_FALSE (isWordCharacter ((juce::juce_wchar) c)) << c;

    EXPECT_TRUE (isWordCharacter (0xe9));   // é
    EXPECT_TRUE (isWordCharacter (0x436));  // ж
    EXPECT_TRUE (isWordCharacter (0x30b9)); // ス
    EXPECT_FALSE (isWordCharacter (0x2013)); // en dash
    EXPECT_FALSE (isWordCharacter (0xb7));   // middle dot
}

// Pins the number of keywords in each category from 0 to 12, so adding or removing a keyword means
// updating this list. Ids outside the range give an empty list, and the separate loop-word list
// has 12 entries.
TEST (FileNameCategories, KeywordTables)
{
    const int expectedSizes[] = { 5, 7, 4, 6, 10, 9, 17, 17, 0, 4, 15, 37, 8 };

    for (int category = 0; category < 13; ++category)
    {
        const auto& words = getCategoryKeywords (category);
        EXPECT_EQ (words.size(), expectedSizes[category]) << category;

        for (const auto& word : words)
            EXPECT_EQ (word, word.toLowerCase());
    }

    EXPECT_TRUE (getCategoryKeywords (-1).isEmpty());
    EXPECT_TRUE (getCategoryKeywords (13).isEmpty());
    EXPECT_EQ (loopWords.size(), 12);
}

TEST (FileNameCategories, BestDrumCategoryLeavesTheOutValueWithoutAKeyword)
{
    // 42 is a sentinel. The call must return false and leave it as it was.
    int category = 42;
    EXPECT_FALSE (findBestDrumCategory ("texture.wav", category));
    EXPECT_EQ (category, 42);
}

TEST (FileNameCategories, FileNameFromPath)
{
    EXPECT_EQ (fileNameFromPath ("/a/b/Kick 1.wav"), "Kick 1.wav");
    EXPECT_EQ (fileNameFromPath ("Kick.wav"), "Kick.wav");
    // A path that ends in a separator yields an empty name, not the last folder's name.
    EXPECT_EQ (fileNameFromPath ("/a/b/"), "");
}
} // namespace
