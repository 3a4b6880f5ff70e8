/*
 * Drives the preferences window through real window-system input and checks both what the page
 * shows and what reaches the processor and the owner. The fixture opens a PrefsWindow over the
 * editor test's processor, records every owner callback in counters and a colour list, and sends
 * clicks and keys through a PeerInput bound to the window's peer. Helpers such as startFrom and
 * focusHexField put the page into a known state before each case, so each case is judged only by
 * its own effects. TearDown destroys the window and then requires that no modal component remains.
 * The folder-path helpers and the pipette glyph are also tested on their own, without a window.
 */
#include "EditorTestSupport.h"
#include "preferences/PreferencesWindow.h"

#include <atomic>
#include <thread>
#include <vector>

namespace qm::tonquil::test
{
namespace
{
    // Depth-first search below parent: each child is tested before its own subtree, in child-list
    // order, and the first match is returned. The parent itself is never tested, and nullptr comes
    // back when no descendant has the type.
    template <typename ComponentType>
    ComponentType* findInside (juce::Component& parent)
    {
        // The children are visited in the order of the parent's child list.
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<ComponentType*> (child))
                return found;

            if (auto* found = findInside<ComponentType> (*child))
                return found;
        }

        return nullptr;
    }

    // Counts modal components across the whole application, not just this window. Tests use it to
    // show that no selector, chooser or menu is left open.
    int numModalComponents()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents();
    }

    // Each character becomes a key press with no modifiers, using the character as both key code
    // and text character. The result of input.key is ignored, so a key the field refuses goes
    // unnoticed here; only the field's final text shows the effect.
    void type (PeerInput& input, const juce::String& text)
    {
        for (auto c : text)
            input.key (juce::KeyPress ((int) c, 0, c));
    }

    // Most cases start from this colour. Cases where nothing should be applied expect it to stay
    // unchanged.
    const juce::Colour startColour { 0xff112233 };
} // namespace

//==============================================================================
/** The window as the editor opens it, over a processor with its settings in a private folder. The owner's
    callbacks are recorded; the colour callback recolours the look-and-feel as the editor does. */
struct PreferencesWindowTest : public EditorWindowTest
{
    // The window is destroyed before the base class tears down. The pump lets deferred dismissals
    // and deletions run before modal components are counted, so a box that only closes
    // asynchronously still counts as closed.
    void TearDown() override
    {
        window.reset();
        pumpMessages (30);
        EXPECT_EQ (numModalComponents(), 0);
        EditorWindowTest::TearDown();
    }

    // Returns the shown window. A PeerInput is bound to it only once the window has a peer,
    // because input is sent through the peer.
    PrefsWindow& open()
    {
        installTolerantXErrorHandler();
        // Puts the pointer far from the window, which opens at (20, 20), so the real pointer does
        // not land on any of its components.
        juce::Desktop::setMousePosition ({ 4000, 4000 });

        window = std::make_unique<PrefsWindow> (*processor, *lookAndFeel);
        window->onClose = [this] { ++closeRequests; };

        auto& p = window->getSettingsPage();
        // Records each reported colour and recolours the shared look-and-feel, as the editor does.
        // The page's later recolouring therefore reads the new accent; the reset test depends on
        // this order.
        p.onColourChanged = [this] (juce::Colour c)
        {
            reportedColours.push_back (c);
            lookAndFeel->accentColour = c;
            lookAndFeel->applyColourScheme();
        };
        p.onSettingsChanged = [this] { ++settingsChanges; };
        p.onPipette = [this] { ++pipetteRequests; };

        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
        window->toFront (true);
        // Waits up to 5 s, because the window system creates and maps the window asynchronously.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }, 5000));
        pumpMessages (50);
        input = std::make_unique<PeerInput> (*window);
        return *window;
    }

    SettingsPage& page() { return window->getSettingsPage(); }

    // Clicks the middle of the target in window coordinates, then pumps for 50 ms so results
    // posted by the click arrive before the caller checks them.
    void click (juce::Component& target)
    {
        input->click (input->centreOf (target));
        pumpMessages (50);
    }

    /** The window system reports focus changes late, and a late report for the window takes the focus back
        from a field that a click has just given it: click until the field keeps it. */
    void focusHexField()
    {
        // There are at most ten attempts. Each one clicks only when the field lacks focus, waits
        // up to 300 ms for focus, then pumps 50 ms more so a late focus report can still take it
        // away. Only focus that survives that extra pump counts.
        auto& field = page().hexEditor;

        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (! field.hasKeyboardFocus (false))
                click (field);

            runMessageLoopUntil ([&field] { return field.hasKeyboardFocus (false); }, 300);
            pumpMessages (50);

            if (field.hasKeyboardFocus (false))
                return;
        }

        FAIL() << "the text field did not keep the keyboard focus";
    }

    // The colour is set first and the records are cleared afterwards. Whatever setColour itself
    // reports is therefore left out of each case's counts.
    void startFrom (juce::Colour colour)
    {
        page().setColour (colour);
        reportedColours.clear();
        settingsChanges = 0;
    }

    // Held by pointer so the lifetime test can destroy and replace it in the middle of a test.
    // open() always uses whichever instance is current.
    std::unique_ptr<TonquilLookAndFeel> lookAndFeel = std::make_unique<TonquilLookAndFeel>();
    std::unique_ptr<PrefsWindow> window;
    std::unique_ptr<PeerInput> input;
    std::vector<juce::Colour> reportedColours;
    int settingsChanges = 0, closeRequests = 0, pipetteRequests = 0;
};

//==============================================================================
TEST_F (PreferencesWindowTest, WindowHoldsOnePageOfFixedSizeAndOnlyTheTextFieldTakesKeys)
{
    // The processor and the look-and-feel get the same accent before the window opens. The window
    // background and tab colour are then expected to follow it.
    processor->setAccentColour (0xff3a5f8c);
    lookAndFeel->accentColour = juce::Colour (0xff3a5f8c);
    lookAndFeel->applyColourScheme();
    auto& w = open();
    auto& p = page();

    EXPECT_EQ (w.getName(), "Preferences");
    EXPECT_TRUE (w.isAlwaysOnTop());
    EXPECT_FALSE (w.isResizable());
    EXPECT_FALSE (w.isUsingNativeTitleBar());
    EXPECT_EQ (w.getBackgroundColour(), juce::Colour (0xff3a5f8c));
    EXPECT_EQ (w.getContentComponent()->getBounds().getWidth(), 540);
    EXPECT_EQ (w.getContentComponent()->getBounds().getHeight(), 330);

    auto& tabs = w.getTabs();
    EXPECT_EQ (tabs.getTabBarDepth(), 30);
    EXPECT_EQ (tabs.getNumTabs(), 1);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "SETTINGS" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getTabBackgroundColour (0), juce::Colour (0xff3a5f8c));
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 30, 540, 300));

    // The rows take 256 px of the 268 inside the margins.
    EXPECT_EQ (p.swatchButton.getBounds(), juce::Rectangle<int> (18, 33, 26, 26));
    // The field sits 8 px right of the 26 px swatch (18 + 26 + 8 = 52) and is 24 px tall, one
    // pixel lower than the 26 px swatch so their centres line up.
    EXPECT_EQ (p.hexEditor.getBounds(), juce::Rectangle<int> (52, 34, 92, 24));
    EXPECT_EQ (p.pipetteButton.getBounds(), juce::Rectangle<int> (224, 33, 28, 26));
    EXPECT_EQ (p.resetButton.getBounds(), juce::Rectangle<int> (260, 34, 64, 24));
    // Full-width rows span the page minus two 18 px margins: 540 - 18 - 18 = 504.
    EXPECT_EQ (p.folderButton.getBounds(), juce::Rectangle<int> (18, 90, 504, 26));
    EXPECT_EQ (p.sampleRateBox.getBounds(), juce::Rectangle<int> (18, 246, 504, 26));

    // A dark accent: the texts turn white, the field takes the panel shade.
    EXPECT_EQ (p.formatLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    // panelColour is a helper; on a dark accent the field's background is expected to match the
    // panel shade it computes.
    EXPECT_EQ (p.hexEditor.findColour (juce::TextEditor::backgroundColourId), panelColour (p));
    EXPECT_FLOAT_EQ (p.formatLabel.getFont().getHeight(), 10.5f);
    EXPECT_EQ (p.pipetteButton.getName(), "Eyedropper");

    // The window and the hex field are the only components checked as wanting focus. Every button,
    // combo box and the tab button below refuse it, so typed keys go either to the field or to the
    // window.
    EXPECT_TRUE (w.getWantsKeyboardFocus());
    EXPECT_TRUE (p.hexEditor.getWantsKeyboardFocus());

    for (auto* c : std::initializer_list<juce::Component*> { &p.swatchButton, &p.pasteButton, &p.pipetteButton, &p.resetButton,
                                                             &p.folderButton, &p.formatBox, &p.bitDepthBox, &p.sampleRateBox,
                                                             tabs.getTabbedButtonBar().getTabButton (0) })
        EXPECT_FALSE (c->getWantsKeyboardFocus());

    // The page only reports the pipette request through onPipette; the counter shows exactly one
    // request per click.
    click (p.pipetteButton);
    EXPECT_EQ (pipetteRequests, 1);

    writePng (w.createComponentSnapshot (w.getLocalBounds()), screenshotFolder().getChildFile ("preferences_window.png"));
}

//==============================================================================
TEST_F (PreferencesWindowTest, HexTextTypedOrPastedAppliesOnlyAWholeColour)
{
    // The three ways a hex text reaches the page: typed and committed with Return, typed and
    // committed by moving focus away, or pasted from the clipboard.
    enum How { typedThenReturn, typedThenLeft, pasted };
    // An applied value of 0 means nothing should be applied and the start colour should remain.
    // fieldAfter is the exact text the field must show afterwards.
    struct Case { How how; juce::String text; juce::uint32 applied; const char* fieldAfter; };

    // A failed paste leaves the field as it was; a failed typed text is replaced by the current colour's.
    const juce::String longText = "#ABCDEF" + juce::String::repeatedString (" ", 2048);
    // Before each paste the field is set to "#44", so a refused paste shows up as the field still
    // holding "#44". A refused typed text instead shows the start colour's text, as the "#12345"
    // case expects.
    const Case cases[] {
        { typedThenReturn, "abcdef", 0xffabcdef, "#ABCDEF" },
        { typedThenReturn, "#abcdef12", 0xffabcdef, "#ABCDEF" }, // the field keeps seven characters
        { typedThenReturn, "#12x3z4", 0, "#112233" },            // only hex digits get in: "#1234"
        { typedThenLeft, "#12345", 0, "#112233" },
        { typedThenLeft, "#a1B2c3", 0xffa1b2c3, "#A1B2C3" },
        { pasted, "  #aBc123 \n", 0xffabc123, "#ABC123" },
        { pasted, "garbage", 0, "#44" },
        { pasted, longText, 0, "#44" },                          // refused before it is trimmed
        { pasted, "abcdef12", 0, "#44" },
        { pasted, "##abcdef", 0, "#44" },
        { pasted, "#abc#de", 0, "#44" },
        { pasted, "", 0, "#44" },
    };

    open();
    auto& p = page();

    for (const auto& c : cases)
    {
        // Only the first 16 characters are traced, so the 2055-character case does not flood the
        // output. The number after the slash is the How value.
        SCOPED_TRACE (c.text.substring (0, 16) + " / " + juce::String ((int) c.how));
        // Each case starts from the same colour with cleared records, so the counts below belong
        // to that case alone.
        startFrom (startColour);

        if (c.how == pasted)
        {
            juce::SystemClipboard::copyTextToClipboard (c.text);
            // This stops the test, rather than just this case, if the system clipboard does not
            // return exactly what was put there. Otherwise a stale clipboard would be pasted.
            ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.text);
            // The marker text is set without a change notification, so setting it applies nothing.
            p.hexEditor.setText ("#44", false);
            click (p.pasteButton);
        }
        else
        {
            focusHexField();
            // The field is cleared only after it holds focus, so the typed characters build the
            // whole text.
            p.hexEditor.setText ({}, false);
            type (*input, c.text);

            // Return commits from inside the field. The other branch gives focus to the window, so
            // the field loses focus, which is the second way a typed text is committed.
            if (c.how == typedThenReturn)
                input->key (juce::KeyPress (juce::KeyPress::returnKey));
            else
                window->grabKeyboardFocus();

            pumpMessages (50);
        }

        // A zero applied value falls back to startColour. A failed case must leave the colour
        // exactly as startFrom set it.
        const auto expected = c.applied != 0 ? juce::Colour (c.applied) : startColour;
        EXPECT_EQ (p.colour, expected);
        // The processor stores the colour as a 32-bit ARGB value, so it is compared with getARGB.
        EXPECT_EQ (processor->getSettingsCopy().accent, expected.getARGB());
        EXPECT_EQ (p.hexEditor.getText(), c.fieldAfter);
        // An applied colour gives exactly one settings change and one reported colour. A refused
        // one gives none of either, so a double report would also fail here.
        EXPECT_EQ (settingsChanges, c.applied != 0 ? 1 : 0);
        EXPECT_EQ (reportedColours, c.applied != 0 ? std::vector<juce::Colour> { expected } : std::vector<juce::Colour> {});

        // The swatch's button colour must follow the applied colour too, or stay unchanged when
        // nothing was applied.
        EXPECT_EQ (p.swatchButton.findColour (juce::TextButton::buttonColourId), expected);
    }
}

// Reset applies one fixed colour, reports it once and recolours the labels and the field from the
// owner's updated accent.
TEST_F (PreferencesWindowTest, ResetGivesTheDefaultColourAndRecoloursThePage)
{
    open();
    auto& p = page();
    // Starts from a dark colour, so the white label text checked next proves the page is in its
    // dark scheme before reset.
    startFrom (juce::Colour (0xff202020));
    EXPECT_EQ (p.backgroundLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    settingsChanges = 0;

    click (p.resetButton);

    // The reset value goes to the processor, the page, the colour callback and the hex text.
    // Exactly one settings change is counted.
    EXPECT_EQ (processor->getSettingsCopy().accent, 0xffebebebu);
    EXPECT_EQ (p.colour.getARGB(), 0xffebebebu);
    EXPECT_EQ (reportedColours, std::vector<juce::Colour> { juce::Colour (0xffebebeb) });
    EXPECT_EQ (settingsChanges, 1);
    EXPECT_EQ (p.hexEditor.getText(), "#EBEBEB");
    // This checks the swatch's "on" colour; the hex cases check its normal button colour.
    EXPECT_EQ (p.swatchButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffebebeb));

    // The page read the owner's new accent after the callback.
    EXPECT_EQ (p.backgroundLabel.findColour (juce::Label::textColourId), contrastColour (juce::Colour (0xffebebeb)));
    EXPECT_EQ (p.hexEditor.findColour (juce::TextEditor::textColourId), contrastColour (juce::Colour (0xffebebeb)));
}

// Format 7 and bit depth -1 are outside their lists, so those boxes show id 0 and empty text. Rate
// 2 is index 2, shown as id 3 ("96 KHZ") because item ids are index + 1.
TEST_F (PreferencesWindowTest, BoxesShowTheStoredChoicesAndStoreNewOnes)
{
    processor->setExportFormat (7);
    processor->setExportBitDepth (-1);
    processor->setExportRate (2);
    open();
    auto& p = page();

    // stored reads the matching field from a copy of the settings. This lets one loop check all
    // three boxes.
    struct Case { juce::ComboBox& box; juce::StringArray names; int shownId; int choose; int (*stored) (const UserSettings&); };
    const Case cases[] {
        { p.formatBox, { "WAV", "AIFF", "FLAC" }, 0, 1, [] (const UserSettings& s) { return s.format; } },
        { p.bitDepthBox, { "24-BIT", "32-BIT FLOAT" }, 0, 1, [] (const UserSettings& s) { return s.bitDepth; } },
        { p.sampleRateBox, { "44.1 KHZ", "48 KHZ", "96 KHZ" }, 3, 0, [] (const UserSettings& s) { return s.rate; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.names.joinIntoString ("|"));
        // This stops the test if a box has a different number of items, because the loop below
        // indexes names by the box's rows.
        ASSERT_EQ (c.box.getNumItems(), c.names.size());

        for (int i = 0; i < c.names.size(); ++i)
        {
            EXPECT_EQ (c.box.getItemText (i), c.names[i]);
            // Ids start at 1 because JUCE's ComboBox uses id 0 for no selection.
            EXPECT_EQ (c.box.getItemId (i), i + 1);
        }

        // An index outside the list selects nothing.
        EXPECT_EQ (c.box.getSelectedId(), c.shownId);
        // With id 0 nothing is selected and the box text is empty. Otherwise the text is the name
        // at id - 1.
        EXPECT_EQ (c.box.getText(), c.shownId == 0 ? juce::String() : c.names[c.shownId - 1]);

        const auto changesBefore = settingsChanges;
        // The synchronous notification means the box's change handler has already stored the
        // choice when the next line reads the settings.
        c.box.setSelectedItemIndex (c.choose, juce::sendNotificationSync);
        // The stored value is the chosen index, not the item id: choosing index 1 stores 1, not 2.
        EXPECT_EQ (c.stored (processor->getSettingsCopy()), c.choose);
        EXPECT_EQ (settingsChanges, changesBefore + 1);
    }
}

//==============================================================================
TEST (PreferencesFolder, ButtonTextAndChooserStartFollowTheStoredPathRule)
{
    // The folder helpers are tested without a window. Each case runs twice, once with the music
    // folder present and once without it.
    TempFolder temp;
    const auto existing = temp.getChild ("exports");
    const auto music = temp.getChild ("Music");
    ASSERT_TRUE (existing.createDirectory());
    ASSERT_TRUE (temp.getChild ("file.txt").replaceWithText ("x"));

    // buttonText is what the folder button shows. The two File values are where the chooser starts
    // with and without the music folder.
    struct Case { juce::String stored; juce::String buttonText; juce::File startWithMusic; juce::File startWithoutMusic; };
    // Two levels below a folder that was never created. The nearest existing parent is therefore
    // the temporary folder itself.
    const auto deleted = temp.getChild ("gone/deeper").getFullPathName();
    // Empty, relative and "~" paths show "CHOOSE..." and start in the music folder if it exists,
    // or in a default File otherwise. An absolute path is shown as stored. Its chooser starts at
    // the folder itself, or at the nearest existing folder above a missing path or a file.
    const Case cases[] {
        { {}, "CHOOSE...", music, {} },
        { "exports", "CHOOSE...", music, {} },             // relative
        { "~/Music", "CHOOSE...", music, {} },
        { "~", "CHOOSE...", music, {} },
        { existing.getFullPathName(), existing.getFullPathName(), existing, existing },
        { deleted, deleted, temp.folder, temp.folder },   // the nearest existing parent
        { temp.getChild ("file.txt").getFullPathName(), temp.getChild ("file.txt").getFullPathName(), temp.folder, temp.folder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_EQ (SettingsPage::folderButtonText (c.stored), c.buttonText);

        // The music folder is created before the first check and deleted before the second, so
        // every case sees both states and the next case starts without it.
        ASSERT_TRUE (music.createDirectory());
        EXPECT_EQ (SettingsPage::getFolderChooserStart (c.stored, music), c.startWithMusic);
        ASSERT_TRUE (music.deleteRecursively());
        EXPECT_EQ (SettingsPage::getFolderChooserStart (c.stored, music), c.startWithoutMusic);
    }
}

// Uses the real chooser: a click on the folder button opens it, the dialog is answered directly,
// and the page's stored folder and button text are checked afterwards.
TEST_F (PreferencesWindowTest, FolderChooserStartsAtTheStoredFolderAndStoresOnlyAChoice)
{
    TempFolder folders;
    const auto first = folders.getChild ("first");
    const auto second = folders.getChild ("second");
    ASSERT_TRUE (first.createDirectory() && second.createDirectory());
    processor->setExportFolder (first.getFullPathName());

    open();
    auto& p = page();
    EXPECT_EQ (p.folderButton.getButtonText(), first.getFullPathName());

    // The dialog appears on the desktop asynchronously, so the lambda waits up to 3 s and then
    // searches again. It returns nullptr if the dialog never appeared.
    const auto openChooser = [&]() -> juce::FileChooserDialogBox*
    {
        click (p.folderButton);
        runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }, 3000);
        return findOnDesktop<juce::FileChooserDialogBox>();
    };

    // Chosen: the folder is stored and shown, and the chooser is released.
    auto* dialog = openChooser();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findInside<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // The chooser opens at the stored folder.
    EXPECT_EQ (browser->getRoot(), first);
    // The browser is moved to the second folder, and the dialog then ends with result 1. The page
    // is expected to take that as a choice of the second folder.
    browser->setRoot (second);
    dialog->exitModalState (1);

    // The page holds the chooser while it is open. Waiting until it is released shows the result
    // has been handled.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.fileChooser == nullptr; }, 3000));
    EXPECT_EQ (processor->getExportFolder(), second.getFullPathName());
    EXPECT_EQ (p.folderButton.getButtonText(), second.getFullPathName());
    EXPECT_EQ (settingsChanges, 1);

    // Cancelled: nothing changes.
    dialog = openChooser();
    ASSERT_NE (dialog, nullptr);
    // Result 0 cancels. The stored folder stays the second one, and the change count stays at the
    // 1 left by the first choice.
    dialog->exitModalState (0);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.fileChooser == nullptr; }, 3000));
    EXPECT_EQ (processor->getExportFolder(), second.getFullPathName());
    EXPECT_EQ (settingsChanges, 1);
    // No chooser dialog may stay on the desktop after a cancel.
    EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);
}

//==============================================================================
TEST_F (PreferencesWindowTest, EscapeAndTheCloseButtonOnlyAskTheOwnerToClose)
{
    // Plain Escape, whether the window or the text field has focus, and the close button each ask
    // once. Escape with Shift or Alt asks nothing.
    enum Target { theWindow, theTextField, theCloseButton };
    struct Case { Target target; juce::ModifierKeys modifiers; int calls; };
    const Case cases[] {
        { theWindow, {}, 1 },
        { theTextField, {}, 1 },
        { theCloseButton, {}, 1 },
        { theWindow, juce::ModifierKeys::shiftModifier, 0 },
        { theTextField, juce::ModifierKeys::altModifier, 0 },
    };

    auto& w = open();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.target);
        // Reset for each case, so each case's count stands alone.
        closeRequests = 0;

        if (c.target == theCloseButton)
        {
            ASSERT_NE (w.getCloseButton(), nullptr);
            click (*w.getCloseButton());
        }
        else
        {
            if (c.target == theTextField)
                focusHexField();
            else
                w.grabKeyboardFocus();

            // The key has no text character, only the Escape code and the case's modifiers.
            input->key (juce::KeyPress (juce::KeyPress::escapeKey, c.modifiers, 0));
            pumpMessages (50);
        }

        EXPECT_EQ (closeRequests, c.calls);
        // The owner closes the window; it never hides itself.
        EXPECT_TRUE (w.isVisible());
    }
}

//==============================================================================
TEST_F (PreferencesWindowTest, ColourSelectorAppliesEveryChangeOpaqueAndGoesWhenDismissed)
{
    // Opens the colour selector with a real click, changes the colour through the selector, then
    // dismisses the box and checks that both the call-out and its listener are released.
    open();
    auto& p = page();
    startFrom (startColour);

    click (p.swatchButton);
    // The page keeps the call-out while it is open; the swatch click must have created it.
    ASSERT_NE (p.colourCallOut, nullptr);
    auto* selector = dynamic_cast<juce::ColourSelector*> (&p.colourCallOut->getContent());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getCurrentColour(), startColour);

    // It lies on the page's own colour, on which its value boxes' text reads, not on the bubble's dark.
    const auto pagePixel = p.createComponentSnapshot ({ 0, 0, 4, 4 }, false).getPixelAt (2, 2);
    // Samples the selector near its bottom-left corner, 2 px in from each edge, and compares it
    // with a pixel near the page's top-left corner.
    const auto selectorPixel = selector->createComponentSnapshot (selector->getLocalBounds(), false)
                                   .getPixelAt (2, selector->getHeight() - 2);
    EXPECT_EQ (selectorPixel, pagePixel);

    // A half-transparent colour is given, but the processor receives 0xff336699: the alpha is
    // replaced by full opacity and the red, green and blue are kept.
    selector->setCurrentColour (juce::Colour (0x80336699));
    // The selector's change notification arrives through the message loop, so it is pumped before
    // the checks.
    pumpMessages (50);
    EXPECT_EQ (processor->getSettingsCopy().accent, 0xff336699u);
    EXPECT_EQ (p.hexEditor.getText(), "#336699");
    EXPECT_EQ (reportedColours, std::vector<juce::Colour> { juce::Colour (0xff336699) });

    p.colourCallOut->getBox().dismiss();
    // The call-out and its listener are released in response to the dismissal, which can take more
    // than one message, so the test waits for both.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.colourCallOut == nullptr && p.colourListener == nullptr; }, 3000));
    EXPECT_EQ (numModalComponents(), 0);
}

// The host may close the window while the colour selector or the folder chooser is open.
TEST_F (PreferencesWindowTest, LifetimesOfTheOpenSelectorAndChooser)
{
    // The page's own open functions are called directly, so each run starts with exactly one kind
    // of box open.
    const std::function<void (SettingsPage&)> openers[] {
        [] (SettingsPage& p) { p.openColourSelector(); },
        [] (SettingsPage& p) { p.chooseExportFolder(); },
    };

    for (const auto& openBox : openers)
    {
        // A new look-and-feel for each run, because the previous run destroyed its one. open()
        // uses the current instance.
        lookAndFeel = std::make_unique<TonquilLookAndFeel>();
        open();
        startFrom (startColour);
        openBox (page());
        pumpMessages (50);
        // Either box shows up as a modal component while it is open.
        EXPECT_GT (numModalComponents(), 0);

        // A change on its way to the page when the page goes: the selector delivers what is pending as it
        // is deleted.
        juce::Component::SafePointer<juce::Component> box;

        // Only the colour selector has a call-out. For the chooser run the pointer stays null, so
        // the check on it below holds trivially.
        if (page().colourCallOut != nullptr)
        {
            box = &page().colourCallOut->getBox();
            // The green is set but not pumped, so its notification is still queued when the window
            // goes. The checks below require that none of it reaches the owner or the settings.
            dynamic_cast<juce::ColourSelector&> (page().colourCallOut->getContent()).setCurrentColour (juce::Colour (0xff00ff00));
        }

        // Destroying the window while a box is open is the case under test. The look-and-feel goes
        // right after, and the pump then runs anything still queued.
        window.reset();
        lookAndFeel.reset(); // nothing left may still draw with it
        pumpMessages (100);

        EXPECT_EQ (numModalComponents(), 0);
        EXPECT_EQ (box, nullptr); // the selector's box lies in the window, and goes with it
        EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);
        EXPECT_TRUE (reportedColours.empty());
        EXPECT_EQ (processor->getSettingsCopy().accent, startColour.getARGB());
        EXPECT_EQ (settingsChanges, 0);
    }

    // The last run destroyed the look-and-feel, so a new one is made for the rest of the fixture's
    // life.
    lookAndFeel = std::make_unique<TonquilLookAndFeel>();
}

//==============================================================================
// The host saves the state on a thread of its own while the user edits the settings.
TEST_F (PreferencesWindowTest, ThreadsSaveTheStateWhileThePageEditsTheSettings)
{
    // A second thread reads the processor's state in a loop while the message thread changes every
    // setting 60 times. At the end the stored settings must equal the last edit, and a final save
    // must parse.
    TempFolder folders;
    open();
    auto& p = page();

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    // The loop runs until stop is set. Each pass makes a full state save and counts it.
    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            saves.fetch_add (1);
        }
    });

    juce::File lastFolder;

    for (int i = 0; i < 60; ++i)
    {
        // Alpha is forced to full opacity on each step. For i = 59 the value is 0xff000000 | 59 *
        // 0x030507, which the check below expects.
        p.setColour (juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) (i * 0x030507))));
        p.formatBox.setSelectedItemIndex (i % 3, juce::sendNotificationSync);
        p.bitDepthBox.setSelectedItemIndex (i % 2, juce::sendNotificationSync);
        // The rate index is shifted by one from the loop counter, so the last pass stores (59 + 1)
        // % 3 = 0. The check below writes this as 60 % 3.
        p.sampleRateBox.setSelectedItemIndex ((i + 1) % 3, juce::sendNotificationSync);
        lastFolder = folders.getChild ("exports " + juce::String (i));
        // Sets the folder as a chooser result would, without a dialog. The folders are not
        // created.
        p.applyChosenFolder (lastFolder);
        pumpMessages (1);
    }

    // Waits for at least five completed saves before stopping the thread, so the state is known to
    // have been read several times.
    while (saves.load() < 5)
        juce::Thread::sleep (1);

    stop.store (true);
    host.join();

    const auto settings = processor->getSettingsCopy();
    // Every setting must hold the value from the last pass, i = 59.
    EXPECT_EQ (settings.accent, 0xff000000u | (juce::uint32) (59 * 0x030507));
    EXPECT_EQ (settings.format, 59 % 3);
    EXPECT_EQ (settings.bitDepth, 59 % 2);
    EXPECT_EQ (settings.rate, 60 % 3);
    EXPECT_EQ (settings.exportFolder, lastFolder.getFullPathName());

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    EXPECT_TRUE (state.toString().isNotEmpty());
    // getStateInformation output must be the binary XML form that AudioProcessor::getXmlFromBinary
    // reads back. The last folder's path must appear in it.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains (lastFolder.getFullPathName()));
}

//==============================================================================
TEST (PipetteButton, GlyphIsOneShapeInTheContrastColourAndTakesNoFocus)
{
    // Drawn at 0.5 alpha over white: the bulb, the shaft and where they meet take one shade, without holes.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        // The Graphics object is scoped so all drawing into the image is finished before pixels
        // are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Half-alpha black over white gives about 0x80 grey where the glyph is painted once. A
        // spot painted twice would come out near 0x40, so an even shade across the overlap means
        // one single shape was filled.
        drawPipetteGlyph (g, { 0.0f, 0.0f, 100.0f, 100.0f }, juce::Colours::black.withAlpha (0.5f));
    }

    const auto shade = image.getPixelAt (76, 18); // the bulb's centre, on the shaft's end
    EXPECT_TRUE (coloursClose (shade, juce::Colour (0xff808080), 3)) << shade.toDisplayString (true);

    // Points across the shape must all match the centre shade, including the places where the bulb
    // and the shaft meet.
    for (const auto& point : { juce::Point<int> (88, 18), juce::Point<int> (72, 23), juce::Point<int> (47, 48), juce::Point<int> (22, 74) })
        EXPECT_TRUE (coloursClose (image.getPixelAt (point.x, point.y), shade, 3)) << point.toString();

    // Points away from the glyph must remain pure white.
    for (const auto& point : { juce::Point<int> (10, 10), juce::Point<int> (90, 90), juce::Point<int> (30, 40) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colours::white) << point.toString();

    TonquilLookAndFeel lookAndFeel;
    PipetteButton button ("Eyedropper");
    button.setLookAndFeel (&lookAndFeel);
    // The button must never take keyboard focus, so keys stay with the window.
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    // Dark ink on a light accent, white on a dark one; at 0.9 at rest, full under the mouse, 0.3 disabled.
    const struct { juce::uint32 accent; bool enabled, highlighted; juce::uint32 expected; } cases[] = {
        { 0xffebebeb, true,  false, 0xe62b2723 },
        { 0xffebebeb, true,  true,  0xff2b2723 },
        { 0xffebebeb, false, true,  0x4d2b2723 },
        { 0xff1a2b3c, true,  false, 0xe6ffffff },
        { 0xff1a2b3c, true,  true,  0xffffffff },
        { 0xff1a2b3c, false, false, 0x4dffffff },
    };

    // Alpha 0.9 is 0xe6 (0.9 * 255 = 229.5, rounded to 230) and 0.3 is 0x4d (76.5, rounded to 77).
    // The third case shows that disabled overrides highlighted.
    for (const auto& c : cases)
    {
        lookAndFeel.accentColour = juce::Colour (c.accent);
        // glyphColour reads the look-and-feel's current accent and the button's enabled state each
        // time it is called, so changing them before the call is enough.
        button.setEnabled (c.enabled);
        const auto colour = button.glyphColour (c.highlighted);
        EXPECT_TRUE (coloursClose (colour, juce::Colour (c.expected), 1))
            << colour.toDisplayString (true) << " on " << juce::Colour (c.accent).toDisplayString (false)
            << (c.enabled ? "" : " disabled") << (c.highlighted ? " highlighted" : "");
    }

    // The button is detached from the look-and-feel before either of them goes.
    button.setLookAndFeel (nullptr);
}

} // namespace qm::tonquil::test
