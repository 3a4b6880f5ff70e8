#pragma once

#include "Canvas.h"
#include "editor/panels/MasterFxPanel.h"
#include "editor/panels/MultibandVisualizer.h"
#include "editor/panels/SlotPanel.h"
#include "editor/panels/WaveformView.h"
#include "preferences/ColourPipette.h"
#include "preferences/PreferencesWindow.h"
#include "presets/PresetManager.h"
#include "processor/TonquilProcessor.h"
#include "render/OfflineRenderer.h"
#include "ui/IconButtons.h"
#include "ui/IntensityDragger.h"
#include "ui/LockableRndButton.h"
#include "ui/OwnedCallOut.h"
#include "ui/PillLabel.h"
#include "ui/RndSegmentGroup.h"
#include "ui/TonquilLookAndFeel.h"

#include <array>
#include <atomic>

namespace qm::tonquil
{

/** One row of the sample-type menu: its text and the category it selects (item ID = category + 1). */
struct SampleTypeRow
{
    const char* text;
    int category;
};

/** The menu's ten rows; the tonal categories 808, Instrument and Instrument Bass have none. */
extern const SampleTypeRow sampleTypeRows[10];

/** The maker's web site, behind the product title. */
extern const char* const makerWebAddress;

/** The plug-in's window: a fixed 1400 x 1036 canvas scaled as a whole to the window size. */
class TonquilEditor : public juce::AudioProcessorEditor,
                      public juce::Timer,
                      public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit TonquilEditor (TonquilProcessor&);
    ~TonquilEditor() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    /** Offers no control on the canvas the keyboard, neither after a click on a control that takes no
        focus nor through Tab: the window's arrow keys and note letters stay the window's. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void timerCallback() override;

    /** Any parameter, from any thread: notes the time and asks the timer for a render and auto-play. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Renders three seconds of the current sound offline at the host's rate, normalises them to about
        -3 dBFS, shows them and hands them to the processor, whose live output takes the same gain. */
    void renderPreview();

    /** Places every canvas child at its fixed place. */
    void layoutCanvas();

    //============================================================================== actions
    /** Runs a randomise action, then schedules the playback of its result four ticks later. */
    void afterRandomise (const std::function<void()>& action);
    void onRandomiseAll();
    void onRoundRobin();
    void onInit();
    void onSampleTypeChosen();
    void openMakerWebSite();
    void onWaveformClicked();
    void onExportClicked();

    /** Renders the sound afresh and writes the part the waveform shows into the export folder (a new
        "TONQUIL EXPORTS" on the Desktop when none is set); a failure is shown in a message. */
    void exportSample();

    /** A new accent colour for the whole window. It does not save the settings file. */
    void applyAccentColour (juce::uint32 argb);

    //============================================================================== preferences
    /** Opens the preferences window over the editor, or brings the open one to the front. */
    void openPreferences();

    /** Deletes the preferences window `window`, if the editor still holds that one (posted: a newer window
        opened meanwhile stays). */
    void closePreferences (const PrefsWindow* window);

    void onPrefsColourChanged (juce::Colour colour);

    /** Saves the settings file and shows the export choices in the waveform's header. */
    void onPrefsSettingsChanged();

    /** Closes the window, then starts the pipette, both after the click has been handled. */
    void onPrefsPipette();

    /** Starts the colour pipette unless one already runs. */
    void startColourPipette();

    /** The pipette's result: 0 (cancelled) changes nothing; a colour is applied and saved, posted. */
    void onPipetteColourPicked (juce::uint32 argb);
    void applyPickedColour (juce::Colour colour);

    //============================================================================== the preset row
    /** The flat list of stored presets behind the chevrons, category + "/" + name as listed; the current
        preset keeps its place by its key, or has none when it is gone. */
    void rebuildPresetList();
    void updateSaveOverEnabled();
    void showSavePresetDialog();
    void onPresetSaved (const juce::String& category, const juce::String& name);
    void showPresetBrowser();
    void onPresetChosen (const PresetManager::Preset& preset, const PresetRef& listedAs);

    /** Hands a preset's state to the processor; false, with a message and nothing changed, when the state
        is not one the plug-in wrote. */
    bool applyPreset (const PresetManager::Preset& preset);
    void stepPreset (int target);
    void confirmOverwrite();
    void overwriteCurrentPreset (const juce::String& key);
    void onRrExportToggled (bool on);

    /** The category's name in capitals ("Cymbal / Ride" gives CYMBAL / RIDE). */
    juce::String currentCategoryName() const;

    /** The export format, bit depth and rate, as the waveform's header shows them: WAV · 24-BIT · 44.1 KHZ. */
    juce::String exportFormatText() const;

    //============================================================================== members
    TonquilProcessor& processorRef;
    TonquilLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { nullptr, 600 };
    Canvas canvas;

    LockableRndButton samplesButton { "SAMPLES" }, knobsButton { "KNOBS" }, bandsButton { "BANDS" },
                      tuningButton { "TUNING" }, masterButton { "MASTER" }, roundRobinButton { "RR" };
    juce::TextButton allButton { "ALL" };
    RndSegmentGroup rndSegmentGroup;
    juce::Label randomizeLabel;
    juce::TextButton initButton { "INIT" };
    IntensityDragger intensityDragger;
    CogwheelButton optionsButton { "Options" };
    juce::TextButton webLinkButton;
    bool rrExportEnabled = false;
    bool exporting = false;
    PresetManager presetManager;

    // The open save dialog and preset browser: owned here, so that they go with the window.
    std::unique_ptr<OwnedCallOut> saveDialogCallOut, browserCallOut;

    // The preferences window while it is open, and the colour pipette while it runs: both go with the editor.
    std::unique_ptr<PrefsWindow> prefsWindow;
    std::unique_ptr<WinColorPickTimer> colourPickTimer;

    PillLabel presetLabel;
    ChevronButton prevPresetButton { -1 }, nextPresetButton { +1 };
    DisketteButton savePresetButton { "Save" };
    SaveOverButton saveOverButton { "Save over" };
    juce::StringArray presetKeys;
    int currentPresetIndex = -1;

    juce::Label instrumentLabel, presetBrowserLabel;
    juce::ComboBox sampleTypeBox;
    MultibandVisualizer multibandVisualizer;
    juce::OwnedArray<SlotPanel> slotPanels;
    MasterFxPanel masterFxPanel;
    WaveformView waveformView;

    juce::int32 playCooldownTicks = 0;
    juce::int32 pendingPlayTicks = 0;
    std::atomic<juce::uint64> lastChangeTime { 0 };
    juce::int32 lastSlotsVersion = 0;
    juce::int32 lastGlobalTag = -2;
    std::atomic<bool> renderPending { false }, autoPlayPending { false };
    OfflineRenderer offlineRenderer;
    juce::AudioBuffer<float> renderedBuffer;

    // How many previews have been rendered: the tests and the benchmark watch it.
    int previewRenders = 0;

    // The millisecond counter that the cycle times its changes with; a test may put its own clock here
    // before the window sees any change. Read on any thread that changes a parameter.
    juce::uint32 (*millisecondClock)() = juce::Time::getMillisecondCounter;

private:
    /** After a program change: render it, and play it on the fourth tick rather than by auto-play. */
    void schedulePlaybackOfChange();

    void showExportFailure (const juce::File& folder);

    juce::String currentStateText() const;
    void storeNewPreset (const PresetManager::Preset& preset);

    /** The question before a file is replaced; `replace` runs on "Overwrite" while the window exists. */
    void askBeforeReplacing (const juce::String& storedName, std::function<void()> replace);


    /** Brings the sample-type menu in step with the category when the category has moved. */
    void syncSampleTypeMenu();

    /** The tonal categories take over the pitch: the tuning controls go off while one is active. */
    void syncPitchControls();

    // The category the menu was last brought in step with. A selection that the user has just made is
    // still on its way to "global_tag" (the menu reports it asynchronously), so the menu is only
    // corrected when the category itself moves, never over a selection in flight.
    int menuCategory = -1;

    // The canvas's uniform scale in the window.
    float canvasScale = 1.0f;

    // A scheduled playback that waits for the loads and the render its change brings.
    bool playbackWaiting = false;
    juce::uint32 playbackScheduledTime = 0;

    using SlotLoadCounts = std::array<juce::uint32, 4>;

    // The processor's count of loads started per slot, as the last tick saw it, and as it stood before the
    // change whose playback is scheduled: that playback waits only for the slots whose count has moved.
    SlotLoadCounts slotLoadsAtLastTick {}, slotLoadsBeforePlayback {};

    SlotLoadCounts currentSlotLoads() const;

    /** Notes where the loads stood before a change whose playback is now scheduled (before its action ran:
        the count of the last tick). */
    void markLoadsOfScheduledChange();

    /** Whether a slot that the scheduled change started loading is still loading. */
    bool loadsOfScheduledChangeUnderWay() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonquilEditor)
};

} // namespace qm::tonquil
