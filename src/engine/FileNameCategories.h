#pragma once

#include <juce_core/juce_core.h>

namespace qm::tonquil
{

/** Sorting file names into the thirteen categories by whole-word keywords. Every function takes a file
    name (no folder), keeps no state and may run on any thread. */

extern const int drumCategoryOrder[8];
extern const int non808Categories[9];
extern const juce::StringArray loopWords;
extern const int tempoExclusions[7];

/** The keyword list of a category; empty for a number outside 0..12. */
const juce::StringArray& getCategoryKeywords (int category);

juce::String normaliseSampleName (const juce::String& name);
int findWholeWord (const juce::String& text, const juce::String& word);
bool containsWholeWord (const juce::String& text, const juce::String& word);
bool isWordCharacter (juce::juce_wchar character);
bool nameHasCategoryKeyword (const juce::String& normalisedName, int category);
bool findBestDrumCategory (const juce::String& name, int& category);
bool looksTonal (const juce::String& name);
bool looksLikeLoop (const juce::String& name);
bool matchesCategory (const juce::String& name, int category);

/** 808 (9), Instrument (11) and Instrument Bass (12): their samples are tuned to C by their key. */
bool isTonalCategory (int category);

/** The text after the last path separator ("/" or the platform's own). */
juce::String fileNameFromPath (const juce::String& path);

} // namespace qm::tonquil
