#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

/** True when a state's XML text is of the kind the plug-in writes and safe to give JUCE's XML parser:
    no deep nesting, no DOCTYPE, no cut-off references and none of the shapes that make the parser slow.
    It walks the text once, without recursion. */
bool isStateXmlSafeToParse (const juce::String& text);

/** The same check for other small documents that a user's disk holds (the preset library's files): any
    number of names, of which at most maxDistinctNames differ. The parser interns each distinct name, which
    is what makes many of them slow; the same few names repeated cost nothing. */
bool isXmlSafeToParse (const juce::String& text, int maxDistinctNames);

} // namespace qm::tonquil
