#include "TonquilProcessor.h"

#include <cmath>
#include <cstring>

namespace qm::tonquil
{
namespace
{
    // What copyXmlToBinary puts in front of the text: "VC2!" read as a little-endian number.
    constexpr juce::uint32 stateBlobMagic = 0x21324356;

    // Limits far above anything the plug-in writes (three levels, under 300 elements and attributes, short
    // attribute texts), low enough that the parser's recursion and its slow paths stay harmless.
    constexpr int maxStateXmlDepth = 256;
    constexpr int maxStateXmlNames = 20000;
    constexpr juce::int64 maxStateXmlReferenceWork = juce::int64 { 1 } << 30;

    const juce::Identifier stateType { "TonquilState" };
    const juce::Identifier customTagId { "customTag" };
    const juce::Identifier slotsType { "Slots" };
    const juce::Identifier slotType { "Slot" };
    const juce::Identifier indexId { "index" };
    const juce::Identifier folderId { "folder" };
    const juce::Identifier fileId { "file" };
    const juce::Identifier bandId { "band" };
    const juce::Identifier exportSettingsType { "ExportSettings" };
    const juce::Identifier formatId { "format" };
    const juce::Identifier bitDepthId { "bitDepth" };
    const juce::Identifier rateId { "rate" };
    const juce::Identifier parameterValueId { "value" };

    /*  A state comes from a project file or a preset, so its text is checked before JUCE's XML parser sees
        it. That parser recurses once per element level (a few thousand levels overflow a host thread's
        stack), expands entities that a DOCTYPE declares, reads past the end of the text when a hexadecimal
        character reference is cut off there, and slows down quadratically with the number of distinct tag
        and attribute names (each is interned) and with the character references in one attribute value
        (the value is regrown and copied at each one): a few megabytes can stall the host for minutes.
        The check walks the text once, without recursion, and passes only the XML that copyXmlToBinary
        writes and that the parser reads the same way: elements with quoted attributes nested at most
        maxStateXmlDepth deep, text, the five named and the numeric character references, comments,
        processing instructions and CDATA sections, within the limits above. It stops at the end of the
        root element, where the parser stops too.
    */
    class StateXmlCheck
    {
    public:
        static bool isSafeToParse (const juce::String& text)
        {
            StateXmlCheck check { text.getCharPointer() };
            return check.document();
        }

    private:
        using Pointer = juce::String::CharPointerType;

        explicit StateXmlCheck (Pointer start) : p (start) {}

        enum class StartTag { open, empty, bad };

        bool document()
        {
            if (! skipSpaceAndMarkup() || *p != '<' || ! isNameChar (p[1]))
                return false;

            int depth = 0;

            for (;;)
            {
                // p is at the '<' of a start tag.
                if (++names > maxStateXmlNames)
                    return false;

                ++p;
                skipName();

                const auto tag = startTagRest();

                if (tag == StartTag::bad)
                    return false;

                if (tag == StartTag::open && ++depth > maxStateXmlDepth)
                    return false;

                if (depth == 0)
                    return true;

                if (! contentUpToNextStartTag (depth))
                    return false;

                if (depth == 0)
                    return true;
            }
        }

        // Before the root: white space, the XML declaration, comments and processing instructions.
        bool skipSpaceAndMarkup()
        {
            for (;;)
            {
                p.incrementToEndOfWhitespace();

                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // After the tag name: attributes, then "/>" or ">".
        StartTag startTagRest()
        {
            for (;;)
            {
                p.incrementToEndOfWhitespace();
                const auto c = *p;

                if (c == '/' && p[1] == '>')
                {
                    p += 2;
                    return StartTag::empty;
                }

                if (c == '>')
                {
                    ++p;
                    return StartTag::open;
                }

                if (! isNameChar (c) || ++names > maxStateXmlNames)
                    return StartTag::bad;

                skipName();
                p.incrementToEndOfWhitespace();

                if (*p != '=')
                    return StartTag::bad;

                ++p;
                p.incrementToEndOfWhitespace();
                const auto quote = *p;

                if (quote != '"' && quote != '\'')
                    return StartTag::bad;

                ++p;
                const auto valueStart = p.getAddress();
                juce::int64 references = 0;

                while (*p != quote)
                {
                    if (*p == 0)
                        return StartTag::bad;

                    if (*p == '&')
                    {
                        if (! reference())
                            return StartTag::bad;

                        ++references;
                    }
                    else
                    {
                        ++p;
                    }
                }

                referenceWork += references * (juce::int64) (p.getAddress() - valueStart);

                if (referenceWork > maxStateXmlReferenceWork)
                    return StartTag::bad;

                ++p;
            }
        }

        // Text, comments, CDATA and end tags, until the next start tag or until the root has ended.
        bool contentUpToNextStartTag (int& depth)
        {
            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! reference())
                        return false;

                    continue;
                }

                if (c != '<')
                {
                    ++p;
                    continue;
                }

                const auto next = p[1];

                if (next == '/')
                {
                    if (! skipPast (2, ">"))
                        return false;

                    if (--depth == 0)
                        return true;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast (9, "]]>"))
                        return false;
                }
                else if (next == '?')
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else
                {
                    return isNameChar (next);
                }
            }
        }

        // At '&': one of the references that the parser resolves without a DOCTYPE, ended by ';'.
        bool reference()
        {
            ++p;

            for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                if (juce::CharacterFunctions::compareIgnoreCaseUpTo (p, juce::CharPointer_ASCII (name), length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            if (*p != '#')
                return false;

            ++p;
            const bool hex = (*p == 'x' || *p == 'X');

            if (hex)
                ++p;

            const int maxDigits = hex ? 8 : 12;
            int digits = 0;

            while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0
                       : juce::CharacterFunctions::isDigit (*p))
            {
                if (++digits > maxDigits)
                    return false;

                ++p;
            }

            if (digits == 0 || *p != ';')
                return false;

            ++p;
            return true;
        }

        // The parser's name characters: ASCII letters and digits, '_', '-', ':' and '.', and letters and
        // digits above the Latin-1 control range.
        static bool isNameChar (juce::juce_wchar c) noexcept
        {
            if (c < 160)
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                       || c == '_' || c == '-' || c == ':' || c == '.';

            return juce::CharacterFunctions::isLetterOrDigit (c);
        }

        void skipName()
        {
            while (isNameChar (*p))
                ++p;
        }

        bool startsWith (const char* text) const
        {
            return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (text), (int) std::strlen (text)) == 0;
        }

        // Moves past `offset` characters, then past the next occurrence of `terminator`.
        bool skipPast (int offset, const char* terminator)
        {
            p += offset;
            const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));

            if (found < 0)
                return false;

            p += found + (int) std::strlen (terminator);
            return true;
        }

        Pointer p;
        int names = 0;
        juce::int64 referenceWork = 0;
    };

    // Reads the blob as getXmlFromBinary does (more than 8 bytes, the magic, a text length above 0, at
    // most the bytes present), but checks the text before it is parsed.
    std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlobMagic)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                                   juce::jmin (sizeInBytes - 8, textLength));

        if (! StateXmlCheck::isSafeToParse (text))
            return {};

        return juce::parseXML (text);
    }

    // A value that reads as NaN would pass every range clamp and reach the audio thread; without it the
    // parameter takes its default, as for a missing value.
    juce::ValueTree withoutNaNValues (const juce::ValueTree& parameterState)
    {
        auto copy = parameterState.createCopy();

        for (auto parameter : copy)
            if (parameter.hasProperty (parameterValueId) && std::isnan ((double) parameter[parameterValueId]))
                parameter.removeProperty (parameterValueId, nullptr);

        return copy;
    }

    // Restoring only ever reads at stored paths. A relative path or one that starts with '~' is not what
    // the plug-in stores (it stores full paths); JUCE would resolve it against the host's working
    // directory or a user database, so it counts as no path at all.
    juce::String storedPathAsFullPath (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
            return {};

        return juce::File (path).getFullPathName();
    }
} // namespace

//==============================================================================
void TonquilProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state (stateType);
    state.setProperty (customTagId, getCustomTag(), nullptr);
    state.appendChild (parameters.copyState(), nullptr);

    juce::ValueTree slots (slotsType);
    juce::ValueTree exportSettings (exportSettingsType);

    {
        const juce::ScopedLock sl (stateTextLock);

        for (int i = 0; i < 4; ++i)
        {
            juce::ValueTree slot (slotType);
            slot.setProperty (indexId, i, nullptr)
                .setProperty (folderId, slotStates[i].folder, nullptr)
                .setProperty (fileId, slotStates[i].file, nullptr)
                .setProperty (bandId, slotStates[i].band.load(), nullptr);
            slots.appendChild (slot, nullptr);
        }

        exportSettings.setProperty (folderId, settings.exportFolder, nullptr)
            .setProperty (formatId, settings.format, nullptr)
            .setProperty (bitDepthId, settings.bitDepth, nullptr)
            .setProperty (rateId, settings.rate, nullptr);
    }

    state.appendChild (slots, nullptr);
    state.appendChild (exportSettings, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TonquilProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const RestoringStateGuard guard (restoringState);

    const auto xml = parseStateBlob (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml (*xml);

    if (! state.isValid() || ! state.hasType (stateType))
        return;

    const auto parameterTreeType = parameters.state.getType();

    for (const auto& child : state)
        if (child.hasType (parameterTreeType))
            parameters.replaceState (withoutNaNValues (child));

    for (const auto& slot : state.getChildWithName (slotsType))
    {
        const int index = slot.getProperty (indexId, -1);

        if (! juce::isPositiveAndBelow (index, 4))
            continue;

        setSlotStateFolderAndFile (index, slot[folderId].toString(), slot[fileId].toString());

        if (slot.hasProperty (bandId))
            slotStates[index].band.store (juce::jlimit (0, 3, (int) slot[bandId]));
    }

    slotStates[3].band.store (3);

    {
        const juce::ScopedLock sl (stateTextLock);
        customTag = state[customTagId].toString();
    }

    if (const auto exportSettings = state.getChildWithName (exportSettingsType); exportSettings.isValid())
    {
        // A deep copy: the posted closure must share nothing with the tree that this thread lets go.
        ExportSettingsClosure closure { this, exportSettings.createCopy() };

        if (juce::MessageManager::existsAndIsCurrentThread())
            applyExportSettings (closure);
        else
            juce::MessageManager::callAsync ([closure]() mutable { applyExportSettings (closure); });
    }

    // Each folder is scanned without any lock held; only installing the result, and what reads the pool
    // afterwards, excludes the message thread's pool work.
    for (int i = 0; i < 4; ++i)
    {
        auto& pool = slotEngines[i].pool;
        const auto folder = storedPathAsFullPath (getSlotFolder (i));
        const auto file = storedPathAsFullPath (getSlotFile (i));

        juce::StringArray files;
        juce::Array<double> durations;
        scanSampleFolder (folder, pool.formatManager, files, durations, nullptr, nullptr);

        const juce::ScopedLock pl (poolLock);
        const auto category = getCategory();
        pool.setContents (folder, std::move (files), std::move (durations));
        pool.filterForCategory (category, category == 8 || i == 3, i == 3);
        pool.selectFile (file);
        loadSlotCurrentFile (i);
    }
}

void TonquilProcessor::applyExportSettings (ExportSettingsClosure& closure)
{
    auto* processor = closure.processor.get();

    if (processor == nullptr)
        return;

    const auto& values = closure.exportSettings;

    if (values.hasProperty (folderId))
        processor->setExportFolder (values[folderId].toString());

    {
        // getStateInformation reads these on the host's thread.
        const juce::ScopedLock sl (processor->stateTextLock);
        auto& settings = processor->settings;

        if (values.hasProperty (formatId))
            settings.format = values[formatId];

        if (values.hasProperty (bitDepthId))
            settings.bitDepth = values[bitDepthId];

        if (values.hasProperty (rateId))
            settings.rate = values[rateId];
    }

    saveSettings (processor->settings);
}

} // namespace qm::tonquil
