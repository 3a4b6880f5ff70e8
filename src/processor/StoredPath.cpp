/*
 * Makes a stored path full, turning relative and '~'-prefixed paths into empty.
 */
#include "StoredPath.h"

namespace qm::tonquil
{

juce::String storedPathAsFullPath (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return {};

    return juce::File (path).getFullPathName();
}

} // namespace qm::tonquil
