#pragma once

#include "PipetteButton.h"
#include "processor/TonquilProcessor.h"
#include "ui/OwnedCallOut.h"
#include "ui/TonquilLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <optional>

namespace qm::tonquil
{

/** The page that edits the user settings: the accent colour (swatch and selector, hexadecimal text, paste,
    eyedropper, reset), the export folder and the export format, bit depth and rate. Every change goes to the
    processor at once, through its locked setters (a host thread may be saving the state meanwhile), and is
    reported through the callbacks; saving the settings file is the owner's part. Message thread only. */
class SettingsPage : public juce::Component
{
public:
    explicit SettingsPage (TonquilProcessor&);
    ~SettingsPage() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    using juce::Component::setColour;

    /** The one way a colour reaches the settings: the swatch, the text, the callbacks, then the page's colours. */
    void setColour (juce::Colour newColour);

    /** Return and focus loss in the text field: a valid text of another colour applies that colour; anything
        else is replaced by the current colour's text. */
    void applyHexText();

    /** The clipboard's text as a colour; a text that is not one (or is longer than any colour could be) changes
        nothing, the text field included. */
    void pasteHexFromClipboard();

    /** The colour selector in a call-out box at the swatch; every change in it applies at once. */
    void openColourSelector();

    /** Removes the listener from the open selector, then closes its box. */
    void closeColourSelector();

    /** The folder chooser, started at getFolderChooserStart of the stored folder. */
    void chooseExportFolder();

    /** The chooser's result: a folder becomes the export folder; an empty result (cancelled) changes nothing. */
    void applyChosenFolder (const juce::File& folder);

    /** "#RRGGBB" in upper case; alpha is not shown. */
    static juce::String formatColourHex (juce::Colour);

    /** Six hexadecimal digits of either case after an optional "#", surrounding white space ignored, as an
        opaque colour; nothing for any other text. */
    static std::optional<juce::Colour> parseColourHex (const juce::String& text);

    /** The folder button's text: the stored folder as the state code reads it, or "CHOOSE..." when it is no
        usable folder. */
    static juce::String folderButtonText (const juce::String& storedFolder);

    /** Where the chooser starts: the stored folder or, when it is gone, its nearest existing parent; without a
        usable stored folder, `musicFolder` if it exists; else no start location. */
    static juce::File getFolderChooserStart (const juce::String& storedFolder,
                                             const juce::File& musicFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    /** A clipboard text longer than this is refused before it is looked at. */
    static constexpr int maxPastedBytes = 1024;

    /** Hears the open colour selector. */
    struct ColourListener : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        std::function<void()> onChange;
    };

    //==============================================================================
    std::function<void (juce::Colour)> onColourChanged;
    std::function<void()> onSettingsChanged;
    std::function<void()> onPipette;

    TonquilProcessor& processor;
    juce::Label backgroundLabel { {}, "BACKGROUND COLOUR" };
    juce::TextButton swatchButton;
    juce::TextEditor hexEditor;
    juce::TextButton pasteButton { "PASTE" };
    PipetteButton pipetteButton { "Eyedropper" };
    juce::TextButton resetButton { "RESET" };
    juce::Label exportFolderLabel { {}, "EXPORT FOLDER" };
    juce::TextButton folderButton;
    juce::Label formatLabel { {}, "FORMAT" };
    juce::ComboBox formatBox;
    juce::Label bitDepthLabel { {}, "BIT DEPTH" };
    juce::ComboBox bitDepthBox;
    juce::Label sampleRateLabel { {}, "SAMPLE RATE" };
    juce::ComboBox sampleRateBox;
    juce::Colour colour;
    std::unique_ptr<ColourListener> colourListener;

    // The open selector's box, with the selector in it: owned here so that both go with the page, before the
    // listener.
    std::unique_ptr<OwnedCallOut> colourCallOut;

    // The open folder chooser; deleting it takes its dialog along and silences its callback.
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    /** A box's choice, stored through the processor. */
    void storeChoice (const juce::ComboBox& box, void (TonquilProcessor::*store) (int));

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};

//==============================================================================
/** The window's content: one tab, "SETTINGS", holding the page. The tab colours are the accent at opening. */
class PreferencesTabs : public juce::TabbedComponent
{
public:
    explicit PreferencesTabs (TonquilProcessor&);
    ~PreferencesTabs() override;

    SettingsPage settingsPage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesTabs)
};

//==============================================================================
/** The preferences window: always on top, the look-and-feel's title bar with only a close button, not
    resizable, its content the tabs at 540 x 330. The close button and Escape (in the window or its text field)
    only call onClose: the owner deletes the window, later, outside the call. */
class PrefsWindow : public juce::DialogWindow
{
public:
    /** Built on the desktop, filled with the accent of `windowLookAndFeel` (which must outlive the window), and not
        yet visible: the owner places it, shows it and brings it to the front with the keyboard focus. */
    PrefsWindow (TonquilProcessor& processor, TonquilLookAndFeel& windowLookAndFeel);
    ~PrefsWindow() override;

    PreferencesTabs& getTabs();
    SettingsPage& getSettingsPage();

    void closeButtonPressed() override;

    std::function<void()> onClose;

    static constexpr int contentWidth = 540;
    static constexpr int tabBarDepth = 30;
    static constexpr int pageHeight = 300;

protected:
    /** JUCE's dialog would only hide itself, leaving the owner a hidden window: Escape does what the close
        button does. */
    bool escapeKeyPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefsWindow)
};

} // namespace qm::tonquil
