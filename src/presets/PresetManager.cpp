#include "PresetManager.h"

#include "processor/StateXmlCheck.h"

#include <filesystem>
#include <utility>
#include <vector>

#include <locale.h>
#include <wctype.h>

namespace
{
const char* const presetTag = "TonquilPreset";
const char* const favoritesTag = "RattlebinFavorites";
const char* const favoritesFileName = "favorites.xml";
const juce::juce_wchar keySeparator = '\t';

//==============================================================================
/** Letters and digits by Unicode's classes, the same whatever locale the host has made current. The C
    library's own classification follows the process locale: a host that leaves "C" would turn "é" into "_",
    and the same typed name would then reach another file than under a UTF-8 locale. */
class UnicodeLetters
{
public:
    UnicodeLetters()
    {
       #if JUCE_WINDOWS
        locale = _create_locale (LC_CTYPE, ".UTF-8");
       #else
        for (auto* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8" })
            if ((locale = newlocale (LC_CTYPE_MASK, name, Locale {})) != Locale {})
                break;
       #endif
    }

    ~UnicodeLetters()
    {
        if (locale != Locale {})
        {
           #if JUCE_WINDOWS
            _free_locale (locale);
           #else
            freelocale (locale);
           #endif
        }
    }

    bool isLetterOrDigit (juce::juce_wchar c) const
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        // Without a Unicode locale only ASCII counts: poorer names, but still the same ones in every host.
        if (locale == Locale {})
            return false;

       #if JUCE_WINDOWS
        return _iswalnum_l ((wint_t) c, locale) != 0;
       #else
        return iswalnum_l ((wint_t) c, locale) != 0;
       #endif
    }

private:
   #if JUCE_WINDOWS
    using Locale = _locale_t;
   #else
    using Locale = locale_t;
   #endif

    Locale locale {};

    JUCE_DECLARE_NON_COPYABLE (UnicodeLetters)
};

bool isLetterOrDigit (juce::juce_wchar c)
{
    static const UnicodeLetters letters;
    return letters.isLetterOrDigit (c);
}

//==============================================================================
std::filesystem::path toFileSystemPath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toStdString());
   #endif
}

/** The file's type, links followed, without opening it: opening a pipe would block until a writer came. */
std::filesystem::file_status statusOf (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::status (toFileSystemPath (file), error);
}

bool isRegularFile (const juce::File& file)
{
    return file != juce::File() && std::filesystem::is_regular_file (statusOf (file));
}

/** A name that the library lists and accepts back: one plain entry of its folder. Anything that could
    reach outside it or another entry (separators, "." and "..", a leading "~" or a drive, control characters
    such as the favourites' TAB) addresses nothing; hidden names are the temporary files of interrupted
    writes. */
bool isPlainEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('.') || juce::File::isAbsolutePath (name))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;

       #if JUCE_WINDOWS
        if (c == ':')
            return false;
       #endif
    }

    return true;
}

bool isListableCategoryName (const juce::String& name)
{
    return isPlainEntryName (name) && name != favoritesFileName;
}

/** The child of folder with exactly this name, or an empty File when JUCE's path handling would make
    anything else of it. */
juce::File exactChild (const juce::File& folder, const juce::String& name)
{
    const auto child = folder.getChildFile (name);
    return child.getParentDirectory() == folder && child.getFileName() == name ? child : juce::File();
}

/** Whether anything at all is at that path, a dangling link or an entry that cannot be looked at included. */
bool entryExists (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::symlink_status (toFileSystemPath (file), error).type() != std::filesystem::file_type::not_found;
}

/** A favourites file holds a handful of names, repeated once per entry; any number of entries up to the
    size limit is read, but not the many distinct names that slow the parser down. */
constexpr int maxFavoritesDistinctNames = 1000;

bool isPresetTextSafeToParse (const juce::String& text)
{
    return qm::tonquil::isStateXmlSafeToParse (text);
}

bool isFavoritesTextSafeToParse (const juce::String& text)
{
    return qm::tonquil::isXmlSafeToParse (text, maxFavoritesDistinctNames);
}

/** Reads a preset or favourites file only when it is a plain file of at most the size limit (the largest
    that the writer writes) whose text is safe to give JUCE's parser: anyone can drop a file into the
    presets folder. */
std::unique_ptr<juce::XmlElement> parseLibraryFile (const juce::File& file, bool (*isSafeToParse) (const juce::String&))
{
    if (! isRegularFile (file))
        return {};

    std::error_code error;
    const auto size = std::filesystem::file_size (toFileSystemPath (file), error);

    if (error || size > (std::uintmax_t) PresetManager::maximumFileSize)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // The limit holds again here in case the file grew since it was looked at.
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (int) PresetManager::maximumFileSize + 1);

    if (in.getStatus().failed() || (juce::int64) data.getSize() > PresetManager::maximumFileSize)
        return {};

    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

    if (! isSafeToParse (text))
        return {};

    return juce::parseXML (text);
}

/** Writes the document beside the target under a hidden name and swaps it in, so that a failed or
    interrupted write leaves the old file whole and its remains are never listed. Only a regular file is
    ever replaced: JUCE would remove an empty folder in the way. */
bool writeReplacing (const juce::XmlElement& root, const juce::File& target)
{
    if (target == juce::File())
        return false;

    const auto status = statusOf (target);

    if (std::filesystem::exists (status) && ! std::filesystem::is_regular_file (status))
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        root.writeTo (out, {});
        out.flush();

        // A file that the reader would refuse is not written at all, rather than reported as saved.
        if (out.getStatus().failed() || out.getPosition() > PresetManager::maximumFileSize)
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

juce::XmlElement makePresetElement (const PresetManager::Preset& preset)
{
    juce::XmlElement root (presetTag);
    root.setAttribute ("version", "1");
    root.setAttribute ("name", preset.name);
    root.setAttribute ("category", preset.category);
    root.setAttribute ("state", preset.state);
    return root;
}

bool isStateTextCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}

/** The byte count of a well-formed state text, or -1. JUCE's decoder trusts the count it is given (a
    negative or huge one allocates gigabytes or throws), so the whole text is checked first. */
int getStateTextByteCount (const juce::String& text)
{
    auto p = text.getCharPointer();
    juce::int64 bytes = 0;
    int digits = 0;

    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    {
        bytes = bytes * 10 + (*p - '0');

        if (bytes > PresetManager::maximumStateBytes)
            return -1;
    }

    if (digits == 0 || *p != '.')
        return -1;

    ++p;
    const auto expectedCharacters = (8 * bytes + 5) / 6;
    juce::int64 characters = 0;

    for (; ! p.isEmpty(); ++p)
        if (! isStateTextCharacter (*p) || ++characters > expectedCharacters)
            return -1;

    return characters == expectedCharacters ? (int) bytes : -1;
}

juce::File defaultPresetsFolder()
{
    const auto applicationData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // Without an application-data folder the library is unavailable rather than written beside whatever an
    // empty path resolves to.
    if (applicationData == juce::File())
        return {};

    return applicationData.getChildFile ("Quillmoor/Tonquil/Presets");
}
} // namespace

//==============================================================================
PresetManager::PresetManager() : PresetManager (defaultPresetsFolder())
{
}

PresetManager::PresetManager (const juce::File& presetsFolderToUse) : presetsFolder (presetsFolderToUse)
{
    if (! isAvailable())
        return;

    presetsFolder.createDirectory();
    favoritesFile = presetsFolder.getChildFile (favoritesFileName);
    loadFavorites();
}

PresetManager::~PresetManager() = default;

bool PresetManager::isAvailable() const
{
    return presetsFolder != juce::File();
}

//==============================================================================
juce::StringArray PresetManager::getCategories() const
{
    juce::StringArray names;

    if (! isAvailable())
        return names;

    for (const auto& folder : presetsFolder.findChildFiles (juce::File::findDirectories, false, "*"))
        if (isListableCategoryName (folder.getFileName()))
            names.add (folder.getFileName());

    names.sort (false);
    return names;
}

juce::StringArray PresetManager::getPresetNames (const juce::String& listedCategory) const
{
    juce::StringArray names;
    const auto folder = getListedCategoryFolder (listedCategory);

    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        const auto name = file.getFileNameWithoutExtension();

        // Pipes and devices are left out here as they are refused on reading.
        if (isPlainEntryName (name) && isRegularFile (file))
            names.add (name);
    }

    names.sort (false);
    return names;
}

juce::Array<PresetRef> PresetManager::getFavorites() const
{
    juce::Array<PresetRef> found;

    for (const auto& key : favorites)
    {
        const auto tab = key.indexOfChar (keySeparator);

        if (tab <= 0)
            continue;

        PresetRef ref { key.substring (0, tab), key.substring (tab + 1) };

        if (isRegularFile (getListedPresetFile (ref.category, ref.name)))
            found.add (ref);
    }

    return found;
}

//==============================================================================
juce::String PresetManager::makeSafeFileName (const juce::String& text)
{
    std::vector<juce::juce_wchar> kept;
    kept.reserve ((size_t) text.length() + 1);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto allowed = isLetterOrDigit (c) || c == ' ' || c == '%' || c == '(' || c == ')' || c == '-' || c == '_';
        kept.push_back (allowed ? c : (juce::juce_wchar) '_');
    }

    kept.push_back (0);
    auto name = juce::String (juce::CharPointer_UTF32 (kept.data())).trim();

    // Trimming is not repeated: a space after a dropped character stays.
    while (name.startsWithChar ('.') || name.startsWithChar ('_') || name.startsWithChar ('-'))
        name = name.substring (1);

    return name.isEmpty() ? juce::String ("untitled") : name;
}

juce::File PresetManager::getPresetFile (const juce::String& typedCategory, const juce::String& typedName) const
{
    if (! isAvailable())
        return {};

    return presetsFolder.getChildFile (makeSafeFileName (typedCategory))
                        .getChildFile (makeSafeFileName (typedName) + ".xml");
}

juce::File PresetManager::getListedPresetFile (const juce::String& listedCategory, const juce::String& listedName) const
{
    const auto folder = getListedCategoryFolder (listedCategory);

    if (folder == juce::File() || ! isPlainEntryName (listedName))
        return {};

    return exactChild (folder, listedName + ".xml");
}

juce::File PresetManager::getListedCategoryFolder (const juce::String& listedCategory) const
{
    if (! isAvailable() || ! isListableCategoryName (listedCategory))
        return {};

    return exactChild (presetsFolder, listedCategory);
}

//==============================================================================
bool PresetManager::loadPreset (const juce::String& listedCategory, const juce::String& listedName, Preset& out) const
{
    const auto file = getListedPresetFile (listedCategory, listedName);
    return file != juce::File() && readPresetFile (file, out);
}

bool PresetManager::readPresetFile (const juce::File& file, Preset& out)
{
    const auto root = parseLibraryFile (file, isPresetTextSafeToParse);

    if (root == nullptr || root->getTagName() != presetTag)
        return false;

    auto state = root->getStringAttribute ("state");

    if (getStateTextByteCount (state) < 0)
        return false;

    out.name = root->getStringAttribute ("name");
    out.category = root->getStringAttribute ("category");
    out.state = std::move (state);
    return true;
}

bool PresetManager::savePreset (const Preset& preset)
{
    if (! isAvailable() || preset.name.isEmpty() || preset.category.isEmpty() || getStateTextByteCount (preset.state) < 0)
        return false;

    const auto file = getPresetFile (preset.category, preset.name);
    file.getParentDirectory().createDirectory();
    return writeReplacing (makePresetElement (preset), file);
}

bool PresetManager::savePresetAt (const juce::String& listedCategory, const juce::String& listedName, const Preset& preset)
{
    const auto file = getListedPresetFile (listedCategory, listedName);

    // A listed category that has gone since is not made again under its old name.
    if (file == juce::File() || ! file.getParentDirectory().isDirectory() || getStateTextByteCount (preset.state) < 0)
        return false;

    return writeReplacing (makePresetElement (preset), file);
}

bool PresetManager::deleteCategory (const juce::String& listedCategory)
{
    const auto folder = getListedCategoryFolder (listedCategory);

    if (! folder.isDirectory())
        return false;

    // A linked folder loses only its link.
    return folder.deleteRecursively (false);
}

bool PresetManager::deletePreset (const juce::String& listedCategory, const juce::String& listedName)
{
    const auto file = getListedPresetFile (listedCategory, listedName);

    // JUCE reports success for a file that is not there and would remove an empty folder of that name.
    if (! isRegularFile (file))
        return false;

    return file.deleteFile();
}

//==============================================================================
bool PresetManager::setFavorite (const juce::String& listedCategory, const juce::String& listedName, bool favourite)
{
    favoritesError = {};

    if (getListedPresetFile (listedCategory, listedName) == juce::File())
        return false;

    // Another window may have changed the file since this one read it: the one change applies to what the
    // file holds now. A file that cannot be read is somebody's list all the same, and is never replaced.
    juce::StringArray changed;

    if (! readFavoritesFile (changed))
    {
        favoritesError = "The favorites file\n" + favoritesFile.getFullPathName()
                         + "\ncannot be read, so the star was not changed and the file was left as it is.";
        return false;
    }

    const auto key = listedCategory + juce::String::charToString (keySeparator) + listedName;

    if (! favourite)
        changed.removeString (key);
    else if (! changed.contains (key))
        changed.add (key);

    // The list changes only once it is stored, so that no star is shown that the next session loses.
    if (! saveFavorites (changed))
    {
        favoritesError = "The favorites file\n" + favoritesFile.getFullPathName() + "\ncould not be written, so the star was not changed.";
        return false;
    }

    favorites = std::move (changed);
    return true;
}

bool PresetManager::isFavorite (const juce::String& listedCategory, const juce::String& listedName) const
{
    return favorites.contains (listedCategory + juce::String::charToString (keySeparator) + listedName);
}

void PresetManager::loadFavorites()
{
    juce::StringArray entries;
    favorites = readFavoritesFile (entries) ? std::move (entries) : juce::StringArray();
}

bool PresetManager::readFavoritesFile (juce::StringArray& entries) const
{
    entries.clear();

    if (! isAvailable() || ! entryExists (favoritesFile))
        return true;

    const auto root = parseLibraryFile (favoritesFile, isFavoritesTextSafeToParse);

    if (root == nullptr || root->getTagName() != favoritesTag)
        return false;

    for (const auto* entry : root->getChildIterator())
    {
        if (! entry->getTagName().equalsIgnoreCase ("F"))
            continue;

        const auto category = entry->getStringAttribute ("cat");
        const auto name = entry->getStringAttribute ("name");

        // An entry that names anything but a plain preset of a plain category is not the library's.
        if (getListedPresetFile (category, name) != juce::File())
            entries.add (category + juce::String::charToString (keySeparator) + name);
    }

    return true;
}

bool PresetManager::saveFavorites (const juce::StringArray& entries)
{
    if (! isAvailable())
        return false;

    juce::XmlElement root (favoritesTag);
    root.setAttribute ("version", "1");

    for (const auto& key : entries)
    {
        const auto tab = key.indexOfChar (keySeparator);

        if (tab <= 0)
            continue;

        auto* entry = root.createNewChildElement ("F");
        entry->setAttribute ("cat", key.substring (0, tab));
        entry->setAttribute ("name", key.substring (tab + 1));
    }

    presetsFolder.createDirectory();
    return writeReplacing (root, favoritesFile);
}

//==============================================================================
bool PresetManager::decodeStateText (const juce::String& text, juce::MemoryBlock& out)
{
    const auto bytes = getStateTextByteCount (text);

    if (bytes < 0)
        return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != (size_t) bytes)
        return false;

    out.swapWith (decoded);
    return true;
}
