/*
 * Sorts sample file names into numbered categories by whole-word keyword matches in the
 * lower-cased name without its extension. findWholeWord is the core: it looks at every occurrence
 * of a keyword and accepts one only when the characters on both sides are not letters or digits,
 * with isWordCharacter deciding non-ASCII characters through a UTF-8 locale. Drum categories
 * compete through findBestDrumCategory, where the longest and then the latest keyword wins. The
 * tonal and FX categories are tested by keyword presence alone, and 808 and Instrument exclude
 * overlapping words. looksLikeLoop adds a scan of digit runs that read as tempos.
 */
#include "FileNameCategories.h"

#include <array>
#include <climits>
#include <cwctype>
#include <iterator>
#include <locale>

namespace qm::tonquil
{

// The categories findBestDrumCategory lets compete. Their order matters only when keywords of
// equal length match at the same position: the earlier category keeps the win, since a tie in
// position does not replace the best.
const int drumCategoryOrder[8] = { 0, 1, 2, 3, 4, 5, 10, 6 };
// The drum categories plus FX (7). A name holding any of their keywords is not counted as 808, so
// "808 kick" is not 808.
const int non808Categories[9] = { 0, 1, 2, 3, 4, 5, 10, 6, 7 };
const juce::StringArray loopWords { "bpm", "loop", "break", "fill", "groove", "beat",
                                    "phrase", "riff", "melody", "bassline", "sequence", "seq" };
// Digit runs equal to one of these are skipped by looksLikeLoop's tempo scan.
const int tempoExclusions[7] = { 303, 606, 626, 707, 727, 808, 909 };

namespace
{
// Category numbers run 0..12 and index keywordTable directly.
constexpr int numCategories = 13;
constexpr int instrumentCategory = 11;
constexpr int instrumentBassCategory = 12;
constexpr int category808 = 9;
constexpr int fxCategory = 7;
constexpr int customCategory = 8;

// Built once on first call. Multi-word entries such as "bass drum" must match as a whole phrase
// with boundaries at both ends. "sd" matches in "sd_01" because '_' is not a word character.
// Category 8 has no words, so keyword tests for it are always false.
const std::array<juce::StringArray, numCategories>& keywordTable()
{
    // All words are lower case, so they are compared with the lower-cased name as they are.
    static const std::array<juce::StringArray, numCategories> table {
        juce::StringArray { "snare", "sd", "snr", "sn", "snare drum" },
        juce::StringArray { "kick", "kik", "bd", "kck", "bassdrum", "bass drum", "boom" },
        juce::StringArray { "tom", "toms", "floortom", "racktom" },
        juce::StringArray { "clap", "clp", "cp", "handclap", "snap", "finger snap" },
        juce::StringArray { "hat", "hh", "hihat", "hi hat", "openhat", "oh", "ch", "closedhat", "open hat", "closed hat" },
        juce::StringArray { "cymbal", "cym", "crash", "splash", "china", "ride", "rides", "ride cymbal", "gong" },
        juce::StringArray { "perc", "percussion", "cowbell", "woodblock", "block", "conga", "bongo", "agogo", "clave",
                            "claves", "timbale", "timbales", "djembe", "cajon", "tabla", "triangle", "chimes" },
        juce::StringArray { "fx", "effect", "effects", "sfx", "riser", "uplifter", "downlifter", "sweep", "impact",
                            "drop", "whoosh", "zap", "noise", "texture", "foley", "reverse", "swell" },
        juce::StringArray {},
        juce::StringArray { "808", "sub", "sub bass", "subbass" },
        juce::StringArray { "shaker", "shakers", "tambourine", "tamb", "tambo", "maraca", "maracas", "cabasa", "guiro",
                            "shekere", "caxixi", "sleighbell", "jingle", "egg shaker", "rattle" },
        juce::StringArray { "synth", "pluck", "piano", "keys", "key", "guitar", "gtr", "marimba", "vibraphone", "vibes",
                            "kalimba", "rhodes", "organ", "pad", "lead", "harp", "flute", "brass", "sax", "strings",
                            "string", "choir", "vocal", "voice", "stab", "chord", "arp", "mallet", "xylophone",
                            "glockenspiel", "chime", "chimes", "celesta", "accordion", "sitar", "koto", "ep" },
        juce::StringArray { "bass", "synth bass", "bass synth", "bass guitar", "bass gtr", "reese", "moog bass", "wobble" },
    };
    return table;
}

// The C runtime's iswalnum only knows ASCII in the "C" locale on some platforms, which would make every
// accented or non-Latin letter a word boundary ("kické" would hold the word "kick"). A Unicode-aware
// classification, built once, decides for characters outside ASCII.
const std::ctype<wchar_t>* unicodeClassifier()
{
    static const std::locale locale = []
    {
        // The first locale name the runtime can construct wins. std::locale throws for a name it
        // does not know, so each failure moves on to the next name.
        for (auto* name : { "C.UTF-8", "en_US.UTF-8", ".UTF-8" })
        {
            try
            {
                return std::locale (name);
            }
            catch (const std::exception&)
            {
            }
        }

        // If no UTF-8 locale exists, the classic locale is used and non-ASCII classification falls
        // back to its rules.
        return std::locale::classic();
    }();

    // The facet reference stays valid because the locale it belongs to is a static that lives for
    // the program.
    return &std::use_facet<std::ctype<wchar_t>> (locale);
}

bool isAsciiDigit (juce::juce_wchar character)
{
    return character >= '0' && character <= '9';
}

bool hasKeywordOfAny (const juce::String& normalisedName, const int* categories, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (nameHasCategoryKeyword (normalisedName, categories[i]))
            return true;

    return false;
}

bool isTempoExclusion (int value)
{
    for (auto excluded : tempoExclusions)
        if (value == excluded)
            return true;

    return false;
}
} // namespace

const juce::StringArray& getCategoryKeywords (int category)
{
    static const juce::StringArray none;

    if (category < 0 || category >= numCategories)
        return none;

    return keywordTable()[(size_t) category];
}

// Only a dot after the first character starts an extension: "Kick.01.wav" becomes "kick.01", while
// ".wav" stays whole.
juce::String normaliseSampleName (const juce::String& name)
{
    auto lower = name.toLowerCase();
    const auto dot = lower.lastIndexOfChar ('.');
    return dot > 0 ? lower.substring (0, dot) : lower;
}

bool isWordCharacter (juce::juce_wchar character)
{
    if (std::iswalnum ((wint_t) character) != 0)
        return true;

    // ASCII was already decided by iswalnum. A code point that does not survive a round trip
    // through wchar_t (beyond 0xFFFF where wchar_t has 16 bits) is treated as a boundary.
    if (character < 128 || (juce::juce_wchar) (wchar_t) character != character)
        return false;

    return unicodeClassifier()->is (std::ctype_base::alnum, (wchar_t) character);
}

// Returns the position of the last whole-word occurrence, or -1 when there is none or either
// string is empty.
int findWholeWord (const juce::String& text, const juce::String& word)
{
    if (text.isEmpty() || word.isEmpty())
        return -1;

    // Positions count characters: a UTF-8 juce::String indexes by code point.
    const auto textLength = text.length();
    const auto wordLength = word.length();
    int lastWholeWord = -1;

    for (int start = 0; start + wordLength <= textLength;)
    {
        const auto position = text.indexOf (start, word);

        if (position < 0)
            break;

        const auto end = position + wordLength;
        const auto boundaryBefore = position == 0 || ! isWordCharacter (text[position - 1]);
        const auto boundaryAfter = end >= textLength || ! isWordCharacter (text[end]);

        if (boundaryBefore && boundaryAfter)
            lastWholeWord = position;

        // Advancing by one also checks overlapping occurrences. For "kickkick kick" and "kick", 0
        // fails after, 4 fails before and 9 passes, giving 9.
        start = position + 1;
    }

    return lastWholeWord;
}

bool containsWholeWord (const juce::String& text, const juce::String& word)
{
    return findWholeWord (text, word) >= 0;
}

bool nameHasCategoryKeyword (const juce::String& normalisedName, int category)
{
    for (const auto& word : getCategoryKeywords (category))
        if (containsWholeWord (normalisedName, word))
            return true;

    return false;
}

// Takes the raw name and normalises it itself. A longer keyword beats a shorter one, and among
// equal lengths the later position wins. "snare kick" gives snare (5 letters over 4), while "clap
// kick" gives kick (4 each, kick later). category is left untouched when this returns false.
bool findBestDrumCategory (const juce::String& name, int& category)
{
    const auto normalised = normaliseSampleName (name);
    int bestLength = -1;
    int bestPosition = -1;
    int bestCategory = -1;

    for (auto candidate : drumCategoryOrder)
    {
        for (const auto& word : getCategoryKeywords (candidate))
        {
            const auto position = findWholeWord (normalised, word);

            if (position < 0)
                continue;

            const auto length = word.length();

            if (length > bestLength || (length == bestLength && position > bestPosition))
            {
                bestCategory = candidate;
                bestLength = length;
                bestPosition = position;
            }
        }
    }

    if (bestCategory < 0)
        return false;

    category = bestCategory;
    return true;
}

bool looksTonal (const juce::String& name)
{
    const auto normalised = normaliseSampleName (name);
    return nameHasCategoryKeyword (normalised, instrumentCategory)
        || nameHasCategoryKeyword (normalised, instrumentBassCategory)
        || nameHasCategoryKeyword (normalised, category808);
}

bool looksLikeLoop (const juce::String& name)
{
    const auto normalised = normaliseSampleName (name);

    for (const auto& word : loopWords)
        if (containsWholeWord (normalised, word))
            return true;

    // A number that reads as a tempo (60 to 200, not a drum-machine name, not "120s") marks a loop.
    const auto characters = normalised.toUTF32();
    const auto* text = characters.getAddress();
    const auto length = (int) characters.length();

    // Each maximal run of ASCII digits is read as one number. The clamp at INT_MAX keeps long runs
    // from overflowing.
    for (int i = 0; i < length;)
    {
        if (! isAsciiDigit (text[i]))
        {
            ++i;
            continue;
        }

        juce::int64 value = 0;

        for (; i < length && isAsciiDigit (text[i]); ++i)
            value = juce::jmin ((juce::int64) INT_MAX, value * 10 + (text[i] - '0'));

        // Only an 's' that ends a word cancels the tempo. "120s" is skipped, but in "120sec" the
        // 's' is followed by a word character, so 120 still counts.
        const auto followedByLoneS = i < length && text[i] == 's'
                                     && (i + 1 >= length || ! isWordCharacter (text[i + 1]));

        if (isTempoExclusion ((int) value))
            continue;

        // "kick_95" gives 95 and reads as a loop. "1200" is out of range and does not.
        if (value >= 60 && value <= 200 && ! followedByLoneS)
            return true;
    }

    return false;
}

bool isTonalCategory (int category)
{
    // These numbers equal category808, instrumentCategory and instrumentBassCategory.
    return category == 9 || category == 11 || category == 12;
}

// Custom accepts every name. 808 needs no drum or FX keyword. Instrument needs no bass keyword, so
// "synth bass" matches 12 but not 11. Every other category must be the single best drum category
// of the name.
bool matchesCategory (const juce::String& name, int category)
{
    if (category == customCategory)
        return true;

    const auto normalised = normaliseSampleName (name);

    switch (category)
    {
        case category808:
            return nameHasCategoryKeyword (normalised, category808)
                && ! hasKeywordOfAny (normalised, non808Categories, std::size (non808Categories));
        case fxCategory:
            return nameHasCategoryKeyword (normalised, fxCategory);
        case instrumentBassCategory:
            return nameHasCategoryKeyword (normalised, instrumentBassCategory);
        case instrumentCategory:
            return nameHasCategoryKeyword (normalised, instrumentCategory)
                && ! nameHasCategoryKeyword (normalised, instrumentBassCategory);
        default:
            break;
    }

    if (category < 0 || category >= numCategories)
        return false;

    int best = -1;
    return findBestDrumCategory (name, best) && best == category;
}

juce::String fileNameFromPath (const juce::String& path)
{
    // Takes the later of '/' and the platform separator. With neither present, -1 + 1 gives 0 and
    // the whole path is returned.
    const auto separator = juce::jmax (path.lastIndexOfChar ('/'),
                                       path.lastIndexOfChar (juce::File::getSeparatorChar()));
    return path.substring (separator + 1);
}

} // namespace qm::tonquil
