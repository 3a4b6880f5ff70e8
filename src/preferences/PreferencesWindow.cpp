/*
 * Builds the preferences window: a dialog that owns a one-tab TabbedComponent holding the settings
 * page. The page reads a copy of the processor's settings once, then sends each edit straight to
 * the processor and reports it through onColourChanged and onSettingsChanged. The swatch's
 * selector, the hex field, paste and reset all end in setColour, which refreshes the page's own
 * colours last. The selector's call-out and the folder chooser are members, so closing or
 * destroying the page takes them down. The window's destructor applies any typed hex text before
 * its content is cleared.
 */
#include "PreferencesWindow.h"

#include "ColourPipette.h"
#include "ExportOptions.h"
#include "processor/StoredPath.h"
#include "ui/EmbeddedFonts.h"

namespace qm::tonquil
{

namespace
{
    // Both cases: used to restrict what the field accepts (with '#') and to check parsed text.
    const char* const hexDigits = "0123456789ABCDEFabcdef";

    // On Linux the system's chooser runs zenity or kdialog, which changes the host's working folder and
    // environment; JUCE's own chooser stays inside the process.
   #if JUCE_LINUX || JUCE_BSD
    constexpr bool useNativeFolderChooser = false;
   #else
    constexpr bool useNativeFolderChooser = true;
   #endif
} // namespace

//==============================================================================
void SettingsPage::ColourListener::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The callback may be unset; the selector's changes are then ignored.
    if (onChange != nullptr)
        onChange();
}

//==============================================================================
SettingsPage::SettingsPage (TonquilProcessor& processorToEdit)
    : processor (processorToEdit)
{
    // A copy read once: the page keeps its own colour and writes back through the processor's
    // setters.
    const auto settings = processor.getSettingsCopy();
    colour = juce::Colour (settings.accent);

    for (auto* label : { &backgroundLabel, &exportFolderLabel, &formatLabel, &bitDepthLabel, &sampleRateLabel })
        label->setFont (getMonoFont (10.5f, true));

    swatchButton.setColour (juce::TextButton::buttonColourId, colour);
    swatchButton.setColour (juce::TextButton::buttonOnColourId, colour);
    swatchButton.setTooltip ("Choose the interface background colour.");
    swatchButton.onClick = [this] { openColourSelector(); };

    hexEditor.setFont (getMonoFont (12.0f, false));
    // Seven characters fit '#' plus six digits; a '#' typed in another position still gets through
    // here, and parseColourHex then rejects it.
    hexEditor.setInputRestrictions (7, "#" + juce::String (hexDigits));
    hexEditor.setText (formatColourHex (colour), false);
    hexEditor.onReturnKey = [this] { applyHexText(); };
    hexEditor.onFocusLost = [this] { applyHexText(); };
    // Escape goes on to the window, which closes as with its close button.
    hexEditor.setEscapeAndReturnKeysConsumed (false);

    pasteButton.setTooltip ("Paste a #RRGGBB colour from the clipboard and apply it.");
    pasteButton.onClick = [this] { pasteHexFromClipboard(); };

    pipetteButton.setTooltip (juce::CharPointer_UTF8 ("Eyedropper \xe2\x80\x94 click, then click anywhere on screen to pick that colour."));
    pipetteButton.onClick = [this]
    {
        // The page only asks; running the eyedropper is the owner's part.
        if (onPipette != nullptr)
            onPipette();
    };

    resetButton.setTooltip ("Reset the background to the default colour (#EBEBEB).");
    // A default-built UserSettings supplies the default accent, so the reset follows that default.
    resetButton.onClick = [this] { setColour (juce::Colour (UserSettings().accent)); };

    folderButton.setButtonText (folderButtonText (settings.exportFolder));
    folderButton.onClick = [this] { chooseExportFolder(); };

    const auto fillBox = [] (juce::ComboBox& box, const juce::StringArray& names, int storedIndex)
    {
        // Item ids start at 1 because ComboBox treats id 0 as no selection; the stored value is
        // the index, in the order of the ExportOptions lists.
        box.addItemList (names, 1);
        // An index outside the list selects nothing.
        box.setSelectedItemIndex (storedIndex, juce::dontSendNotification);
    };

    fillBox (formatBox, getFormatNames(), settings.format);
    fillBox (bitDepthBox, getBitDepthNames(), settings.bitDepth);
    fillBox (sampleRateBox, getSampleRateNames(), settings.rate);

    formatBox.onChange = [this] { storeChoice (formatBox, &TonquilProcessor::setExportFormat); };
    bitDepthBox.onChange = [this] { storeChoice (bitDepthBox, &TonquilProcessor::setExportBitDepth); };
    sampleRateBox.onChange = [this] { storeChoice (sampleRateBox, &TonquilProcessor::setExportRate); };

    // Only the text field takes the keys, and a click elsewhere leaves the focus where it is (JUCE would hand
    // it on to the text field, whose focus loss then applies its text).
    for (auto* control : std::initializer_list<juce::Component*> { &swatchButton, &pasteButton, &pipetteButton, &resetButton,
                                                                   &folderButton, &formatBox, &bitDepthBox, &sampleRateBox })
    {
        control->setWantsKeyboardFocus (false);
        control->setMouseClickGrabsKeyboardFocus (false);
    }

    for (auto* child : std::initializer_list<juce::Component*> { &backgroundLabel, &swatchButton, &hexEditor, &pasteButton,
                                                                 &pipetteButton, &resetButton, &exportFolderLabel, &folderButton,
                                                                 &formatLabel, &formatBox, &bitDepthLabel, &bitDepthBox,
                                                                 &sampleRateLabel, &sampleRateBox })
        addAndMakeVisible (child);
}

SettingsPage::~SettingsPage()
{
    // The chooser goes first so its dialog and callback end before the page's members. Then the
    // listener leaves the selector before both are freed.
    fileChooser.reset();
    closeColourSelector();
}

//==============================================================================
void SettingsPage::lookAndFeelChanged()
{
    // Text on the page is the contrast of the current accent, which the owner's look-and-feel
    // holds.
    const auto contrast = contrastColour (getAccentColour (*this));

    for (auto* label : { &backgroundLabel, &exportFolderLabel, &formatLabel, &bitDepthLabel, &sampleRateLabel })
        label->setColour (juce::Label::textColourId, contrast);

    hexEditor.setColour (juce::TextEditor::textColourId, contrast);
    hexEditor.setColour (juce::TextEditor::backgroundColourId, panelColour (*this));
    hexEditor.setColour (juce::TextEditor::outlineColourId, lineColour (*this));
    // The second argument also sets the colour for text typed from now on, not only the text
    // already there.
    hexEditor.applyColourToAllText (contrast, true);
}

void SettingsPage::paint (juce::Graphics& g)
{
    g.fillAll (getAccentColour (*this));

    const auto swatch = swatchButton.getBounds().toFloat();
    // A frame 2 pixels outside the swatch: with the layout in resized the swatch is (18, 33, 26,
    // 26), so the frame is (16, 31, 30, 30).
    const juce::Rectangle<float> frame { swatch.getX() - 2.0f, swatch.getY() - 2.0f,
                                         juce::jmax (0.0f, swatch.getWidth() + 4.0f), juce::jmax (0.0f, swatch.getHeight() + 4.0f) };
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (frame, 5.0f, 1.6f);
}

void SettingsPage::resized()
{
    // Rectangle's removeFrom... never takes more than is left.
    auto area = getLocalBounds().reduced (18, 16);

    backgroundLabel.setBounds (area.removeFromTop (16));

    auto row = area.removeFromTop (28);
    const auto place = [&row] (juce::Component& c, int width, int offTopAndBottom, bool gapAfter)
    {
        c.setBounds (row.removeFromLeft (width).reduced (0, offTopAndBottom));

        if (gapAfter)
            row.removeFromLeft (8);
    };

    // The row takes 26 + 92 + 64 + 28 + 64 widths plus four 8-pixel gaps, 306 in all, well inside
    // the 504 left after the margins.
    place (swatchButton, 26, 1, true);
    place (hexEditor, 92, 2, true);
    place (pasteButton, 64, 2, true);
    place (pipetteButton, 28, 1, true);
    place (resetButton, 64, 2, false);

    area.removeFromTop (14);

    const std::pair<juce::Component*, juce::Component*> rows[] { { &exportFolderLabel, &folderButton },
                                                                 { &formatLabel, &formatBox },
                                                                 { &bitDepthLabel, &bitDepthBox },
                                                                 { &sampleRateLabel, &sampleRateBox } };

    for (const auto& [label, control] : rows)
    {
        // Ten pixels between pairs, none above the first.
        if (label != &exportFolderLabel)
            area.removeFromTop (10);

        label->setBounds (area.removeFromTop (16));
        control->setBounds (area.removeFromTop (26));
    }
}

//==============================================================================
void SettingsPage::setColour (juce::Colour newColour)
{
    // Either callback below may end up deleting the page. self then becomes null, and the steps
    // that touch members are skipped.
    const SafePointer<SettingsPage> self (this);

    colour = newColour;
    processor.setAccentColour (newColour.getARGB());

    swatchButton.setColour (juce::TextButton::buttonColourId, newColour);
    swatchButton.setColour (juce::TextButton::buttonOnColourId, newColour);
    // Sent without notification, so setting the text does not trigger the field's own handlers.
    hexEditor.setText (formatColourHex (newColour), false);

    // The owner recolours its look-and-feel here, which the page then reads.
    if (onColourChanged != nullptr)
        onColourChanged (newColour);

    if (self != nullptr && onSettingsChanged != nullptr)
        onSettingsChanged();

    if (self == nullptr)
        return;

    // Runs lookAndFeelChanged on the page and its children, which read the accent that
    // onColourChanged has just updated.
    sendLookAndFeelChange();
    repaint();
}

void SettingsPage::applyHexText()
{
    // For example, "  #1a2B3c " is trimmed, loses its '#' and parses as opaque 0xff1a2b3c;
    // "#12345" fails and the field gets the current colour's text back.
    const auto parsed = parseColourHex (hexEditor.getText());

    // The field loses the focus whenever the window does: the colour it already shows is not applied (and the
    // settings file not written) again.
    if (parsed.has_value() && *parsed != colour)
        setColour (*parsed);
    else
        hexEditor.setText (formatColourHex (colour), false);
}

void SettingsPage::pasteHexFromClipboard()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();

    // A clipboard may hold anything, megabytes included; no colour is that long.
    if ((int) text.getNumBytesAsUTF8() > maxPastedBytes)
        return;

    // Text that is not a colour leaves the colour and the field as they are.
    if (const auto parsed = parseColourHex (text))
        setColour (*parsed);
}

void SettingsPage::openColourSelector()
{
    // One selector at a time: the old one's listener is removed before a new box opens.
    closeColourSelector();

    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                            | juce::ColourSelector::showSliders
                                                            | juce::ColourSelector::showColourspace);
    selector->setCurrentColour (colour, juce::dontSendNotification);
    selector->setSize (300, 280);

    // The reference stays valid after the move, since the call-out owns that same selector;
    // closeColourSelector removes the listener before the call-out goes.
    auto& shown = *selector;
    colourListener = std::make_unique<ColourListener>();
    // The alpha is forced to full, so the stored accent stays opaque whatever the selector
    // reports.
    colourListener->onChange = [this, &shown] { setColour (shown.getCurrentColour().withAlpha ((juce::uint8) 0xff)); };
    shown.addChangeListener (colourListener.get());

    // Inside the window that holds the page, as a child: a box of its own on the desktop shows on black where
    // no compositor runs.
    colourCallOut = std::make_unique<OwnedCallOut> (std::move (selector), swatchButton, *getTopLevelComponent(), &getLookAndFeel());
    colourCallOut->onClosed = [this] { closeColourSelector(); };
}

void SettingsPage::closeColourSelector()
{
    // The listener is removed only when both still exist and the box's content really is a
    // ColourSelector.
    if (colourCallOut != nullptr && colourListener != nullptr)
        if (auto* selector = dynamic_cast<juce::ColourSelector*> (&colourCallOut->getContent()))
            selector->removeChangeListener (colourListener.get());

    colourCallOut.reset();
    colourListener.reset();
}

void SettingsPage::chooseExportFolder()
{
    // The older chooser, if any, goes first, and its dialog with it.
    fileChooser.reset();
    // Starts where getFolderChooserStart finds a folder, by default the user's music folder.
    fileChooser = std::make_unique<juce::FileChooser> ("Export folder", getFolderChooserStart (processor.getExportFolder()),
                                                       juce::String(), useNativeFolderChooser);

    // Deleting the chooser silences this callback; the pointer guards the page all the same.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [self = SafePointer<SettingsPage> (this)] (const juce::FileChooser& chooser)
    {
        // The page may be gone by the time JUCE calls back.
        if (self == nullptr)
            return;

        const auto chosen = chooser.getResult();
        // applyChosenFolder may call onSettingsChanged, which can delete the page; hence the
        // second check below.
        self->applyChosenFolder (chosen);

        // JUCE is done with the chooser once it calls here.
        if (self != nullptr)
            self->fileChooser.reset();
    });
}

void SettingsPage::applyChosenFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    // A cancelled chooser gives an empty File, whose path is empty.
    if (path.isEmpty())
        return;

    processor.setExportFolder (path);
    folderButton.setButtonText (path);

    if (onSettingsChanged != nullptr)
        onSettingsChanged();
}

void SettingsPage::storeChoice (const juce::ComboBox& box, void (TonquilProcessor::*store) (int))
{
    // -1 when nothing is selected, as after a stored index outside the list at construction.
    const auto index = box.getSelectedItemIndex();

    if (index < 0)
        return;

    (processor.*store) (index);

    if (onSettingsChanged != nullptr)
        onSettingsChanged();
}

//==============================================================================
juce::String SettingsPage::formatColourHex (juce::Colour c)
{
    // The magnifier labels a pixel the same way.
    return WinMagnifierOverlay::formatColourText (c);
}

std::optional<juce::Colour> SettingsPage::parseColourHex (const juce::String& text)
{
    auto digits = text.trim();

    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // The length is checked after the '#' is removed, so "#ABCDEF" passes and "#ABCDEF0" does not.
    if (digits.length() != 6 || ! digits.containsOnly (hexDigits))
        return std::nullopt;

    // For example, "1a2B3c" gives 0x1A2B3C, and OR-ing in 0xff000000 makes it 0xff1a2b3c.
    return juce::Colour ((juce::uint32) 0xff000000u | (juce::uint32) digits.getHexValue32());
}

juce::String SettingsPage::folderButtonText (const juce::String& storedFolder)
{
    const auto fullPath = storedPathAsFullPath (storedFolder);
    // An empty path means no usable folder.
    return fullPath.isEmpty() ? juce::String ("CHOOSE...") : fullPath;
}

juce::File SettingsPage::getFolderChooserStart (const juce::String& storedFolder, const juce::File& musicFolder)
{
    const auto fullPath = storedPathAsFullPath (storedFolder);

    if (fullPath.isNotEmpty())
    {
        // Climbs until a folder exists: if /a/b/c has gone but /a exists, /a is returned.
        for (juce::File folder (fullPath);; folder = folder.getParentDirectory())
        {
            if (folder.isDirectory())
                return folder;

            // A root is its own parent, which ends the climb when nothing on the path exists.
            if (folder.getParentDirectory() == folder)
                break;
        }
    }

    if (musicFolder.isDirectory())
        return musicFolder;

    // An empty File tells the chooser to pick its own start.
    return {};
}

//==============================================================================
PreferencesTabs::PreferencesTabs (TonquilProcessor& processor)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), settingsPage (processor)
{
    // Read once: the tab's colours keep the accent the window opened with.
    const juce::Colour accent (processor.getSettingsCopy().accent);

    // The same depth sizes the window's content, so the page gets exactly pageHeight.
    setTabBarDepth (PrefsWindow::tabBarDepth);
    setOutline (0);
    setColour (juce::TabbedComponent::backgroundColourId, accent);
    // The last argument keeps the tabs from deleting the page, which is a member.
    addTab ("SETTINGS", accent, &settingsPage, false);
    setCurrentTabIndex (0);
}

PreferencesTabs::~PreferencesTabs()
{
    // The page is a member: it leaves the tabs before it goes.
    clearTabs();
}

//==============================================================================
PrefsWindow::PrefsWindow (TonquilProcessor& processor, TonquilLookAndFeel& windowLookAndFeel)
    : juce::DialogWindow ("Preferences", windowLookAndFeel.accentColour, false, false, 1.0f)
{
    // Sized 540 x 330, the tab bar plus the page.
    auto tabs = std::make_unique<PreferencesTabs> (processor);
    tabs->setLookAndFeel (&windowLookAndFeel);
    tabs->setSize (contentWidth, tabBarDepth + pageHeight);

    setLookAndFeel (&windowLookAndFeel);
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    setAlwaysOnTop (true);
    // The window takes ownership; true sizes the window to fit the content.
    setContentOwned (tabs.release(), true);
    // On the desktop but not yet visible; showing it is the owner's part.
    addToDesktop();
}

PrefsWindow::~PrefsWindow()
{
    // Closing takes the keyboard focus from the text field, which applies a colour typed there: done here,
    // while the window is whole, rather than at whichever step of the teardown the focus happens to move.
    getSettingsPage().applyHexText();

    // The content goes while the window still has its look-and-feel.
    clearContentComponent();
    // The look-and-feel is cleared only after the content that uses it has gone.
    setLookAndFeel (nullptr);
}

PreferencesTabs& PrefsWindow::getTabs()
{
    // Valid only while the constructor's content is set, which is why the destructor calls this
    // before clearContentComponent.
    return *static_cast<PreferencesTabs*> (getContentComponent());
}

SettingsPage& PrefsWindow::getSettingsPage()
{
    return getTabs().settingsPage;
}

void PrefsWindow::closeButtonPressed()
{
    // Nothing closes when onClose is unset.
    if (onClose != nullptr)
        onClose();
}

bool PrefsWindow::escapeKeyPressed()
{
    closeButtonPressed();
    // Returning true marks the key as handled.
    return true;
}

} // namespace qm::tonquil
