/*
 * Fixed display lists for the export choices, each built once as a function-local static and
 * returned by reference, so indices stay stable.
 */
#include "ExportOptions.h"

namespace qm::tonquil
{

const juce::StringArray& getFormatNames()
{
    static const juce::StringArray names { "WAV", "AIFF", "FLAC" };
    return names;
}

const juce::StringArray& getBitDepthNames()
{
    static const juce::StringArray names { "24-BIT", "32-BIT FLOAT" };
    return names;
}

const juce::StringArray& getSampleRateNames()
{
    static const juce::StringArray names { "44.1 KHZ", "48 KHZ", "96 KHZ" };
    return names;
}

} // namespace qm::tonquil
