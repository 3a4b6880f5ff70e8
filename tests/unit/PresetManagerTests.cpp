/*
 * Tests the preset store on temporary folders. It covers the rule that turns typed names into file
 * names, saving and reading preset XML and its state text, listing categories and presets, and
 * addressing listed entries exactly as they appear on disk. It also covers refusing bad names and
 * unreadable files, keeping the disk unchanged when a write fails, and the favourites file. The
 * helpers write raw files and take a snapshot of the whole tree before and after each operation,
 * so every test can state exactly which paths changed. The fixture builds its store on the
 * fixture's own temporary folder.
 */
#include "presets/PresetManager.h"

#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using qm::tonquil::test::TempFolder;
using Preset = PresetManager::Preset;

namespace
{
// Reads the bytes as UTF-8, so non-ASCII literals become the intended characters rather than one
// character per byte.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// MemoryBlock's base64 form is the byte count, a point, then the payload. Three bytes give "3."
// plus 4 characters, and no bytes give "0.".
juce::String stateTextOf (const void* data, size_t size)
{
    return juce::MemoryBlock (data, size).toBase64Encoding();
}

// Builds the four attributes directly. The category attribute is "outside", so it never matches a
// folder, and loads are told apart by name alone.
juce::String presetText (const juce::String& name, const juce::String& state)
{
    juce::XmlElement root ("TonquilPreset");
    root.setAttribute ("version", "1");
    root.setAttribute ("name", name);
    root.setAttribute ("category", "outside");
    root.setAttribute ("state", state);
    return root.toString();
}

/** Writes a file, making its folders; the preset's name attribute is its own path, so a load shows which
    file it reached. */
void writeFile (const juce::File& root, const juce::String& relativePath, const juce::String& text)
{
    // An ASSERT in a void helper returns only from the helper, and the test itself carries on.
    const auto file = root.getChildFile (relativePath);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

void writePreset (const juce::File& root, const juce::String& relativePath)
{
    // The name attribute is the relative path, and the state is the empty "0.".
    writeFile (root, relativePath, presetText (relativePath, "0."));
}

/** Every entry under root, hidden ones too, with the contents of files, by relative path. */
std::map<juce::String, juce::String> snapshot (const juce::File& root)
{
    std::map<juce::String, juce::String> tree;

    // Recursive and hidden entries included, without following symlinks. Folders map to a
    // "<folder>" marker, so an added or removed folder shows up as a change.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        tree[entry.getFile().getRelativePathFrom (root)] = entry.isDirectory() ? juce::String ("<folder>")
                                                                                : entry.getFile().loadFileAsString();

    return tree;
}

// Lists paths that were removed, changed or added. The case-sensitive sort gives a stable order to
// compare against the expected arrays.
juce::StringArray changedPaths (const std::map<juce::String, juce::String>& before,
                                const std::map<juce::String, juce::String>& after)
{
    juce::StringArray changed;

    for (const auto& [path, contents] : before)
        if (after.count (path) == 0 || after.at (path) != contents)
            changed.add (path);

    for (const auto& [path, contents] : after)
        if (before.count (path) == 0)
            changed.add (path);

    changed.sort (false);
    return changed;
}

/** Sets the process locale for one scope, as a host may. */
struct ScopedLocale
{
    // Keeps the previous locale's name so the destructor can restore it. applied stays false when
    // the system does not have the requested locale.
    explicit ScopedLocale (const char* name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        applied = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    std::string previous;
    bool applied = false;
};

// store is declared after temp, so members are built in that order and temp.folder exists before
// the store uses it.
class PresetStore : public ::testing::Test
{
protected:
    juce::File root() const { return temp.folder; }

    TempFolder temp;
    PresetManager store { temp.folder };
};
} // namespace

//==============================================================================
TEST (PresetNameRule, TypedNamesBecomeSafeFileNames)
{
    // Worked cases: '/', '.', '!', ':', '\\' and tab each become '_'. Leading and trailing spaces
    // and dots are trimmed, so "  ..hidden  " gives "hidden". A leading '_' or '~' is dropped but
    // a following space is kept. A name left with no letters or digits becomes "untitled".
    // Parentheses, '%' and non-ASCII letters are kept.
    const std::pair<juce::String, juce::String> cases[] = {
        { "Kick/Snare 01", "Kick_Snare 01" },
        { "a.b", "a_b" },
        { "(50%) Snare", "(50%) Snare" },
        { "  ..hidden  ", "hidden" },
        { "-_-", "untitled" },
        { "", "untitled" },
        { "   ", "untitled" },
        { "_ Kick", " Kick" },
        { "Boom!", "Boom_" },
        { "..", "untitled" },
        { "../../etc/passwd", "etc_passwd" },
        { "~root", "root" },
        { "C:\\x\ty", "C__x_y" },
        { utf8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"), utf8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac") },
    };

    for (const auto& [typed, expected] : cases)
        EXPECT_EQ (PresetManager::makeSafeFileName (typed), expected) << typed;
}

TEST (PresetNameRule, LettersDoNotDependOnTheProcessLocale)
{
    const auto cafe = utf8 ("Caf\xc3\xa9\xc2\xa0\xe2\x80\x94x");
    const auto expected = utf8 ("Caf\xc3\xa9__x"); // no-break space and dash are not letters

    // The same result under both locales shows that the letter test ignores the process locale.
    for (const auto* locale : { "C", "C.UTF-8" })
    {
        const ScopedLocale scoped (locale);
        // An unavailable locale fails the test, so the test cannot pass without checking anything.
        ASSERT_TRUE (scoped.applied) << locale;
        EXPECT_EQ (PresetManager::makeSafeFileName (cafe), expected) << locale;
    }
}

//==============================================================================
TEST_F (PresetStore, SavesTypedNamesThroughTheRuleAndReadsThemBack)
{
    const char blob[] = { 1, 2, 3 };
    const auto state = stateTextOf (blob, 3);
    // Three bytes give "3." plus four base64 characters, six in all.
    EXPECT_TRUE (state.startsWith ("3."));
    EXPECT_EQ (state.length(), 6);
    EXPECT_EQ (stateTextOf (nullptr, 0), "0.");

    const Preset saved { "Boom!", "My Kicks", state };
    ASSERT_TRUE (store.savePreset (saved));

    // The category folder keeps its space, while the typed name goes through the rule from "Boom!"
    // to "Boom_".
    const auto file = root().getChildFile ("My Kicks/Boom_.xml");
    EXPECT_EQ (store.getPresetFile ("My Kicks", "Boom!"), file);
    // Exactly one folder and one file remain, so the save left no temporary file behind.
    EXPECT_EQ (snapshot (root()).size(), 2u) << "the folder and the file, no temporary left";

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TonquilPreset");
    // The attributes are written in this order, and name holds the typed "Boom!", not the file
    // name.
    const char* order[] = { "version", "name", "category", "state" };
    const juce::String values[] = { "1", "Boom!", "My Kicks", state };
    ASSERT_EQ (xml->getNumAttributes(), 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), order[i]);
        EXPECT_EQ (xml->getAttributeValue (i), values[i]);
    }

    Preset read;
    ASSERT_TRUE (PresetManager::readPresetFile (file, read));
    EXPECT_EQ (read.name, "Boom!");
    EXPECT_EQ (read.category, "My Kicks");
    EXPECT_EQ (read.state, state);

    juce::MemoryBlock decoded;
    ASSERT_TRUE (PresetManager::decodeStateText (read.state, decoded));
    EXPECT_EQ (decoded, juce::MemoryBlock (blob, 3));

    // The listed names reach the same file; saving again replaces it.
    EXPECT_EQ (store.getCategories(), juce::StringArray { "My Kicks" });
    EXPECT_EQ (store.getPresetNames ("My Kicks"), juce::StringArray { "Boom_" });
    // "Boom?" also becomes "Boom_", so this save replaces the same file, and loading by the listed
    // name returns the new content.
    ASSERT_TRUE (store.savePreset ({ "Boom?", "My Kicks", "0." }));
    ASSERT_TRUE (store.loadPreset ("My Kicks", "Boom_", read));
    EXPECT_EQ (read.name, "Boom?");
    EXPECT_EQ (read.state, "0.");

    const auto before = snapshot (root());
    // A save is refused for an empty name, an empty category, a negative byte count, or a payload
    // too short for its count ("3.AB").
    EXPECT_FALSE (store.savePreset ({ "", "My Kicks", state }));
    EXPECT_FALSE (store.savePreset ({ "Boom", "", state }));
    EXPECT_FALSE (store.savePreset ({ "Boom", "My Kicks", "-1." }));
    EXPECT_FALSE (store.savePresetAt ("My Kicks", "Boom_", { "Boom", "My Kicks", "3.AB" }));

    // A state that fits the decoder but makes the file too big to be read back is not saved either.
    juce::MemoryBlock big (900000, true);
    EXPECT_FALSE (store.savePreset ({ "Big", "My Kicks", big.toBase64Encoding() }));
    // None of the refused saves touched the disk.
    EXPECT_EQ (snapshot (root()), before);
}

TEST_F (PresetStore, ListsCategoryFoldersAndPresetFilesByCodePoint)
{
    for (const auto* path : { "Zap/b.xml", "Zap/B.xml", "Zap/a.xml", "ambient/x.xml", "B/x.xml", " Kick/x.xml" })
        writePreset (root(), path);

    // Hidden entries, a non-XML file, favourites.xml at the root, a folder named like a preset,
    // and a named pipe are all skipped from the listings.
    writePreset (root(), "Zap/.b_temp1a2b3c.xml"); // an interrupted write
    writePreset (root(), ".Hidden/x.xml");
    writeFile (root(), "Zap/notes.txt", "text");
    writeFile (root(), "favorites.xml", "<RattlebinFavorites version=\"1\"/>");
    ASSERT_TRUE (root().getChildFile ("Zap/folder.xml").createDirectory());
   #if ! JUCE_WINDOWS
    ASSERT_EQ (mkfifo (root().getChildFile ("Zap/pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
   #endif

    // Sorted by code point: ' ' comes before 'B', which comes before 'Z', which comes before 'a'.
    // Upper case therefore sorts ahead of lower case.
    EXPECT_EQ (store.getCategories(), (juce::StringArray { " Kick", "B", "Zap", "ambient" }));
    EXPECT_EQ (store.getPresetNames ("Zap"), (juce::StringArray { "B", "a", "b" }));
    EXPECT_TRUE (store.getPresetNames ("Missing").isEmpty());
    // favorites.xml is a file at the root, so it never counts as a category.
    EXPECT_TRUE (store.getPresetNames ("favorites.xml").isEmpty());
}

TEST (PresetListedNames, AddressExactlyTheirOwnEntry)
{
    // Entries made outside the plug-in whose names the rule would change, each beside the entry that the
    // rule would map it to.
    const juce::StringArray tree { "Kicks!/Boom!.xml", "Kicks!/Boom_.xml", "Kicks_/Boom_.xml", " Kick/Tight.xml",
                                   "Kick/Tight.xml", utf8 ("Caf\xc3\xa9/x.xml") };

    const Preset replacement { "typed", "typed", "0." };

    struct Case
    {
        const char* what;
        std::function<bool (PresetManager&)> operation;
        bool expected;
        juce::StringArray changed;
    };

    // Listed names are used exactly as given, so loads, saves over and deletes touch only that
    // entry. savePresetAt may create a new file in a listed category but not a category that is
    // missing. Only savePreset applies the rule, writing to "Kicks_/Boom_.xml". Starring changes
    // only the favourites file.
    const Case cases[] = {
        { "load", [] (PresetManager& s) { Preset p; return s.loadPreset ("Kicks!", "Boom!", p) && p.name == "Kicks!/Boom!.xml"; },
          true, {} },
        { "load leading space", [] (PresetManager& s) { Preset p; return s.loadPreset (" Kick", "Tight", p) && p.name == " Kick/Tight.xml"; },
          true, {} },
        { "save over", [&] (PresetManager& s) { return s.savePresetAt ("Kicks!", "Boom!", replacement); },
          true, { "Kicks!/Boom!.xml" } },
        { "save over leading space", [&] (PresetManager& s) { return s.savePresetAt (" Kick", "Tight", replacement); },
          true, { " Kick/Tight.xml" } },
        { "save over a new name", [&] (PresetManager& s) { return s.savePresetAt ("Kicks!", "New", replacement); },
          true, { "Kicks!/New.xml" } },
        { "save over in a missing category", [&] (PresetManager& s) { return s.savePresetAt ("Gone", "x", replacement); },
          false, {} },
        { "save typed", [] (PresetManager& s) { return s.savePreset ({ "Boom!", "Kicks!", "0." }); },
          true, { "Kicks_/Boom_.xml" } },
        { "delete preset", [] (PresetManager& s) { return s.deletePreset ("Kicks!", "Boom!"); },
          true, { "Kicks!/Boom!.xml" } },
        { "delete missing preset", [] (PresetManager& s) { return s.deletePreset ("Kicks!", "Missing"); },
          false, {} },
        { "delete category", [] (PresetManager& s) { return s.deleteCategory ("Kicks!"); },
          true, { "Kicks!", "Kicks!/Boom!.xml", "Kicks!/Boom_.xml" } },
        { "delete category leading space", [] (PresetManager& s) { return s.deleteCategory (" Kick"); },
          true, { " Kick", " Kick/Tight.xml" } },
        { "delete missing category", [] (PresetManager& s) { return s.deleteCategory ("Missing"); },
          false, {} },
        { "delete accented category", [] (PresetManager& s) { return s.deleteCategory (utf8 ("Caf\xc3\xa9")); },
          true, { utf8 ("Caf\xc3\xa9"), utf8 ("Caf\xc3\xa9/x.xml") } },
        { "star", [] (PresetManager& s) { return s.setFavorite ("Kicks!", "Boom!", true); },
          true, { "favorites.xml" } },
    };

    for (const auto& c : cases)
    {
        // A new folder and store for each case, so no case sees another case's changes.
        TempFolder folder;

        for (const auto& path : tree)
            writePreset (folder.folder, path);

        PresetManager library { folder.folder };
        // Both the raw name and the name the rule produces are listed, as separate entries.
        EXPECT_EQ (library.getPresetNames ("Kicks!"), (juce::StringArray { "Boom!", "Boom_" })) << c.what;
        EXPECT_EQ (library.getPresetNames (" Kick"), juce::StringArray { "Tight" }) << c.what;

        const auto before = snapshot (folder.folder);
        EXPECT_EQ (c.operation (library), c.expected) << c.what;
        EXPECT_EQ (changedPaths (before, snapshot (folder.folder)), c.changed) << c.what;
    }
}

TEST_F (PresetStore, NamesThatAreNotPlainEntriesAddressNothing)
{
    writePreset (root(), "Kick/Tight.xml");
    writePreset (root(), "Kick/.hidden.xml");
    writePreset (root(), "Tight.xml");
    const auto before = snapshot (root());
    const Preset preset { "x", "x", "0." };

    // Empty names, dots, both path separators, absolute and home paths, climbs out of the folder,
    // hidden names and control characters.
    const juce::StringArray badNames { "", ".", "..", "a/b", "/etc", "../Kick", "Kick/..", "~", "~/x", "a\\b", ".hidden", "../Tight", "a\tb" };

    for (const auto& bad : badNames)
    {
        Preset out;
        EXPECT_FALSE (store.loadPreset ("Kick", bad, out)) << bad;
        EXPECT_FALSE (store.savePresetAt ("Kick", bad, preset)) << bad;
        EXPECT_FALSE (store.deletePreset ("Kick", bad)) << bad;
        EXPECT_FALSE (store.setFavorite ("Kick", bad, true)) << bad;
        // A default juce::File stands for "no such entry".
        EXPECT_EQ (store.getListedPresetFile ("Kick", bad), juce::File()) << bad;
    }

    auto badCategories = badNames;
    // favorites.xml is a file, not a folder, so it is refused as a category too.
    badCategories.add ("favorites.xml");

    for (const auto& bad : badCategories)
    {
        Preset out;
        EXPECT_FALSE (store.loadPreset (bad, "Tight", out)) << bad;
        EXPECT_FALSE (store.savePresetAt (bad, "Tight", preset)) << bad;
        EXPECT_FALSE (store.deletePreset (bad, "Tight")) << bad;
        EXPECT_FALSE (store.deleteCategory (bad)) << bad;
        EXPECT_FALSE (store.setFavorite (bad, "Tight", true)) << bad;
        EXPECT_TRUE (store.getPresetNames (bad).isEmpty()) << bad;
        EXPECT_EQ (store.getListedCategoryFolder (bad), juce::File()) << bad;
    }

    EXPECT_EQ (snapshot (root()), before);
}

TEST_F (PresetStore, AFailedWriteLeavesWhatWasThere)
{
    writePreset (root(), "Kick/Tight.xml");
    // Kick/Boom_.xml is a folder and Snare is a plain file, so any save or delete that reaches
    // either one must fail.
    ASSERT_TRUE (root().getChildFile ("Kick/Boom_.xml").createDirectory());
    ASSERT_TRUE (root().getChildFile ("Snare").replaceWithText ("a file where the category would go"));
    const auto before = snapshot (root());

    // "Boom!" becomes "Boom_", which lands on the folder, and the category "Snare" is a file, so
    // both saves fail.
    EXPECT_FALSE (store.savePreset ({ "Boom!", "Kick", "0." }));
    EXPECT_FALSE (store.savePreset ({ "x", "Snare", "0." }));
    EXPECT_FALSE (store.savePresetAt ("Kick", "Boom_", { "x", "x", "0." }));
    EXPECT_FALSE (store.deletePreset ("Kick", "Boom_"));
    // Every failure left the tree exactly as it was.
    EXPECT_EQ (snapshot (root()), before);
}

//==============================================================================
TEST_F (PresetStore, FavouritesAreStoredInTheirFile)
{
    for (const auto* path : { "A/x.xml", "B/y.xml", "Kicks!/Boom!.xml" })
        writePreset (root(), path);

    // B is starred, then unstarred; A is starred twice. That leaves two entries, in the order they
    // were first starred: Kicks! first, then A.
    ASSERT_TRUE (store.setFavorite ("B", "y", true));
    ASSERT_TRUE (store.setFavorite ("Kicks!", "Boom!", true));
    ASSERT_TRUE (store.setFavorite ("A", "x", true));
    ASSERT_TRUE (store.setFavorite ("A", "x", true));
    ASSERT_TRUE (store.setFavorite ("B", "y", false));

    const auto xml = juce::parseXML (root().getChildFile ("favorites.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "RattlebinFavorites");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "F");
    // Each entry's first attribute is "cat".
    EXPECT_EQ (xml->getChildElement (0)->getAttributeName (0), "cat");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("cat"), "Kicks!");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "Boom!");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("cat"), "A");

    // Unstarring keeps the preset; a favourite whose file is gone is not listed, and is again once the
    // file is back.
    EXPECT_TRUE (root().getChildFile ("B/y.xml").existsAsFile());
    ASSERT_TRUE (root().getChildFile ("A/x.xml").deleteFile());

    PresetManager reopened { root() };
    // isFavorite reads the stored list, so A/x still counts after its file is deleted.
    // getFavorites lists only favourites whose file exists.
    EXPECT_TRUE (reopened.isFavorite ("A", "x"));
    EXPECT_FALSE (reopened.isFavorite ("B", "y"));
    ASSERT_EQ (reopened.getFavorites().size(), 1);
    EXPECT_EQ (reopened.getFavorites()[0].category, "Kicks!");
    EXPECT_EQ (reopened.getFavorites()[0].name, "Boom!");

    writePreset (root(), "A/x.xml");
    // Once the file is back, the favourite is listed again with no reload, so getFavorites checks
    // the files each time it is called.
    EXPECT_EQ (reopened.getFavorites().size(), 2);
}

TEST (PresetFavourites, EntriesOutsideTheLibraryAreIgnored)
{
    TempFolder temp;
    const auto presets = temp.getChild ("Presets");
    writePreset (temp.folder, "outside.xml");
    writePreset (presets, "A/x.xml");
    writePreset (presets, "A/.x.xml");
    // Entries that point out of the library, at hidden or empty names, or at a preset with no file
    // are dropped when the file is read.
    writeFile (presets, "favorites.xml",
               "<RattlebinFavorites version=\"1\">"
               "<F cat=\"..\" name=\"outside\"/><F cat=\"A\" name=\"../../outside\"/>"
               "<F cat=\"" + temp.folder.getFullPathName() + "\" name=\"outside\"/>"
               "<F cat=\"A\" name=\".x\"/><F cat=\"\" name=\"x\"/><F cat=\"A\" name=\"\"/>"
               "<f cat=\"A\" name=\"x\"/><G cat=\"B\" name=\"x\"/>"
               "</RattlebinFavorites>");

    const PresetManager store { presets };
    ASSERT_EQ (store.getFavorites().size(), 1);
    EXPECT_EQ (store.getFavorites()[0].category, "A");
    EXPECT_EQ (store.getFavorites()[0].name, "x");
    // isFavorite refuses a category that climbs out of the library, even though the file names it.
    EXPECT_FALSE (store.isFavorite ("..", "outside"));
}

TEST_F (PresetStore, AFailedFavouritesWriteKeepsTheList)
{
    writePreset (root(), "A/x.xml");
    writePreset (root(), "B/y.xml");
    ASSERT_TRUE (store.setFavorite ("A", "x", true));

    const auto favourites = root().getChildFile ("favorites.xml");
    ASSERT_TRUE (favourites.deleteFile());
    // A folder now stands where the favourites file was, so any write to that file fails.
    ASSERT_TRUE (favourites.createDirectory());

    // Both unstarring and starring fail, the in-memory list keeps its one star, and the folder is
    // left in place.
    EXPECT_FALSE (store.setFavorite ("A", "x", false));
    EXPECT_FALSE (store.setFavorite ("B", "y", true));
    EXPECT_TRUE (store.isFavorite ("A", "x"));
    EXPECT_FALSE (store.isFavorite ("B", "y"));
    EXPECT_TRUE (favourites.isDirectory());
}

/** The favourites file as the writer writes it, with one entry per key. */
juce::String favouritesText (const juce::StringArray& categoriesAndNames)
{
    juce::XmlElement root ("RattlebinFavorites");
    root.setAttribute ("version", "1");

    // Reads the array as category and name pairs. An odd item left at the end is skipped.
    for (int i = 0; i + 1 < categoriesAndNames.size(); i += 2)
    {
        auto* entry = root.createNewChildElement ("F");
        entry->setAttribute ("cat", categoriesAndNames[i]);
        entry->setAttribute ("name", categoriesAndNames[i + 1]);
    }

    return root.toString();
}

TEST_F (PresetStore, ThousandsOfFavouritesLoadAndSurviveAStar)
{
    juce::StringArray entries;

    for (int i = 0; i < 7000; ++i)
        entries.addArray ({ "Kick", "Preset " + juce::String (i) });

    // 7000 favourites are written directly to the file, none of them with a preset file.
    writeFile (root(), "favorites.xml", favouritesText (entries));
    writePreset (root(), "Snare/New.xml");

    PresetManager reopened { root() };
    EXPECT_TRUE (reopened.isFavorite ("Kick", "Preset 0"));
    EXPECT_TRUE (reopened.isFavorite ("Kick", "Preset 6999"));

    // Starring one more keeps all 7000 in order and appends the new entry at index 7000.
    ASSERT_TRUE (reopened.setFavorite ("Snare", "New", true));
    const auto xml = juce::parseXML (root().getChildFile ("favorites.xml"));
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 7001);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "Preset 0");
    EXPECT_EQ (xml->getChildElement (6999)->getStringAttribute ("name"), "Preset 6999");
    EXPECT_EQ (xml->getChildElement (7000)->getStringAttribute ("cat"), "Snare");
}

/** A favourites file that exists but cannot be read is somebody's list: no star is set or removed, the
    file stays byte for byte, and the refusal names the file. */
TEST_F (PresetStore, AFavouritesFileThatCannotBeReadIsNeverWrittenOver)
{
    writePreset (root(), "Kick/Deep.xml");
    const auto valid = favouritesText ({ "Kick", "Deep" });
    juce::String manyNames;

    for (int i = 0; i < 2000; ++i)
        manyNames << " a" << i << "=\"\"";

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Cases that are refused: larger than maximumFileSize, a DOCTYPE with an entity, cut in half,
    // empty, the wrong root, 100000 levels of nesting, and 2000 attributes on one element.
    const Case cases[] {
        { "over 1 MiB", valid + "<!--" + juce::String::repeatedString ("x", (int) PresetManager::maximumFileSize) + "-->" },
        { "a DOCTYPE", "<!DOCTYPE RattlebinFavorites [<!ENTITY c \"Kick\">]><RattlebinFavorites><F cat=\"&c;\" name=\"Deep\"/></RattlebinFavorites>" },
        { "cut off", valid.substring (0, valid.length() / 2) },
        { "empty", "" },
        { "another root", "<Favorites><F cat=\"Kick\" name=\"Deep\"/></Favorites>" },
        { "deeply nested", "<RattlebinFavorites>" + juce::String::repeatedString ("<F>", 100000) },
        { "many distinct names", "<RattlebinFavorites><F cat=\"Kick\" name=\"Deep\"" + manyNames + "/></RattlebinFavorites>" },
    };

    const auto file = root().getChildFile ("favorites.xml");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written as given, without Unicode header bytes and without line-ending conversion, so
        // the byte comparison at the end is exact.
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        PresetManager reopened { root() };
        EXPECT_FALSE (reopened.isFavorite ("Kick", "Deep"));

        for (const auto favourite : { true, false })
        {
            // Both starring and unstarring are refused, and the error text names the file's full
            // path.
            EXPECT_FALSE (reopened.setFavorite ("Kick", "Deep", favourite));
            EXPECT_TRUE (reopened.getFavoritesError().contains (file.getFullPathName()));
            EXPECT_FALSE (reopened.isFavorite ("Kick", "Deep"));
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        // The file is left byte for byte as it was.
        EXPECT_TRUE (after == before);
    }

    // Once the file is whole again, the star goes through.
    ASSERT_TRUE (file.replaceWithText (valid));
    PresetManager reopened { root() };
    EXPECT_TRUE (reopened.isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (reopened.setFavorite ("Kick", "Deep", false));
    // A successful write clears the error text.
    EXPECT_TRUE (reopened.getFavoritesError().isEmpty());
}

/** Two windows, two stores on one library: each change applies to what the file holds now. */
TEST_F (PresetStore, TwoStoresOnOneFolderKeepEachOthersStars)
{
    for (const auto* path : { "Kick/Deep.xml", "Kick/Boom.xml", "Snare/Dry.xml" })
        writePreset (root(), path);

    PresetManager other { root() };
    // Each change starts from what the file holds now. After these four calls the file holds Boom
    // and Dry, because other's unstar removes the Deep that store added.
    ASSERT_TRUE (store.setFavorite ("Kick", "Deep", true));
    ASSERT_TRUE (other.setFavorite ("Kick", "Boom", true));
    ASSERT_TRUE (store.setFavorite ("Snare", "Dry", true));
    ASSERT_TRUE (other.setFavorite ("Kick", "Deep", false));

    PresetManager reopened { root() };
    EXPECT_FALSE (reopened.isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (reopened.isFavorite ("Kick", "Boom"));
    EXPECT_TRUE (reopened.isFavorite ("Snare", "Dry"));

    // A store shows the other's stars once it has read the file again.
    EXPECT_TRUE (store.isFavorite ("Kick", "Deep"));
    store.loadFavorites();
    EXPECT_FALSE (store.isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (store.isFavorite ("Kick", "Boom"));
}

//==============================================================================
TEST (PresetFiles, HostileFilesAreRefusedWithoutHanging)
{
    const char blob[] = { 'a', 'b', 'c' };
    const auto valid = presetText ("good", stateTextOf (blob, 3));
    const auto huge = valid + "<!--" + juce::String::repeatedString ("x", (int) PresetManager::maximumFileSize) + "-->";

    struct Case
    {
        const char* what;
        juce::String text;
        bool loads;
    };

    // Loading is refused for: too large, empty, truncated, deeply nested, an entity, a lower-case
    // root, no state, a byte count that is negative or too large, a payload that is too short or
    // too long, a '=' in the payload, and no point.
    const Case cases[] = {
        { "valid", valid, true },
        { "empty state", presetText ("good", "0."), true },
        { "over 1 MiB", huge, false },
        { "empty file", "", false },
        { "truncated", valid.substring (0, valid.length() / 2), false },
        { "deeply nested", "<TonquilPreset state=\"0.\">" + juce::String::repeatedString ("<a>", 200000), false },
        { "entity", "<!DOCTYPE x [<!ENTITY e \"0.\">]><TonquilPreset state=\"&e;\"/>", false },
        { "other root", "<tonquilpreset state=\"0.\"/>", false },
        { "no state", "<TonquilPreset name=\"x\"/>", false },
        { "negative count", presetText ("bad", "-1."), false },
        { "huge count", presetText ("bad", "2000000000."), false },
        { "short", presetText ("bad", "3.ABC"), false },
        { "long", presetText ("bad", "3.ABCDE"), false },
        { "bad characters", presetText ("bad", "3.AB=D"), false },
        { "no point", presetText ("bad", "3ABCD"), false },
    };

    for (const auto& c : cases)
    {
        TempFolder temp;
        writeFile (temp.folder, "Cat/x.xml", c.text);
        PresetManager store { temp.folder };

        // The preset starts filled with "before", so a refused load must leave it exactly as it
        // was.
        Preset out { "before", "before", "before" };
        EXPECT_EQ (store.loadPreset ("Cat", "x", out), c.loads) << c.what;

        if (c.loads)
            EXPECT_EQ (out.name, "good") << c.what;
        else
            EXPECT_EQ (out.name, "before") << c.what;
    }

    // Neither a pipe nor a folder of a preset's name is opened, and neither is a favourites file.
    TempFolder temp;
    ASSERT_TRUE (temp.getChild ("Cat/folder.xml").createDirectory());
   #if ! JUCE_WINDOWS
    // Reading a named pipe would block, so passing here also shows that the pipe is never opened.
    ASSERT_EQ (mkfifo (temp.getChild ("Cat/pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (mkfifo (temp.getChild ("favorites.xml").getFullPathName().toRawUTF8(), 0600), 0);
   #endif

    PresetManager store { temp.folder };
    Preset out;
    EXPECT_FALSE (store.loadPreset ("Cat", "folder", out));
    EXPECT_FALSE (store.loadPreset ("Cat", "pipe", out));
    EXPECT_TRUE (store.getPresetNames ("Cat").isEmpty());
    // A pipe in place of the favourites file gives an empty list.
    EXPECT_TRUE (store.getFavorites().isEmpty());
}

TEST (PresetFiles, StateTextIsCheckedBeforeDecoding)
{
    const auto maximum = PresetManager::maximumStateBytes;
    // Rounds 8 × bytes / 6 up: 3 bytes need (24 + 5) / 6 = 4 characters, as in "3.ABCD".
    const auto charactersFor = [] (juce::int64 bytes) { return (int) ((8 * bytes + 5) / 6); };

    // Exactly maximumStateBytes is accepted and one byte more is refused. The count must be plain
    // digits and the payload must fit it exactly. Spaces, '+', '=', non-ASCII characters, a
    // missing count, a missing point or an empty text are all refused.
    const std::pair<juce::String, bool> cases[] = {
        { "0.", true },
        { "3.ABCD", true },
        { juce::String (maximum) + "." + juce::String::repeatedString ("A", charactersFor (maximum)), true },
        { juce::String (maximum + 1) + "." + juce::String::repeatedString ("A", charactersFor (maximum + 1)), false },
        { "-1.", false },
        { "2000000000.", false },
        { "99999999999999999999999.", false },
        { "3.ABC", false },
        { "3.ABCDE", false },
        { "3.AB=D", false },
        { "3.AB D", false },
        { utf8 ("3.AB\xc3\xa9"), false },
        { " 3.ABCD", false },
        { "+3.ABCD", false },
        { ".ABCD", false },
        { "3", false },
        { "", false },
    };

    for (const auto& [text, valid] : cases)
    {
        // out starts as "kept", so a refused text must leave it unchanged.
        juce::MemoryBlock out ("kept", 4);
        EXPECT_EQ (PresetManager::decodeStateText (text, out), valid) << text.substring (0, 40);

        if (! valid)
        {
            EXPECT_EQ (out, juce::MemoryBlock ("kept", 4)) << text.substring (0, 40);
        }
    }

    juce::MemoryBlock blob (1000);
    // 1000 random bytes from seed 7 must decode back to exactly the same bytes.
    juce::Random (7).fillBitsRandomly (blob.getData(), blob.getSize());
    juce::MemoryBlock decoded;
    ASSERT_TRUE (PresetManager::decodeStateText (blob.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, blob);
}

//==============================================================================
TEST (PresetLibraryLocation, DefaultsToTheUsersApplicationDataFolder)
{
   #if JUCE_LINUX
    TempFolder home;
    // The old value is copied into a std::string, because setenv may invalidate the pointer that
    // getenv returned.
    const auto* previous = std::getenv ("HOME");
    const std::string previousHome = previous != nullptr ? previous : "";
    ASSERT_EQ (setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1), 0);

    {
        // In its own scope, so the store is destroyed before HOME is restored.
        const PresetManager store;
        // The default folder sits under the temporary HOME's .config folder, and the store creates
        // it.
        EXPECT_EQ (store.getPresetsFolder(), home.getChild (".config/Quillmoor/Tonquil/Presets"));
        EXPECT_TRUE (store.getPresetsFolder().isDirectory());
    }

    if (previous != nullptr)
        setenv ("HOME", previousHome.c_str(), 1);
    else
        unsetenv ("HOME");
   #endif
}

TEST (PresetLibraryLocation, WithoutAFolderNothingIsListedOrWritten)
{
    const auto listing = [] (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    };

    // Listings of the filesystem root and the working directory, taken before and after, show that
    // a store with no folder creates nothing in either.
    const auto rootBefore = listing (juce::File ("/"));
    const auto workingBefore = listing (juce::File::getCurrentWorkingDirectory());

    // A default juce::File means no library folder, so every operation refuses or returns empty.
    PresetManager store { juce::File() };
    EXPECT_FALSE (store.isAvailable());
    EXPECT_FALSE (store.savePreset ({ "Boom", "Kick", "0." }));
    EXPECT_FALSE (store.setFavorite ("Kick", "Boom", true));
    EXPECT_FALSE (store.isFavorite ("Kick", "Boom"));
    EXPECT_TRUE (store.getCategories().isEmpty());
    EXPECT_TRUE (store.getPresetNames ("Kick").isEmpty());
    EXPECT_TRUE (store.getFavorites().isEmpty());
    EXPECT_EQ (store.getPresetFile ("Kick", "Boom"), juce::File());

    EXPECT_EQ (listing (juce::File ("/")), rootBefore);
    EXPECT_EQ (listing (juce::File::getCurrentWorkingDirectory()), workingBefore);
}
