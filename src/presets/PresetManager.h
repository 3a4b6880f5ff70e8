#pragma once

#include <juce_core/juce_core.h>

/** One favourite preset: the names of its category folder and its file, as the library lists them. */
struct PresetRef
{
    juce::String category;
    juce::String name;
};

/** The preset library: one XML file per preset in one folder per category under the presets folder, and a
    favourites file beside the category folders. It knows nothing of the processor; a preset's state is an
    opaque text. Message thread only.

    Two kinds of names reach it. Names that the user types (the save dialog) become paths through
    makeSafeFileName. Names that the library itself listed (getCategories, getPresetNames, getFavorites) are
    existing folder and file names and are used exactly as they are, so that loading, deleting or saving over
    a listed entry reaches that entry and never another one; a listed name that is not a plain direct child
    (a separator, ".", "..", an absolute path) addresses nothing. */
class PresetManager
{
public:
    struct Preset
    {
        juce::String name;     // as the user typed it
        juce::String category; // as the user typed it
        juce::String state;    // the processor's state blob as MemoryBlock::toBase64Encoding text
    };

    /** The library in the user's application-data folder + "Quillmoor/Tonquil/Presets". Without such a
        folder the library is unavailable: it lists nothing and every write fails. */
    PresetManager();

    /** The library in another folder (tests, benchmarks). */
    explicit PresetManager (const juce::File& presetsFolderToUse);

    ~PresetManager();

    /** Whether there is a presets folder at all. */
    bool isAvailable() const;

    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }

    //============================================================================== listing
    /** The category folders' names, sorted by code point. */
    juce::StringArray getCategories() const;

    /** The base names of a listed category's preset files, sorted by code point. */
    juce::StringArray getPresetNames (const juce::String& listedCategory) const;

    /** The favourites whose files exist, in stored order, by their listed names. */
    juce::Array<PresetRef> getFavorites() const;

    //============================================================================== paths
    /** The name rule for typed names: letters, digits, space and "%()-_" stay, anything else becomes "_";
        trimmed; leading ".", "_" and "-" dropped; empty gives "untitled". Letters and digits are Unicode's,
        whatever locale the host has set. */
    static juce::String makeSafeFileName (const juce::String& text);

    /** The file that typed names map to. */
    juce::File getPresetFile (const juce::String& typedCategory, const juce::String& typedName) const;

    /** The file of a listed entry, or an empty File when either name is not a plain direct child name. */
    juce::File getListedPresetFile (const juce::String& listedCategory, const juce::String& listedName) const;

    /** The folder of a listed category, or an empty File. */
    juce::File getListedCategoryFolder (const juce::String& listedCategory) const;

    //============================================================================== files
    /** Reads a listed preset. A file that is not a regular file of at most 1 MiB, not well-formed, nested
        too deeply, of another root, or whose state text does not validate, gives false and leaves out alone. */
    bool loadPreset (const juce::String& listedCategory, const juce::String& listedName, Preset& out) const;

    /** Reads a preset file with the same checks. */
    static bool readPresetFile (const juce::File& file, Preset& out);

    /** Writes a preset at the path of its typed names, replacing a file there; false on any failure, with
        an earlier file left whole. A preset that could not be read back (a state text that does not
        validate, a file over the size limit) is not written. */
    bool savePreset (const Preset& preset);

    /** Writes a preset over a listed entry (Save over), with the same checks; false when the category
        folder is gone. */
    bool savePresetAt (const juce::String& listedCategory, const juce::String& listedName, const Preset& preset);

    bool deleteCategory (const juce::String& listedCategory);
    bool deletePreset (const juce::String& listedCategory, const juce::String& listedName);

    //============================================================================== favourites
    /** Reads the favourites file again, so that the list shows what the file holds now (another window
        may have changed it). A file that cannot be read gives no favourites. */
    void loadFavorites();

    /** Reads the favourites file again, adds or removes one listed entry, and writes the result. False for
        a name that addresses nothing, when an existing file cannot be read (it is then left untouched), or
        when the file could not be written; the list in memory then stays as it was and getFavoritesError
        says why. */
    bool setFavorite (const juce::String& listedCategory, const juce::String& listedName, bool favourite);
    bool isFavorite (const juce::String& listedCategory, const juce::String& listedName) const;

    /** Why the last setFavorite failed, as a message naming the favourites file; empty after a success or
        for a name that addressed nothing. */
    const juce::String& getFavoritesError() const noexcept { return favoritesError; }

    //============================================================================== state text
    /** Decodes a state text after checking it: digits, a ".", a byte count of at most 1 MiB, exactly the
        number of characters that count implies, only the alphabet's characters. */
    static bool decodeStateText (const juce::String& text, juce::MemoryBlock& out);

    /** The largest preset or favourites file written and read, and the largest state decoded. */
    static constexpr juce::int64 maximumFileSize = 1 << 20;
    static constexpr int maximumStateBytes = 1 << 20;

private:
    /** The entries of the favourites file: true with none when there is no file, false when an existing
        file cannot be read whole (too large, not a plain file, unreadable, not well-formed, another root). */
    bool readFavoritesFile (juce::StringArray& entries) const;
    bool saveFavorites (const juce::StringArray& entries);

    juce::File presetsFolder;
    juce::File favoritesFile;
    juce::StringArray favorites; // category + TAB + name, in the order added or read
    juce::String favoritesError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
