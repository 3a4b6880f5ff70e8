#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

/** A folder or file path as the plug-in stores it (in its state and its settings), made full; empty for a
    path it never stores. A relative path, or one that starts with '~', would be resolved against the host's
    working folder or a user database, so it counts as no path at all. */
juce::String storedPathAsFullPath (const juce::String& path);

} // namespace qm::tonquil
