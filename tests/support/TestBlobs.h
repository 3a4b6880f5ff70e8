#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil::test
{

/** A state blob in JUCE's binary XML layout (magic, length, text, trailing zero) around any text, so
    that texts JUCE's own writer would never produce can be handed to a restore. */
juce::MemoryBlock blobFromText (const juce::String& text);

} // namespace qm::tonquil::test
