/*
 * Shows the preset library as two lists, categories on the left and presets on the right, each
 * driven by a ListModel that passes clicks, selection and extra row painting to lambdas set in the
 * constructor. The category selection sets the mode: row 0 lists every favourite, one category
 * lists its presets, and several or none list nothing. refresh rebuilds both lists from
 * PresetManager. getListedPreset maps a preset row back to a PresetRef. Every deletion passes
 * through showConfirm, which lays a ConfirmOverlay over the browser; loading reports through
 * onPresetChosen and then closes the enclosing CallOutBox.
 */
#include "PresetBrowser.h"

#include "ui/TonquilLookAndFeel.h"

namespace
{
    // Starting colours only: lookAndFeelChanged later replaces the list background, outline,
    // header and text colours with ones taken from the accent colour.
    const juce::Colour listBackgroundColour { 0xff242424 };
    const juce::Colour listOutlineColour { 0xff444444 };
    const juce::Colour headerColour { 0xffadd8e6 };
    const juce::Colour selectedRowColour { 0xffa8404c };
    const juce::Colour favouriteColour { 0xffffcc00 };
    const juce::Colour favouritesRowStarColour { 0xd9ffcc00 };
    // A click this many pixels from the row's right edge toggles the star. Stars are centred 13 px
    // from that edge with radius 6, so they span 7 to 19 px from it and lie inside the column.
    constexpr int starColumnWidth = 26;

    // No associated component: the box outlives the browser, which may be gone before it is closed.
    void warn (const juce::String& title, const juce::String& message)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (title)
                                 .withMessage (message)
                                 .withButton ("OK");
        // A null callback: pressing OK only closes the box.
        juce::AlertWindow::showAsync (options, static_cast<juce::ModalComponentManager::Callback*> (nullptr));
    }

    void closeCallOutBox (juce::Component& content)
    {
        // Does nothing when no CallOutBox encloses the content.
        if (auto* box = content.findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }

    /** A five-pointed star around (cx, cy), its first point straight up, filled or outlined. */
    void drawStar (juce::Graphics& g, float cx, float cy, float r, bool filled, juce::Colour colour)
    {
        juce::Path star;

        // Ten vertices, 36 degrees apart, alternate between outer points at radius r and inner
        // points at 0.42 r.
        for (int i = 0; i < 10; ++i)
        {
            // Subtracting half pi puts vertex 0 straight up, because y grows downward. For i = 0
            // the angle is -pi/2, so the point is (cx, cy - r). For i = 1 it is -54 degrees, an
            // inner point.
            const auto angle = (float) i * juce::MathConstants<float>::pi / 5.0f - juce::MathConstants<float>::halfPi;
            const auto distance = i % 2 == 0 ? r : 0.42f * r;
            const juce::Point<float> point { cx + std::cos (angle) * distance, cy + std::sin (angle) * distance };

            if (i == 0)
                star.startNewSubPath (point);
            else
                star.lineTo (point);
        }

        star.closeSubPath();
        g.setColour (colour);

        if (filled)
            g.fillPath (star);
        else
            g.strokePath (star, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    /** The question asked before anything is deleted, laid over the whole browser: it takes every click
        and the keys, so nothing underneath can act while it is open. Escape cancels; Return does nothing,
        so that no key press can ever confirm a deletion. */
    class ConfirmOverlay : public juce::Component
    {
    public:
        // confirmAction runs on Delete. dismissAction runs after it, and also on Cancel or Escape.
        // The dismissAction from showConfirm destroys this overlay.
        ConfirmOverlay (const juce::String& messageToShow, std::function<void()> confirmAction, std::function<void()> dismissAction)
            : onConfirm (std::move (confirmAction)), onDismiss (std::move (dismissAction)), message (messageToShow)
        {
            for (auto* button : { &deleteButton, &cancelButton })
            {
                button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff333333));
                // Light text on the dark buttons, whatever the accent makes of the look-and-feel's text colour.
                button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
                // The buttons never take the focus, so key presses keep reaching the overlay's
                // keyPressed and Escape still cancels after a click.
                button->setWantsKeyboardFocus (false);
                addAndMakeVisible (button);
            }

            // Overrides the shared dark colour from the loop, so it must come after the loop.
            deleteButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff7a2a2a));

            deleteButton.onClick = [this]
            {
                // Copies: dismissing deletes this overlay and its buttons.
                auto confirm = onConfirm;
                auto dismiss = onDismiss;

                // The action runs first, while the overlay still exists. Either callback may be
                // empty.
                if (confirm != nullptr)
                    confirm();

                if (dismiss != nullptr)
                    dismiss();
            };

            cancelButton.onClick = [this] { cancel(); };
            setWantsKeyboardFocus (true);
            // Read out by screen readers when the question takes the focus.
            setTitle (message);
        }

        ~ConfirmOverlay() override = default;

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key.isKeyCode (juce::KeyPress::escapeKey))
            {
                cancel();
                return true;
            }

            // Any key other than Escape and Return returns false and passes on to the parent
            // components.
            return key.isKeyCode (juce::KeyPress::returnKey);
        }

        void paint (juce::Graphics& g) override
        {
            // Darkens everything underneath at alpha 0x99, about 60%, so the browser is seen as
            // blocked.
            g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x99));

            g.setColour (juce::Colour (0xff2a2a2a));
            g.fillRoundedRectangle (panelBounds, 8.0f);
            g.setColour (juce::Colour (0xff555555));
            g.drawRoundedRectangle (panelBounds, 8.0f, 1.0f);

            g.setColour (juce::Colours::white);
            g.setFont (qm::tonquil::getMonoFont (13.0f, false));
            // The question uses the top 60 px of the panel inset by 16 px, on at most three lines.
            g.drawFittedText (message, panelBounds.toNearestInt().reduced (16).removeFromTop (60),
                              juce::Justification::centredTop, 3);
        }

        void resized() override
        {
            const auto w = getWidth();
            const auto h = getHeight();
            // The panel is at most 360 px wide and leaves 20 px each side, never below zero. For w
            // = 300 the panel is 260 wide with its left edge at 150 - 130 = 20. It is 140 px high,
            // centred vertically.
            const auto panelWidth = juce::jmax (0, juce::jmin (w - 40, 360));
            panelBounds = juce::Rectangle<int> (w / 2 - panelWidth / 2, h / 2 - 70, panelWidth, 140).toFloat();

            // The buttons sit in the bottom 30 px of the inset panel, aligned right: Cancel at the
            // far right, a 10 px gap, then Delete.
            auto buttonRow = panelBounds.toNearestInt().reduced (16).removeFromBottom (30);
            cancelButton.setBounds (buttonRow.removeFromRight (96));
            buttonRow.removeFromRight (10);
            deleteButton.setBounds (buttonRow.removeFromRight (96));
        }

        juce::TextButton deleteButton { "Delete" };
        juce::TextButton cancelButton { "Cancel" };
        std::function<void()> onConfirm;
        std::function<void()> onDismiss;
        juce::String message;
        juce::Rectangle<float> panelBounds;

    private:
        void cancel()
        {
            // A copy: it deletes this overlay.
            if (auto dismiss = onDismiss)
                dismiss();
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmOverlay)
    };
} // namespace

//==============================================================================
PresetBrowser::ListModel::~ListModel() = default;

int PresetBrowser::ListModel::getNumRows()
{
    return rows.size();
}

void PresetBrowser::ListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the array paint nothing.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    if (selected)
    {
        // Selected rows get the selection colour at alpha 0x73, about 45%, under the text.
        g.setColour (selectedColour.withAlpha ((juce::uint8) 0x73));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (textColour.withAlpha ((juce::uint8) 0xe0));
    g.setFont (qm::tonquil::getMonoFont (12.0f, false));
    // The right 32 pixels stay free for the star.
    g.drawText (rows[row].toUpperCase(), 6, 0, width - 32, height, juce::Justification::centredLeft, true);

    // The extra painter draws the star in the space reserved at the right.
    if (paintRowExtra != nullptr)
        paintRowExtra (row, g, width, height, selected);
}

void PresetBrowser::ListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0)
        return;

    // Popup-menu clicks go only to onRightClick and never to onClick, so right-clicking a star
    // does not toggle it.
    if (e.mods.isPopupMenu())
    {
        if (onRightClick != nullptr)
            onRightClick (row);
    }
    else if (onClick != nullptr)
    {
        onClick (row, e);
    }
}

void PresetBrowser::ListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (onDoubleClick != nullptr)
        onDoubleClick (row);
}

void PresetBrowser::ListModel::selectedRowsChanged (int lastRowSelected)
{
    // An emptied selection arrives as -1 and is not passed on. deselectAllRows therefore never
    // triggers onSelect, and callers that clear the selection must rebuild the lists themselves.
    if (onSelect != nullptr && lastRowSelected >= 0)
        onSelect (lastRowSelected);
}

//==============================================================================
PresetBrowser::PresetBrowser (PresetManager& manager, const juce::String& categoryToSelect)
    : presetManager (manager), initialCategory (categoryToSelect)
{
    for (auto* header : { &categoryHeader, &presetHeader })
    {
        header->setFont (qm::tonquil::getMonoFont (10.5f, true));
        header->setColour (juce::Label::textColourId, headerColour);
        header->setJustificationType (juce::Justification::centred);
    }

    for (auto* list : { &categoryList, &presetList })
    {
        list->setColour (juce::ListBox::backgroundColourId, listBackgroundColour);
        list->setColour (juce::ListBox::outlineColourId, listOutlineColour);
        list->setOutlineThickness (1);
        // The row height is 22 px. The stars' vertical centre is height / 2, 11 px.
        list->setRowHeight (22);
        // The window's keys stay with the editor.
        list->setWantsKeyboardFocus (false);
    }

    categoryList.setModel (&categoryModel);
    // Several categories can be selected so they can be deleted together. categorySelectionChanged
    // lists no presets for such a selection.
    categoryList.setMultipleSelectionEnabled (true);
    presetList.setModel (&presetModel);

    categoryModel.onSelect = [this] (int) { categorySelectionChanged(); };
    categoryModel.onRightClick = [this] (int row) { categoryRowRightClicked (row); };
    // Row 0 is always "Favorites", because refresh puts it first. Its star is always filled and
    // smaller (radius 5) than the preset stars.
    categoryModel.paintRowExtra = [] (int row, juce::Graphics& g, int width, int height, bool)
    {
        if (row == 0)
            drawStar (g, (float) width - 13.0f, (float) height * 0.5f, 5.0f, true, favouritesRowStarColour);
    };

    presetModel.onSelect = [this] (int row)
    {
        // The row is tracked in both modes. The name is tracked only for categories, because
        // favourites rows show "name  [category]" text rather than a file name.
        selectedPresetRow = row;

        if (! showingFavorites && juce::isPositiveAndBelow (row, presetModel.rows.size()))
            selectedPresetName = presetModel.rows[row];
    };
    // Loads what selectedPresetRow names; the row argument is ignored.
    presetModel.onDoubleClick = [this] (int) { loadSelectedPreset(); };
    presetModel.onRightClick = [this] (int row) { presetRowRightClicked (row); };
    presetModel.onClick = [this] (int row, const juce::MouseEvent& e) { presetRowClicked (row, e); };
    presetModel.paintRowExtra = [this] (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        paintPresetRowStar (row, g, width, height, selected);
    };

    loadButton.onClick = [this] { loadSelectedPreset(); };
    deleteButton.onClick = [this] { confirmDelete(); };

    for (auto* button : { &loadButton, &deleteButton })
        button->setWantsKeyboardFocus (false);

    // The children have different types, so the braced list needs an explicit element type.
    for (auto* child : std::initializer_list<juce::Component*> { &categoryHeader, &presetHeader, &categoryList, &presetList,
                                                                 &loadButton, &deleteButton })
        addAndMakeVisible (child);

    // Another window may have changed the favourites since this store read them.
    presetManager.loadFavorites();
    // The category rows must exist before the initial category can be matched below.
    refresh();

    if (initialCategory.isNotEmpty())
    {
        // The folder in which that category's presets are stored.
        const auto folderName = PresetManager::makeSafeFileName (initialCategory);

        // Starts at row 1 to skip "Favorites". The comparison ignores case, against the safe file
        // name. With no match nothing is selected and the preset list stays empty.
        for (int row = 1; row < categoryModel.rows.size(); ++row)
        {
            if (categoryModel.rows[row].equalsIgnoreCase (folderName))
            {
                // Selecting fires selectedRowsChanged, which reaches categorySelectionChanged and
                // fills the preset list.
                categoryList.selectRow (row);
                break;
            }
        }
    }
}

PresetBrowser::~PresetBrowser()
{
    // The overlay goes first because its handlers refer to this browser.
    overlay.reset();
    // Detaching the models stops the lists from calling back into them while the browser is taken
    // down.
    categoryList.setModel (nullptr);
    presetList.setModel (nullptr);
}

void PresetBrowser::lookAndFeelChanged()
{
    // Text, headers and outlines all use the contrast of the accent colour. Outlines take it at
    // alpha 0x29, about 16%. The selection colour stays fixed.
    const auto contrast = qm::tonquil::contrastColour (qm::tonquil::getAccentColour (*this));

    for (auto* list : { &categoryList, &presetList })
    {
        list->setColour (juce::ListBox::backgroundColourId, qm::tonquil::panelColour (*this));
        list->setColour (juce::ListBox::outlineColourId, contrast.withAlpha ((juce::uint8) 0x29));
    }

    for (auto* header : { &categoryHeader, &presetHeader })
        header->setColour (juce::Label::textColourId, contrast);

    for (auto* model : { &categoryModel, &presetModel })
    {
        model->textColour = contrast;
        model->selectedColour = selectedRowColour;
    }

    categoryList.repaint();
    presetList.repaint();
    repaint();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (qm::tonquil::getAccentColour (*this));
}

void PresetBrowser::resized()
{
    // For example, 400x300 becomes a 388x290 area: a 26 px button row at the bottom, a 4 px gap, a
    // category column up to 160 px wide, and the presets to its right after a 4 px gap.
    auto area = getLocalBounds().reduced (6, 5);

    auto buttonRow = area.removeFromBottom (26);
    loadButton.setBounds (buttonRow.removeFromLeft (80).reduced (1));
    buttonRow.removeFromLeft (6);
    deleteButton.setBounds (buttonRow.removeFromLeft (80).reduced (1));
    area.removeFromBottom (4);

    auto left = area.removeFromLeft (juce::jmin (160, area.getWidth()));
    auto right = area;

    categoryHeader.setBounds (left.removeFromTop (16));
    presetHeader.setBounds (right.removeFromTop (16));
    categoryList.setBounds (left);
    presetList.setBounds (right.withTrimmedLeft (4));

    // Keeps an open confirmation covering the whole browser after a resize.
    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

//==============================================================================
void PresetBrowser::refresh()
{
    // Rebuilt on every call with "Favorites" first, so every category's row index is one more than
    // its place in getCategories.
    categoryModel.rows = juce::StringArray ("Favorites");
    categoryModel.rows.addArray (presetManager.getCategories());
    categoryList.updateContent();
    categoryList.repaint();

    // favoriteRefs and the preset rows are filled together, so index i in each describes the same
    // favourite. getListedPreset relies on this.
    favoriteRefs.clear();
    presetModel.rows.clear();

    if (showingFavorites)
    {
        for (const auto& favourite : presetManager.getFavorites())
        {
            favoriteRefs.push_back (favourite);
            // Shown as the name, two spaces, then the category in brackets, e.g. "Pad  [Strings]".
            presetModel.rows.add (favourite.name + "  [" + favourite.category + "]");
        }
    }
    else if (selectedCategory.isNotEmpty())
    {
        // With no single category selected, selectedCategory is empty and the preset list stays
        // empty.
        presetModel.rows = presetManager.getPresetNames (selectedCategory);
    }

    presetList.updateContent();
    presetList.repaint();
}

void PresetBrowser::categorySelectionChanged()
{
    // Any change to the category selection drops the preset selection in both modes.
    selectedPresetRow = -1;
    selectedPresetName = {};

    const auto numSelected = categoryList.getNumSelectedRows();

    if (numSelected == 1)
    {
        const auto row = categoryList.getSelectedRow (0);

        if (! juce::isPositiveAndBelow (row, categoryModel.rows.size()))
            return;

        showingFavorites = row == 0;
        // Row 0 means favourites mode, which keeps selectedCategory empty.
        selectedCategory = row == 0 ? juce::String() : categoryModel.rows[row];
        refresh();
        // Clearing after the rebuild leaves no old row highlighted. It does not reach onSelect
        // (see selectedRowsChanged).
        presetList.deselectAllRows();
    }
    else if (numSelected >= 2)
    {
        // Several categories list no presets. Only the preset list is emptied; the category rows
        // are not reread.
        showingFavorites = false;
        selectedCategory = {};
        presetModel.rows.clear();
        favoriteRefs.clear();
        presetList.updateContent();
        presetList.repaint();
        presetList.deselectAllRows();
    }
    else
    {
        showingFavorites = false;
        selectedCategory = {};
        refresh();
    }
}

// In favourites mode the row is looked up in favoriteRefs; otherwise it is the selected category
// plus the row text. It returns false when several or no categories are selected.
bool PresetBrowser::getListedPreset (int row, PresetRef& out) const
{
    if (showingFavorites)
    {
        if (! juce::isPositiveAndBelow (row, (int) favoriteRefs.size()))
            return false;

        out = favoriteRefs[(size_t) row];
        return true;
    }

    if (selectedCategory.isEmpty() || ! juce::isPositiveAndBelow (row, presetModel.rows.size()))
        return false;

    out = { selectedCategory, presetModel.rows[row] };
    return true;
}

juce::StringArray PresetBrowser::getSelectedCategoryNames() const
{
    juce::StringArray names;

    // Starts at row 1 so "Favorites" is never returned as a name.
    for (int row = 1; row < categoryModel.rows.size(); ++row)
        if (categoryList.isRowSelected (row))
            names.add (categoryModel.rows[row]);

    return names;
}

void PresetBrowser::loadSelectedPreset()
{
    if (selectedPresetRow < 0 || onPresetChosen == nullptr)
        return;

    PresetRef listedAs;

    // Favourites rows carry no name of their own, so the preset comes from the row. In category
    // mode it comes from the name captured when the row was selected.
    if (showingFavorites)
    {
        if (! getListedPreset (selectedPresetRow, listedAs))
            return;
    }
    else
    {
        if (selectedCategory.isEmpty() || selectedPresetName.isEmpty())
            return;

        listedAs = { selectedCategory, selectedPresetName };
    }

    PresetManager::Preset preset;

    // If loading fails, nothing is reported and the browser stays open.
    if (! presetManager.loadPreset (listedAs.category, listedAs.name, preset))
        return;

    // Copies: the owner may close or delete the browser from its handler.
    const SafePointer<PresetBrowser> self (this);
    auto chosen = onPresetChosen;
    chosen (preset, listedAs);

    // The box is closed only if the handler left the browser alive.
    if (self != nullptr)
        closeCallOutBox (*this);
}

void PresetBrowser::confirmDelete()
{
    // A favourites row is no preset of a category, and "Favorites" is no folder: DELETE asks nothing there.
    if (showingFavorites)
        return;

    // A selected preset takes precedence over selected categories.
    if (selectedPresetRow >= 0 && selectedPresetName.isNotEmpty())
    {
        showConfirm ("Are you sure you want to delete \"" + selectedPresetName + "\"?", [this] { deleteSelectedPreset(); });
        return;
    }

    const auto count = getSelectedCategoryNames().size();

    if (count == 0)
        return;

    // For example, a count of 3 asks "Delete 3 categories and all their presets?".
    showConfirm (count == 1 ? juce::String ("Delete this category and all its presets?")
                            : "Delete " + juce::String (count) + " categories and all their presets?",
                 [this] { deleteSelectedCategories(); });
}

void PresetBrowser::deleteSelectedPreset()
{
    if (selectedPresetRow < 0)
        return;

    bool deletedFile = false;

    // Reached only from the favourites popup menu, because confirmDelete returns early in
    // favourites mode.
    if (showingFavorites)
    {
        PresetRef favourite;

        if (! getListedPreset (selectedPresetRow, favourite))
            return;

        // Only the mark goes; the preset file stays.
        setFavorite (favourite, false);
    }
    else
    {
        if (selectedCategory.isEmpty() || selectedPresetName.isEmpty())
            return;

        // The name is cleared whether or not the store managed to delete the file.
        deletedFile = presetManager.deletePreset (selectedCategory, selectedPresetName);
        selectedPresetName = {};
    }

    // The row now shows another preset: it must not look selected while nothing is.
    selectedPresetRow = -1;
    presetList.deselectAllRows();
    refresh();

    // Only a removed file is reported; unstarring a favourite changes no file.
    if (deletedFile)
        if (auto changed = onLibraryChanged)
            changed();
}

void PresetBrowser::deleteSelectedCategories()
{
    if (categoryList.getNumSelectedRows() == 0)
        return;

    bool deletedAny = false;

    // deletedAny is on the right of the ||, so every selected category is attempted even after one
    // succeeds.
    for (const auto& name : getSelectedCategoryNames())
        deletedAny = presetManager.deleteCategory (name) || deletedAny;

    forgetCategorySelection();

    if (deletedAny)
        if (auto changed = onLibraryChanged)
            changed();
}

void PresetBrowser::forgetCategorySelection()
{
    // The rows move up after a deletion: a selection left behind would mark a category nobody chose.
    selectedCategory = {};
    showingFavorites = false;
    selectedPresetRow = -1;
    selectedPresetName = {};
    // Deselecting does not reach onSelect, so the refresh below rebuilds both lists itself.
    categoryList.deselectAllRows();
    presetList.deselectAllRows();
    refresh();
}

void PresetBrowser::presetRowClicked (int row, const juce::MouseEvent& e)
{
    // The star column at the row's right end; the row is selected by the list as usual.
    const auto rowWidth = e.eventComponent != nullptr ? e.eventComponent->getWidth() : presetList.getWidth();

    if (e.position.x < (float) (rowWidth - starColumnWidth))
        return;

    PresetRef preset;

    if (! getListedPreset (row, preset))
        return;

    // Toggles the current mark as the store reports it, not as it is drawn.
    setFavorite (preset, ! presetManager.isFavorite (preset.category, preset.name));
    presetList.repaint();

    // In favourites mode an unstarred preset must leave the list, so the rows are rebuilt.
    if (showingFavorites)
        refresh();
}

void PresetBrowser::presetRowRightClicked (int row)
{
    if (row < 0)
        return;

    // Records the row without changing the list's highlighted selection.
    selectedPresetRow = row;

    if (showingFavorites)
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Remove from Favorites");
        // Gives the menu the browser's look-and-feel instead of the default one.
        menu.setLookAndFeel (&getLookAndFeel());
        // The menu may outlive the browser (the host can close the window under it): its answer then
        // reaches nothing.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [self = SafePointer<PresetBrowser> (this)] (int result)
                            {
                                if (self != nullptr && result == 1)
                                    self->deleteSelectedPreset();
                            });
        return;
    }

    if (! juce::isPositiveAndBelow (row, presetModel.rows.size()))
        return;

    // Takes the name from the clicked row, so the right-clicked preset is deleted even if another
    // row is highlighted.
    selectedPresetName = presetModel.rows[row];
    showConfirm ("Are you sure you want to delete \"" + presetModel.rows[row] + "\"?", [this] { deleteSelectedPreset(); });
}

void PresetBrowser::categoryRowRightClicked (int row)
{
    // "Favorites" offers nothing.
    if (row < 1 || row >= categoryModel.rows.size())
        return;

    const auto count = getSelectedCategoryNames().size();

    // Right-clicking inside a multiple selection deletes all of it. Otherwise only the clicked
    // category is asked about, even when other rows are selected.
    if (count >= 2 && categoryList.isRowSelected (row))
    {
        showConfirm ("Delete " + juce::String (count) + " categories and all their presets?", [this] { deleteSelectedCategories(); });
        return;
    }

    const auto name = categoryModel.rows[row];
    // The name is captured by value, so the confirmed deletion targets this category whatever the
    // selection becomes meanwhile.
    showConfirm ("Delete category \"" + name + "\" and all its presets?", [this, name]
    {
        const auto deleted = presetManager.deleteCategory (name);
        forgetCategorySelection();

        if (deleted)
            if (auto changed = onLibraryChanged)
                changed();
    });
}

void PresetBrowser::setFavorite (const PresetRef& preset, bool favourite)
{
    // A refusal with an empty error text shows nothing.
    if (! presetManager.setFavorite (preset.category, preset.name, favourite) && presetManager.getFavoritesError().isNotEmpty())
        warn ("Favorites", presetManager.getFavoritesError());
}

void PresetBrowser::paintPresetRowStar (int row, juce::Graphics& g, int width, int height, bool)
{
    PresetRef preset;

    if (! getListedPreset (row, preset))
        return;

    const auto favourite = presetManager.isFavorite (preset.category, preset.name);
    // Favourites get a filled gold star. Others get a faint white outline at alpha 0x38 that shows
    // where to click.
    drawStar (g, (float) width - 13.0f, (float) height * 0.5f, 6.0f, favourite,
              favourite ? favouriteColour : juce::Colours::white.withAlpha ((juce::uint8) 0x38));
}

void PresetBrowser::showConfirm (const juce::String& message, std::function<void()> action)
{
    // The SafePointer makes dismissing a no-op once the browser has been deleted.
    auto dismiss = [self = SafePointer<PresetBrowser> (this)]
    {
        if (self != nullptr)
            self->overlay.reset();
    };

    // Replacing an open overlay destroys the previous one together with its pending action.
    overlay = std::make_unique<ConfirmOverlay> (message, std::move (action), std::move (dismiss));
    addAndMakeVisible (*overlay);
    overlay->setBounds (getLocalBounds());
    overlay->toFront (true);
    // Taking the focus lets Escape reach the overlay at once.
    overlay->grabKeyboardFocus();
}
