#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

// The display texts of the export choices; an index into a list is the value kept in the user settings.

/** "WAV", "AIFF", "FLAC". */
const juce::StringArray& getFormatNames();

/** "24-BIT", "32-BIT FLOAT". */
const juce::StringArray& getBitDepthNames();

/** "44.1 KHZ", "48 KHZ", "96 KHZ". */
const juce::StringArray& getSampleRateNames();

} // namespace qm::tonquil
