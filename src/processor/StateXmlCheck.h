#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

/** True when a state's XML text is of the kind the plug-in writes and safe to give JUCE's XML parser:
    no deep nesting, no DOCTYPE, no cut-off references and none of the shapes that make the parser slow.
    It walks the text once, without recursion. */
bool isStateXmlSafeToParse (const juce::String& text);

} // namespace qm::tonquil
