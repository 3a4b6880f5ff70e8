/*
 * Tests the preset browser as the editor hosts it, with real clicks and keys against a real store.
 * The fixture writes a small preset library into a temporary folder and opens a PresetBrowser on a
 * PresetManager over it. The browser sits inside an OwnedCallOut in a BoxHostWindow and is driven
 * through PeerInput. Loaded presets are recorded in chosen, library edits are counted, and
 * onClosed marks closed and releases the box. Checks cover rows, selection, star pixels,
 * confirmation overlays and the files on disk, and TearDown requires no modal component to remain.
 */
#include "GuiTestSupport.h"
#include "presets/PresetBrowser.h"
#include "ui/OwnedCallOut.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace qm::tonquil::test
{
namespace
{
    // A control-click adds a row to the category selection instead of replacing it.
    const juce::ModifierKeys leftButton = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys rightButton = juce::ModifierKeys::rightButtonModifier;
    const juce::ModifierKeys ctrlClick = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier;

    // One loaded preset: its contents as read from the file, and the folder and file name it was
    // listed under.
    struct Chosen
    {
        // Holds the name and category read from inside the file, which can differ from where the
        // file was listed.
        PresetManager::Preset preset;
        PresetRef listedAs;
    };

    // A band test rather than an exact colour: strong red and green with little blue counts as
    // gold. The star's exact shade and its edge blending therefore need not match a set value.
    bool isGold (juce::Colour c)
    {
        return c.getRed() > 200 && c.getGreen() > 160 && c.getBlue() < 90;
    }
} // namespace

//==============================================================================
/** The browser as the editor shows it: in an owned call-out box inside a window, over a library in a
    temporary folder. These tests need the real store. */
struct PresetBrowserTest : public ::testing::Test
{
    // Kick holds three presets, so deleting one shows another one moving up. Snare and Tom hold
    // one each.
    void SetUp() override
    {
        showOnDesktop (window);

        // Folders and file names as the store lists them; the names inside the files are as typed.
        writePreset ("Kick", "Deep", "Deep!", "KICK");
        writePreset ("Kick", "Boom", "Boom", "Kick");
        writePreset ("Kick", "Click", "Click", "Kick");
        writePreset ("Snare", "Crack", "Crack", "Snare");
        writePreset ("Tom", "Low", "Low", "Tom");
        // The folder name differs from the category typed inside the file, so tests can tell the
        // listed folder from the stored category.
        writePreset ("CYMBAL _ RIDE", "Ride 1", "Ride 1", "CYMBAL / RIDE");
    }

    // Input and box go first, then any popup menu left open is dismissed. The pump lets the
    // asynchronous deletions finish before modal components are counted.
    void TearDown() override
    {
        input.reset();
        browserBox.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // Writes one preset file in the format the store reads: folder/fileName.xml with name,
    // category and a base64 state. The load test compares that state.
    void writePreset (const juce::String& folder, const juce::String& fileName, const juce::String& typedName,
                      const juce::String& typedCategory)
    {
        juce::XmlElement root ("TonquilPreset");
        root.setAttribute ("version", "1");
        root.setAttribute ("name", typedName);
        root.setAttribute ("category", typedCategory);
        // The state is the base64 of the five bytes of "state", and the load test expects this
        // exact string back.
        root.setAttribute ("state", juce::MemoryBlock ("state", 5).toBase64Encoding());
        const auto file = presets.getChild (folder).getChildFile (fileName + ".xml");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (file));
    }

    // Writes favorites.xml in the library root, one F element per favourite with cat and name
    // attributes. Entries do not have to name existing files.
    void writeFavourites (std::initializer_list<PresetRef> favourites)
    {
        juce::XmlElement root ("RattlebinFavorites");
        root.setAttribute ("version", "1");

        for (const auto& favourite : favourites)
        {
            auto* entry = root.createNewChildElement ("F");
            entry->setAttribute ("cat", favourite.category);
            entry->setAttribute ("name", favourite.name);
        }

        ASSERT_TRUE (root.writeTo (presets.getChild ("favorites.xml")));
    }

    /** Opens a browser on a new store, or on the one the fixture already holds. */
    PresetBrowser& open (const juce::String& initialCategory = {}, PresetManager* keptStore = nullptr)
    {
        // Only one browser exists at a time: the previous input and box are released before a new
        // one opens.
        input.reset();
        browserBox.reset();

        // Only whether keptStore is null matters. A non-null value keeps the fixture's current
        // store, so a new browser can open on a store that earlier browsers have already used.
        if (keptStore == nullptr)
            store = std::make_unique<PresetManager> (presets.folder);

        // The browser is sized before it goes into the box, so the box is laid out around 520 by
        // 420.
        auto content = std::make_unique<PresetBrowser> (*store, initialCategory);
        content->setSize (520, 420);
        content->onPresetChosen = [this] (const PresetManager::Preset& preset, const PresetRef& listedAs)
        {
            chosen.push_back ({ preset, listedAs });
        };
        content->onLibraryChanged = [this] { ++libraryChanges; };

        browserBox = std::make_unique<OwnedCallOut> (std::move (content), window.anchor, window, &lookAndFeel);
        // The box is released from inside its own close callback, with input released first. The
        // first call-out test shows an OwnedCallOut allows this.
        browserBox->onClosed = [this] { closed = true; input.reset(); browserBox.reset(); };
        // Waits up to 5 s for the box to show.
        runMessageLoopUntil ([this] { return browserBox->getBox().isShowing(); }, 5000);
        pumpMessages (50);
        input = std::make_unique<PeerInput> (window);
        return browser();
    }

    // The cast holds because open() always puts a PresetBrowser into the box. It needs an open
    // box.
    PresetBrowser& browser() { return static_cast<PresetBrowser&> (browserBox->getContent()); }

    // Returns -1 when no row has exactly this text.
    int rowNamed (const PresetBrowser::ListModel& model, const juce::String& text) { return model.rows.indexOf (text); }

    /** A point of a row, in the window's coordinates. */
    juce::Point<float> pointInRow (juce::ListBox& list, int row, float x)
    {
        // getRowPosition with true gives the row's area relative to the list. x is measured from
        // the row's left edge, and the point is at the row's vertical middle.
        const auto area = list.getRowPosition (row, true).toFloat();
        return input->pointIn (list, { area.getX() + x, area.getCentreY() });
    }

    /** A click on a row's text, away from its star. */
    void clickRow (juce::ListBox& list, int row, juce::ModifierKeys buttonAndKeys = leftButton)
    {
        input->click (pointInRow (list, row, 40.0f), buttonAndKeys);
        pumpMessages (30);
    }

    // The star is taken to sit 13 px in from a row's right edge. starCentreColour samples the same
    // place.
    juce::Point<float> starOf (int row)
    {
        auto& list = browser().presetList;
        return pointInRow (list, row, (float) list.getRowPosition (row, true).getWidth() - 13.0f);
    }

    /** The colour at the centre of a row's star: gold where a filled star is drawn. */
    juce::Colour starCentreColour (juce::ListBox& list, int row)
    {
        const auto area = list.getRowPosition (row, true);
        const auto image = list.createComponentSnapshot (area);
        // Reads the snapshot 13 px from the right at half height, the same place starOf clicks.
        return image.getPixelAt (area.getWidth() - 13, area.getHeight() / 2);
    }

    void click (juce::Component& target)
    {
        input->click (input->centreOf (target));
        pumpMessages (30);
    }

    /** Two clicks at one place within the double-click time would make a double click. */
    static void waitOutDoubleClick() { pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50); }

    // Returns null once the box is gone, so tests can check the overlay after the browser has
    // closed.
    juce::Component* confirmation() { return browserBox != nullptr ? browser().getConfirmation() : nullptr; }

    // Searches only the overlay's direct children, by exact button text. If no button matches it
    // throws, which gtest reports as a failure of the running test.
    juce::Button& confirmationButton (const juce::String& text)
    {
        for (auto* child : confirmation()->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return *button;

        throw std::runtime_error ("no such button");
    }

    // Names are collected in row order, so comparisons with a fixed list also check the order.
    juce::StringArray selectedCategories()
    {
        juce::StringArray names;

        for (int row = 0; row < browser().categoryModel.rows.size(); ++row)
            if (browser().categoryList.isRowSelected (row))
                names.add (browser().categoryModel.rows[row]);

        return names;
    }

    // Members are destroyed in reverse order: input, box and store go before the window and the
    // look-and-feel, and the temporary folder goes last.
    TempFolder presets;
    TonquilLookAndFeel lookAndFeel;
    BoxHostWindow window;
    std::unique_ptr<PresetManager> store;
    std::unique_ptr<OwnedCallOut> browserBox;
    std::unique_ptr<PeerInput> input;
    std::vector<Chosen> chosen;
    int libraryChanges = 0;
    bool closed = false;
};

//==============================================================================
TEST_F (PresetBrowserTest, OpensOnTheFolderOfTheInitialCategory)
{
    // selected and presetRows are what the browser must show right after opening with that initial
    // category.
    struct Case { const char* initialCategory; juce::StringArray selected; juce::StringArray presetRows; };
    // The match ignores case, and a category name maps to its folder by the store's name rule. An
    // unknown or empty category selects nothing and lists no presets.
    const Case cases[] {
        { "KICK", { "Kick" }, { "Boom", "Click", "Deep" } },      // case aside
        { "CYMBAL / RIDE", { "CYMBAL _ RIDE" }, { "Ride 1" } }, // the folder that the name rule makes of it
        { "Clap", {}, {} },
        { "", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.initialCategory);
        auto& b = open (c.initialCategory);
        // Favorites always leads the list, followed by one row for each folder in the library.
        EXPECT_EQ (b.categoryModel.rows, juce::StringArray ({ "Favorites", "CYMBAL _ RIDE", "Kick", "Snare", "Tom" }));
        EXPECT_EQ (selectedCategories(), c.selected);
        EXPECT_EQ (b.presetModel.rows, c.presetRows);
    }

    // Only the text fields and the confirmation take the keys: the window's keys stay with the editor.
    for (auto* component : std::initializer_list<juce::Component*> { &browser().categoryList, &browser().presetList,
                                                                     &browser().loadButton, &browser().deleteButton })
        EXPECT_FALSE (component->getWantsKeyboardFocus());
}

// Favourites list as "name  [category]", with two spaces. A favourite whose file is missing is
// left out, and clicking its star removes the favourite but keeps the file.
TEST_F (PresetBrowserTest, FavouritesListNameAndCategoryWithGoldStarsAndAStarClickRemovesOne)
{
    writeFavourites ({ { "Kick", "Deep" }, { "Snare", "Crack" }, { "Kick", "Gone" } }); // 'Gone' has no file
    auto& b = open();

    // Row 0 is Favorites, which has a gold star. An ordinary category row has none.
    EXPECT_TRUE (isGold (starCentreColour (b.categoryList, 0)));
    EXPECT_FALSE (isGold (starCentreColour (b.categoryList, 1)));

    clickRow (b.categoryList, 0);
    EXPECT_TRUE (b.showingFavorites);
    EXPECT_EQ (b.presetModel.rows, juce::StringArray ({ "Deep  [Kick]", "Crack  [Snare]" }));
    EXPECT_TRUE (isGold (starCentreColour (b.presetList, 0)));
    writePng (browserBox->getBox().createComponentSnapshot (browserBox->getBox().getLocalBounds()),
              screenshotFolder().getChildFile ("preset_browser_favourites.png"));

    // A click on a star in the favourites list removes the favourite without loading it, so chosen
    // stays empty.
    input->click (starOf (0));
    pumpMessages (30);
    EXPECT_FALSE (store->isFavorite ("Kick", "Deep"));
    EXPECT_EQ (b.presetModel.rows, juce::StringArray ({ "Crack  [Snare]" }));
    // Removing a favourite keeps the preset file.
    EXPECT_TRUE (presets.getChild ("Kick/Deep.xml").existsAsFile());
    EXPECT_TRUE (chosen.empty());
}

// A click on the star toggles the favourite and selects its row. A click on the text only selects.
TEST_F (PresetBrowserTest, AStarClickInACategoryTogglesTheFavouriteAndSelectsTheRow)
{
    auto& b = open ("Kick");
    const auto deep = rowNamed (b.presetModel, "Deep");
    EXPECT_FALSE (isGold (starCentreColour (b.presetList, deep)));

    input->click (starOf (deep));
    pumpMessages (30);
    EXPECT_TRUE (store->isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (b.presetList.isRowSelected (deep));
    EXPECT_TRUE (isGold (starCentreColour (b.presetList, deep)));

    // Without this wait, the second click on the same star would pair with the first into a double
    // click.
    waitOutDoubleClick();
    input->click (starOf (deep));
    pumpMessages (30);
    EXPECT_FALSE (store->isFavorite ("Kick", "Deep"));
    EXPECT_FALSE (isGold (starCentreColour (b.presetList, deep)));

    // A click on the text only selects.
    clickRow (b.presetList, rowNamed (b.presetModel, "Boom"));
    EXPECT_FALSE (store->isFavorite ("Kick", "Boom"));
    EXPECT_TRUE (chosen.empty());
}

/** A favourites file that cannot be read is somebody's list all the same: a star click leaves it byte for
    byte, shows no star, and says so, naming the file. One that cannot be written is refused the same way. */
TEST_F (PresetBrowserTest, AStarThatCannotBeStoredIsRefusedWithAMessageNamingTheFile)
{
    // The path where the favourites file belongs, in the library root.
    const auto favourites = presets.getChild ("favorites.xml");

    struct Case
    {
        const char* what;
        std::function<void()> make;
    };

    // Each case puts something at that path that the store cannot replace or will not read: a
    // non-empty folder, or a file with a DOCTYPE.
    const Case cases[] {
        // A folder (not empty, so it cannot be replaced) where the file belongs.
        { "a folder", [&] { ASSERT_TRUE (favourites.getChildFile ("keep").create()); } },
        { "a DOCTYPE",
          [&] { ASSERT_TRUE (favourites.replaceWithText ("<!DOCTYPE RattlebinFavorites []><RattlebinFavorites><F cat=\"Kick\" name=\"Boom\"/></RattlebinFavorites>")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Whatever the previous case left at the path is removed first, so each case starts from
        // only its own setup.
        favourites.deleteRecursively();
        c.make();
        // The content before the click, compared at the end to show nothing was written.
        const auto before = favourites.loadFileAsString();
        auto& b = open ("Kick");
        const auto deep = rowNamed (b.presetModel, "Deep");

        input->click (starOf (deep));
        // The refusal is shown in an alert titled "Favorites", which appears asynchronously. Its
        // text must contain the file's full path.
        ASSERT_TRUE (runMessageLoopUntil ([] { return findAlert ("Favorites") != nullptr; }, 3000));
        EXPECT_TRUE (findAlert ("Favorites")->getDescription().contains (favourites.getFullPathName()));
        EXPECT_TRUE (answerAlert ("Favorites", "OK"));

        EXPECT_FALSE (store->isFavorite ("Kick", "Deep"));
        EXPECT_FALSE (isGold (starCentreColour (b.presetList, deep)));
        EXPECT_EQ (favourites.loadFileAsString(), before);

        // The next case's browser opens in the same place: its first click must not count as a second.
        pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
    }
}

/** Two windows keep two stores on one library: the browser shows what the file holds when it opens, and
    a star set in one window survives a star set in the other. */
TEST_F (PresetBrowserTest, OpensOnWhatTheFavouritesFileHoldsNow)
{
    // The first open only creates the fixture's store. A second manager on the same folder then
    // sets a favourite, as another window would.
    open ("Kick");
    PresetManager otherWindow { presets.folder };
    ASSERT_TRUE (otherWindow.setFavorite ("Kick", "Deep", true));

    // Reopening on the same store must show the star that the other manager wrote, so the
    // favourites file is read again when the browser opens.
    auto& b = open ("Kick", store.get());
    EXPECT_TRUE (isGold (starCentreColour (b.presetList, rowNamed (b.presetModel, "Deep"))));

    // Setting a second star from this store must keep the first one. A third manager, reading the
    // file fresh, sees both.
    input->click (starOf (rowNamed (b.presetModel, "Boom")));
    pumpMessages (30);
    PresetManager reopened { presets.folder };
    EXPECT_TRUE (reopened.isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (reopened.isFavorite ("Kick", "Boom"));
}

// The load button, a double click and a load from the favourites list each report once, with the
// contents from the file and the place it was listed, and then close the browser.
TEST_F (PresetBrowserTest, LoadAndDoubleClickReportThePresetWithWhereItWasListedAndClose)
{
    enum class Way { loadButton, doubleClick, favouriteLoad };
    // Deep is the only favourite, so row 0 of the favourites list is Deep in Kick.
    writeFavourites ({ { "Kick", "Deep" } });

    for (const auto way : { Way::loadButton, Way::doubleClick, Way::favouriteLoad })
    {
        SCOPED_TRACE ((int) way);
        chosen.clear();
        closed = false;
        auto& b = open ("Kick");

        if (way == Way::favouriteLoad)
        {
            clickRow (b.categoryList, 0);
            clickRow (b.presetList, 0);
            click (b.loadButton);
        }
        else if (way == Way::loadButton)
        {
            clickRow (b.presetList, rowNamed (b.presetModel, "Deep"));
            click (b.loadButton);
        }
        else
        {
            // Two clicks at one point with no pumping in between, well inside the double-click
            // time.
            const auto point = pointInRow (b.presetList, rowNamed (b.presetModel, "Deep"), 40.0f);
            input->click (point);
            input->click (point);
            pumpMessages (30);
        }

        // Exactly one report, so a double click must not also count its first click as a load.
        ASSERT_EQ (chosen.size(), 1u);
        // The names inside the file are as typed; the place is where the file was listed.
        EXPECT_EQ (chosen[0].preset.name, "Deep!");
        EXPECT_EQ (chosen[0].preset.category, "KICK");
        EXPECT_EQ (chosen[0].preset.state, juce::MemoryBlock ("state", 5).toBase64Encoding());
        EXPECT_EQ (chosen[0].listedAs.category, "Kick");
        EXPECT_EQ (chosen[0].listedAs.name, "Deep");
        // The browser closes after reporting, and onClosed may come through the message loop, so
        // the test waits up to 2 s.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return closed; }, 2000));
    }
}

TEST_F (PresetBrowserTest, APresetThatCannotBeReadLeavesTheBrowserOpen)
{
    // A preset file cut short in the middle of an attribute, so it cannot be parsed.
    ASSERT_TRUE (presets.getChild ("Kick/Broken.xml").replaceWithText ("<TonquilPreset name="));
    auto& b = open ("Kick");
    clickRow (b.presetList, rowNamed (b.presetModel, "Broken"));
    // LOAD is clicked twice to show a second attempt also reports nothing and leaves the browser
    // open.
    click (b.loadButton);
    click (b.loadButton);
    pumpMessages (100);
    EXPECT_TRUE (chosen.empty());
    EXPECT_FALSE (closed);

    // With nothing selected, LOAD does nothing either.
    auto& fresh = open ("Kick");
    // A newly opened browser has no preset selected, so LOAD has nothing to load.
    click (fresh.loadButton);
    pumpMessages (100);
    EXPECT_TRUE (chosen.empty());
    EXPECT_FALSE (closed);
}

//==============================================================================
TEST_F (PresetBrowserTest, DeletingAPresetAsksFirst)
{
    // One run uses the delete button and the other a right click. Each deletes the preset at row 0
    // of Kick: Boom first, then Click, which moved up after Boom went.
    for (const auto withRightClick : { false, true })
    {
        SCOPED_TRACE (withRightClick ? "right click" : "DELETE");
        // The first row each time, so that another one moves up into its place.
        const auto name = withRightClick ? "Click" : "Boom";
        auto& b = open ("Kick");
        const auto row = rowNamed (b.presetModel, name);

        if (withRightClick)
        {
            clickRow (b.presetList, row, rightButton);
        }
        else
        {
            clickRow (b.presetList, row);
            click (b.deleteButton);
        }

        // The confirmation's title quotes the preset's file name, and the file is still there
        // until Delete is pressed.
        ASSERT_NE (confirmation(), nullptr);
        EXPECT_EQ (confirmation()->getTitle(), "Are you sure you want to delete \"" + juce::String (name) + "\"?");
        EXPECT_TRUE (presets.getChild ("Kick/" + juce::String (name) + ".xml").existsAsFile());

        // Pressing Delete removes the file, removes the row and closes the overlay, but leaves the
        // browser open.
        click (confirmationButton ("Delete"));
        EXPECT_EQ (confirmation(), nullptr);
        EXPECT_FALSE (presets.getChild ("Kick/" + juce::String (name) + ".xml").exists());
        EXPECT_FALSE (b.presetModel.rows.contains (name));
        // The row that moved up is not shown as selected.
        EXPECT_EQ (b.presetList.getNumSelectedRows(), 0);
        EXPECT_FALSE (closed);
    }

    // One library change for each deleted preset.
    EXPECT_EQ (libraryChanges, 2);
}

// With two categories selected no presets are listed. Deleting asks once, with the count, and
// removes both folders and everything in them.
TEST_F (PresetBrowserTest, DeletingTwoSelectedCategoriesAsksWithTheCountAndDeletesBoth)
{
    auto& b = open ("Kick");
    // The control-click adds Snare to Kick, which opened selected.
    clickRow (b.categoryList, rowNamed (b.categoryModel, "Snare"), ctrlClick);
    ASSERT_EQ (selectedCategories(), juce::StringArray ({ "Kick", "Snare" }));
    EXPECT_TRUE (b.presetModel.rows.isEmpty());

    // A right click on one of them asks the same question.
    clickRow (b.categoryList, rowNamed (b.categoryModel, "Kick"), rightButton);
    // A right click on a category that is already selected asks about the whole selection.
    ASSERT_NE (confirmation(), nullptr);
    EXPECT_EQ (confirmation()->getTitle(), "Delete 2 categories and all their presets?");
    click (confirmationButton ("Cancel"));
    EXPECT_EQ (confirmation(), nullptr);
    EXPECT_TRUE (presets.getChild ("Kick").isDirectory());

    // After Cancel the selection stays, so the delete button asks the same question.
    click (b.deleteButton);
    ASSERT_NE (confirmation(), nullptr);
    EXPECT_EQ (confirmation()->getTitle(), "Delete 2 categories and all their presets?");
    click (confirmationButton ("Delete"));

    EXPECT_FALSE (presets.getChild ("Kick").exists());
    EXPECT_FALSE (presets.getChild ("Snare").exists());
    EXPECT_TRUE (presets.getChild ("Tom/Low.xml").existsAsFile());
    // Only Favorites and the untouched folders remain, and the selection is cleared.
    EXPECT_EQ (b.categoryModel.rows, juce::StringArray ({ "Favorites", "CYMBAL _ RIDE", "Tom" }));
    EXPECT_TRUE (selectedCategories().isEmpty());
    EXPECT_TRUE (b.presetModel.rows.isEmpty());
    // Deleting both categories counts as one library change.
    EXPECT_EQ (libraryChanges, 1);
}

// A right click on a category outside the selection asks about that category alone, and the
// selected ones are kept.
TEST_F (PresetBrowserTest, ARightClickOnACategoryOutsideTheSelectionDeletesOnlyThatOne)
{
    auto& b = open();

    // "Favorites" offers nothing.
    clickRow (b.categoryList, 0, rightButton);
    // The Favorites row cannot be deleted, so a right click on it brings up no confirmation.
    EXPECT_EQ (confirmation(), nullptr);

    clickRow (b.categoryList, rowNamed (b.categoryModel, "Kick"));
    clickRow (b.categoryList, rowNamed (b.categoryModel, "Snare"), ctrlClick);
    ASSERT_EQ (selectedCategories(), juce::StringArray ({ "Kick", "Snare" }));

    clickRow (b.categoryList, rowNamed (b.categoryModel, "Tom"), rightButton);
    ASSERT_NE (confirmation(), nullptr);
    EXPECT_EQ (confirmation()->getTitle(), "Delete category \"Tom\" and all its presets?");
    click (confirmationButton ("Delete"));

    EXPECT_FALSE (presets.getChild ("Tom").exists());
    EXPECT_TRUE (presets.getChild ("Kick/Deep.xml").existsAsFile());
    EXPECT_TRUE (presets.getChild ("Snare/Crack.xml").existsAsFile());
    // The selection is cleared after the deletion even though Kick and Snare were not deleted.
    EXPECT_TRUE (selectedCategories().isEmpty());
    EXPECT_EQ (libraryChanges, 1);
}

// While the confirmation is open it has keyboard focus, and clicks on the browser underneath
// change nothing.
TEST_F (PresetBrowserTest, TheConfirmationTakesEveryClickAndKeyUnderIt)
{
    auto& b = open ("Kick");
    clickRow (b.presetList, rowNamed (b.presetModel, "Deep"));
    click (b.deleteButton);
    ASSERT_NE (confirmation(), nullptr);
    EXPECT_TRUE (confirmation()->hasKeyboardFocus (false));
    writePng (browserBox->getBox().createComponentSnapshot (browserBox->getBox().getLocalBounds()),
              screenshotFolder().getChildFile ("preset_browser_confirmation.png"));

    // Clicks on what lies underneath reach nothing.
    click (b.loadButton);
    // These clicks would select Snare and Boom if they reached the lists. The checks show Kick and
    // Deep stay selected.
    clickRow (b.categoryList, rowNamed (b.categoryModel, "Snare"));
    clickRow (b.presetList, rowNamed (b.presetModel, "Boom"));
    EXPECT_EQ (selectedCategories(), juce::StringArray ({ "Kick" }));
    EXPECT_EQ (b.presetList.getSelectedRow(), rowNamed (b.presetModel, "Deep"));
    EXPECT_TRUE (chosen.empty());

    // Return confirms nothing; Escape cancels the question, not the browser.
    EXPECT_TRUE (input->key (juce::KeyPress (juce::KeyPress::returnKey)));
    // Return did not confirm, so the overlay is still there and the file still exists.
    pumpMessages (50);
    EXPECT_NE (confirmation(), nullptr);
    EXPECT_TRUE (input->key (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (50);
    EXPECT_EQ (confirmation(), nullptr);
    EXPECT_FALSE (closed);
    EXPECT_TRUE (presets.getChild ("Kick/Deep.xml").existsAsFile());

    // A right click followed by Return never deletes a category.
    waitOutDoubleClick();
    // A right click on a category brings up the category question. Return must not answer it
    // either.
    clickRow (b.categoryList, rowNamed (b.categoryModel, "Kick"), rightButton);
    ASSERT_NE (confirmation(), nullptr);
    input->key (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (50);
    EXPECT_TRUE (presets.getChild ("Kick").isDirectory());
    click (confirmationButton ("Cancel"));
    EXPECT_EQ (confirmation(), nullptr);
    EXPECT_TRUE (presets.getChild ("Kick/Deep.xml").existsAsFile());
    // Nothing was deleted in this test, so the library change count stays at zero.
    EXPECT_EQ (libraryChanges, 0);
}

// Delete does nothing when no preset is selected, and nothing in the favourites list even with a
// row selected. The favourite, the file and all five category rows remain.
TEST_F (PresetBrowserTest, DeleteDoesNothingInFavouritesOrWithoutASelection)
{
    writeFavourites ({ { "Kick", "Deep" } });

    // Opened with no initial category, so no preset is selected.
    auto& b = open();
    click (b.deleteButton);
    EXPECT_EQ (confirmation(), nullptr);

    clickRow (b.categoryList, 0);
    clickRow (b.presetList, 0);
    click (b.deleteButton);
    EXPECT_EQ (confirmation(), nullptr);
    pumpMessages (50);

    EXPECT_TRUE (store->isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (presets.getChild ("Kick/Deep.xml").existsAsFile());
    EXPECT_EQ (b.categoryModel.rows.size(), 5);
    EXPECT_EQ (libraryChanges, 0);
}

// A right click in the favourites list opens a popup menu, not a confirmation. The item it picks
// removes the favourite and keeps the file.
TEST_F (PresetBrowserTest, RemoveFromFavoritesKeepsTheFile)
{
    writeFavourites ({ { "Kick", "Deep" } });
    auto& b = open();
    clickRow (b.categoryList, 0);
    clickRow (b.presetList, 0, rightButton);

    // The menu opens asynchronously.
    runMessageLoopUntil ([&] { auto* m = juce::Component::getCurrentlyModalComponent(); return m != nullptr && m != &browserBox->getBox(); }, 3000);
    // The modal component that is not the box is the popup menu.
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    ASSERT_NE (menu, &browserBox->getBox());
    EXPECT_EQ (confirmation(), nullptr);

    // Down highlights the menu's first item and Return picks it. The checks below show that this
    // item removes the favourite.
    PeerInput menuKeys (*menu);
    menuKeys.key (juce::KeyPress (juce::KeyPress::downKey));
    menuKeys.key (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (100);

    EXPECT_FALSE (store->isFavorite ("Kick", "Deep"));
    EXPECT_TRUE (b.presetModel.rows.isEmpty());
    EXPECT_TRUE (presets.getChild ("Kick/Deep.xml").existsAsFile());
    // Removing a favourite does not count as a library change.
    EXPECT_EQ (libraryChanges, 0);
}

//==============================================================================
TEST_F (PresetBrowserTest, GoingWithItsMenuOrConfirmationOpenLeavesNothingThatReachesIt)
{
    // Closing the browser while its menu or its confirmation is open must leave nothing that can
    // still act on it.
    writeFavourites ({ { "Kick", "Deep" } });

    // The menu's answer after the browser went does nothing.
    {
        // Opens the favourites list and right-clicks its first row, so the popup menu is open when
        // the browser goes.
        auto& b = open();
        clickRow (b.categoryList, 0);
        clickRow (b.presetList, 0, rightButton);
        runMessageLoopUntil ([&] { auto* m = juce::Component::getCurrentlyModalComponent(); return m != nullptr && m != &browserBox->getBox(); }, 3000);
        // A SafePointer, so the test can tell whether the menu was deleted together with the
        // browser.
        juce::Component::SafePointer<juce::Component> menu (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (menu, nullptr);
        ASSERT_NE (menu.getComponent(), &browserBox->getBox());

        browserBox.reset();

        // If the menu is still alive after the browser went, its item is picked anyway. The
        // favourite must survive that answer.
        if (menu != nullptr)
        {
            PeerInput menuKeys (*menu);
            menuKeys.key (juce::KeyPress (juce::KeyPress::downKey));
            menuKeys.key (juce::KeyPress (juce::KeyPress::returnKey));
        }

        pumpMessages (200);
        // The menu is gone within the pump, and the favourite is kept.
        EXPECT_EQ (menu, nullptr);
        EXPECT_TRUE (store->isFavorite ("Kick", "Deep"));
    }

    // The confirmation goes with the browser.
    {
        // Selects the first Kick preset and asks to delete it, so the overlay is open when the
        // browser goes.
        auto& b = open ("Kick");
        clickRow (b.presetList, 0);
        click (b.deleteButton);
        juce::Component::SafePointer<juce::Component> overlay (confirmation());
        ASSERT_NE (overlay, nullptr);
        browserBox.reset();
        // The overlay is deleted at once, together with the browser, without waiting for the
        // message loop.
        EXPECT_EQ (overlay, nullptr);
        pumpMessages (100);
    }

    // No modal component remains, no library change was counted and Boom's file is still there.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (libraryChanges, 0);
    EXPECT_TRUE (presets.getChild ("Kick/Boom.xml").existsAsFile());
}

} // namespace qm::tonquil::test
