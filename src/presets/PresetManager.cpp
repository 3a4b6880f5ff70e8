#include "PresetManager.h"

PresetManager::PresetManager() = default;
PresetManager::PresetManager (const juce::File& presetsFolderToUse) : presetsFolder (presetsFolderToUse) {}
PresetManager::~PresetManager() = default;
bool PresetManager::isAvailable() const { return presetsFolder != juce::File(); }
juce::StringArray PresetManager::getCategories() const { return {}; }
juce::StringArray PresetManager::getPresetNames (const juce::String&) const { return {}; }
juce::Array<PresetRef> PresetManager::getFavorites() const { return {}; }
juce::String PresetManager::makeSafeFileName (const juce::String& text) { return text; }
juce::File PresetManager::getPresetFile (const juce::String&, const juce::String&) const { return {}; }
juce::File PresetManager::getListedPresetFile (const juce::String&, const juce::String&) const { return {}; }
juce::File PresetManager::getListedCategoryFolder (const juce::String&) const { return {}; }
bool PresetManager::loadPreset (const juce::String&, const juce::String&, Preset&) const { return false; }
bool PresetManager::readPresetFile (const juce::File&, Preset&) { return false; }
bool PresetManager::savePreset (const Preset&) { return false; }
bool PresetManager::savePresetAt (const juce::String&, const juce::String&, const Preset&) { return false; }
bool PresetManager::deleteCategory (const juce::String&) { return false; }
bool PresetManager::deletePreset (const juce::String&, const juce::String&) { return false; }
bool PresetManager::setFavorite (const juce::String&, const juce::String&, bool) { return false; }
bool PresetManager::isFavorite (const juce::String&, const juce::String&) const { return false; }
bool PresetManager::decodeStateText (const juce::String&, juce::MemoryBlock&) { return false; }
void PresetManager::loadFavorites() {}
bool PresetManager::saveFavorites (const juce::StringArray&) { return false; }
