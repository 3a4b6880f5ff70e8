#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

/** Preferences that outlive a project, kept in one settings file per user. */
struct UserSettings
{
    juce::uint32 accent = 0xffebebeb;
    juce::String exportFolder;
    int format = 0;   // 0 WAV, 1 AIFF, 2 FLAC
    int bitDepth = 0; // 0 24-bit, 1 32-bit float
    int rate = 0;     // 0 44.1 kHz, 1 48 kHz, 2 96 kHz
};

/** "Quillmoor/Tonquil/settings.xml" under the user's application-data folder (created when missing). */
juce::File getSettingsFile();

/** "Quillmoor/Tonquil" under the user's application-data folder (or under the tests' base), where the
    settings file and the preset library live; empty when the system gives no such folder. Not created here. */
juce::File getUserDataFolder();

/** Redirects the settings folder's base (tests); an empty File restores the user's application-data folder. */
void setSettingsBaseFolderForTesting (const juce::File& base);

void saveSettings (const UserSettings& settings);

/** Reads the settings file over the current values; what is missing keeps its value. */
void loadSettings (UserSettings& settings);

} // namespace qm::tonquil
