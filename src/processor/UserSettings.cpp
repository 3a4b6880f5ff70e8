#include "UserSettings.h"

#include <cmath>
#include <limits>

namespace qm::tonquil
{

namespace
{
    // The file we write is a few hundred bytes with one element. Anything far larger, or with more markup
    // than a handful of elements, is not ours: JUCE's XML parser recurses once per nesting level, so a
    // hostile file is refused before it is parsed.
    constexpr juce::int64 maxSettingsFileBytes = 1 << 20;
    constexpr int maxMarkupOpenings = 256;

    juce::CriticalSection& getBaseFolderLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::File& getBaseFolderOverride()
    {
        static juce::File base;
        return base;
    }

    juce::File getSettingsBaseFolder()
    {
        {
            const juce::ScopedLock sl (getBaseFolderLock());

            if (getBaseFolderOverride() != juce::File())
                return getBaseFolderOverride();
        }

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    std::unique_ptr<juce::XmlElement> parseSettingsFile (const juce::File& file)
    {
        if (file.getSize() > maxSettingsFileBytes)
            return {};

        const auto text = file.loadFileAsString();

        if (text.length() > maxSettingsFileBytes)
            return {};

        int openings = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && ++openings > maxMarkupOpenings)
                return {};

        return juce::XmlDocument (text).getDocumentElement();
    }

    /** JUCE's integer reading (leading digits, 0 when there are none), but saturating at the int range
        instead of overflowing on a hostile number. */
    int readIntAttribute (const juce::XmlElement& element, const char* name, int currentValue)
    {
        if (! element.hasAttribute (name))
            return currentValue;

        auto p = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
        const auto negative = *p == '-';

        if (negative)
            ++p;

        juce::int64 magnitude = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            magnitude = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, magnitude * 10 + (*p - '0'));

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -magnitude : magnitude);
    }

    /** The colour is stored as a double: truncated to 64 bits and kept in its low 32. A value that has no
        64-bit integer (NaN, infinite, huge) keeps the current colour. */
    juce::uint32 readAccentAttribute (const juce::XmlElement& element, juce::uint32 currentValue)
    {
        if (! element.hasAttribute ("accent"))
            return currentValue;

        const auto value = element.getDoubleAttribute ("accent");
        constexpr auto limit = 9.2233720368547758e18; // 2^63

        if (! std::isfinite (value) || value >= limit || value < -limit)
            return currentValue;

        return (juce::uint32) (juce::uint64) (juce::int64) value;
    }
} // namespace

void setSettingsBaseFolderForTesting (const juce::File& base)
{
    const juce::ScopedLock sl (getBaseFolderLock());
    getBaseFolderOverride() = base;
}

juce::File getUserDataFolder()
{
    const auto base = getSettingsBaseFolder();
    return base == juce::File() ? juce::File() : base.getChildFile ("Quillmoor/Tonquil");
}

juce::File getSettingsFile()
{
    // Without an application-data folder there is no settings file: the defaults stay and nothing is saved,
    // rather than writing beside whatever an empty path would resolve to.
    const auto folder = getUserDataFolder();

    if (folder == juce::File())
        return {};

    folder.createDirectory();
    return folder.getChildFile ("settings.xml");
}

void saveSettings (const UserSettings& settings)
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return;

    juce::XmlElement root ("TonquilSettings");
    root.setAttribute ("accent", (double) settings.accent);
    root.setAttribute ("exportFolder", settings.exportFolder);
    root.setAttribute ("format", settings.format);
    root.setAttribute ("bitDepth", settings.bitDepth);
    root.setAttribute ("rate", settings.rate);

    // JUCE writes beside the target and swaps it in; a failed write leaves the old file and is not reported.
    root.writeTo (file);
}

void loadSettings (UserSettings& settings)
{
    const auto file = getSettingsFile();

    if (! file.existsAsFile())
        return;

    const auto root = parseSettingsFile (file);

    if (root == nullptr)
        return;

    // The root's tag is not compared: whatever element the file holds is read.
    settings.accent = readAccentAttribute (*root, settings.accent);
    settings.exportFolder = root->getStringAttribute ("exportFolder", settings.exportFolder);
    settings.format = readIntAttribute (*root, "format", settings.format);
    settings.bitDepth = readIntAttribute (*root, "bitDepth", settings.bitDepth);
    settings.rate = readIntAttribute (*root, "rate", settings.rate);
}

} // namespace qm::tonquil
