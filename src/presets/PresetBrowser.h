#pragma once

#include "PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The pop-up in which the user browses the preset library: the categories headed by "Favorites", the
    presets of the selected category (or every favourite), LOAD and DELETE, favourite stars, right-click
    actions, and a confirmation laid over the whole browser before anything is deleted. Categories and
    presets are addressed by the names its lists show, as the store listed them. Message thread only. */
class PresetBrowser : public juce::Component
{
public:
    /** The model of both lists: display rows with the browser's handlers. */
    struct ListModel : public juce::ListBoxModel
    {
        ~ListModel() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;

        juce::StringArray rows;
        juce::Colour textColour { juce::Colours::white };
        juce::Colour selectedColour { 0xff2979ff };
        std::function<void (int row)> onSelect;
        std::function<void (int row)> onDoubleClick;
        std::function<void (int row)> onRightClick;
        std::function<void (int row, const juce::MouseEvent&)> onClick;
        std::function<void (int row, juce::Graphics&, int width, int height, bool selected)> paintRowExtra;
    };

    PresetBrowser (PresetManager& presetManager, const juce::String& initialCategory);
    ~PresetBrowser() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A preset read by LOAD or a double click, with the category folder and file base name under which
        it was listed; the browser's box closes afterwards. */
    std::function<void (const PresetManager::Preset&, const PresetRef& listedAs)> onPresetChosen;

    /** After the browser deleted a preset file or a category folder. */
    std::function<void()> onLibraryChanged;

    /** The open confirmation (a "Delete" / "Cancel" panel over the whole browser), or null. */
    juce::Component* getConfirmation() const noexcept { return overlay.get(); }

    PresetManager& presetManager;
    juce::String initialCategory;
    juce::String selectedCategory;   // the one selected category; empty in favourites mode and with several or none
    juce::String selectedPresetName; // set in category mode only
    int selectedPresetRow = -1;
    bool showingFavorites = false;
    std::vector<PresetRef> favoriteRefs; // in favourites mode, the favourite of each preset row

    ListModel categoryModel;
    ListModel presetModel;
    juce::Label categoryHeader { {}, "CATEGORY" };
    juce::Label presetHeader { {}, "PRESETS" };
    juce::ListBox categoryList { "categories" };
    juce::ListBox presetList { "presets" };
    juce::TextButton loadButton { "LOAD" };
    juce::TextButton deleteButton { "DELETE" };

private:
    // Declared after the children, so that it goes first; its handlers reach into this browser.
    std::unique_ptr<juce::Component> overlay;

    void refresh();
    void categorySelectionChanged();
    void loadSelectedPreset();
    void confirmDelete();
    void deleteSelectedPreset();
    void deleteSelectedCategories();
    void forgetCategorySelection();
    void presetRowClicked (int row, const juce::MouseEvent&);
    void presetRowRightClicked (int row);
    void categoryRowRightClicked (int row);
    /** Stars or unstars a preset; a refusal (a favourites file that cannot be read or written) is shown. */
    void setFavorite (const PresetRef& preset, bool favourite);
    void paintPresetRowStar (int row, juce::Graphics&, int width, int height, bool selected);
    void showConfirm (const juce::String& message, std::function<void()> action);

    /** The listed (category, name) of a preset row, or false when the row names none. */
    bool getListedPreset (int row, PresetRef& out) const;

    /** The selected category rows other than "Favorites", in row order. */
    juce::StringArray getSelectedCategoryNames() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
