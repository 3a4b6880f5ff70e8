#include "StateXmlCheck.h"

#include <cstring>
#include <limits>
#include <unordered_set>

namespace qm::tonquil
{

namespace
{
// Limits far above anything the plug-in writes (three levels, under 300 elements and attributes, short
// attribute texts), low enough that the parser's recursion and its slow paths stay harmless.
constexpr int maxStateXmlDepth = 256;
constexpr int maxStateXmlNames = 20000;
constexpr juce::int64 maxStateXmlReferenceWork = juce::int64 { 1 } << 30;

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
    root element, where the parser stops too. A state is held to a number of names in all; a document
    that legitimately repeats a few names many times (the preset library's favourites) is held to a
    number of distinct names instead, since only those cost the parser more than their own length.
*/
class StateXmlCheck
{
public:
    static bool isSafeToParse (const juce::String& text, int maxNames, int maxDistinctNames)
    {
        StateXmlCheck check { text.getCharPointer(), maxNames, maxDistinctNames };
        return check.document();
    }

private:
    using Pointer = juce::String::CharPointerType;

    StateXmlCheck (Pointer start, int maxNamesToAllow, int maxDistinctNamesToAllow)
        : p (start), maxNames (maxNamesToAllow), maxDistinctNames (maxDistinctNamesToAllow)
    {
    }

    enum class StartTag { open, empty, bad };

    bool document()
    {
        if (! skipSpaceAndMarkup() || *p != '<' || ! isNameChar (p[1]))
            return false;

        int depth = 0;

        for (;;)
        {
            // p is at the '<' of a start tag.
            ++p;

            if (! countedName())
                return false;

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

            if (! isNameChar (c) || ! countedName())
                return StartTag::bad;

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

    // Moves past a tag or attribute name and counts it against the limits.
    bool countedName()
    {
        const auto start = p;

        while (isNameChar (*p))
            ++p;

        if (++names > maxNames)
            return false;

        // Only worth the set when distinct names are held tighter than names as a whole.
        if (maxDistinctNames < maxNames)
        {
            distinctNames.insert (juce::String (start, p));
            return (int) distinctNames.size() <= maxDistinctNames;
        }

        return true;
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
    const int maxNames, maxDistinctNames;
    int names = 0;
    std::unordered_set<juce::String> distinctNames;
    juce::int64 referenceWork = 0;
};
} // namespace

bool isStateXmlSafeToParse (const juce::String& text)
{
    return StateXmlCheck::isSafeToParse (text, maxStateXmlNames, maxStateXmlNames);
}

bool isXmlSafeToParse (const juce::String& text, int maxDistinctNames)
{
    return StateXmlCheck::isSafeToParse (text, std::numeric_limits<int>::max(), maxDistinctNames);
}

} // namespace qm::tonquil
