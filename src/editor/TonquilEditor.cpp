/*
 * Builds the plug-in window: one canvas of fixed size holding the randomise row, preset row,
 * sample-type menu, slot panels, master FX and waveform, scaled as a whole to the window in
 * resized. The constructor wires each control to an editor action, listens to every parameter that
 * has an ID, lays the canvas out once and starts the timer. The destructor undoes this, closing
 * the pipette, preferences, call-outs and menu before the look-and-feel is detached. Keys stay
 * with the editor: canvas buttons and menus give up focus and a custom traverser skips them, so
 * arrows step the sample type and letters play notes.
 */
#include "TonquilEditor.h"

#include "EditorLayout.h"

#include <algorithm>

namespace qm::tonquil
{

// Listed in menu order, not category order: KICK is category 1 yet shows first, and SNARE,
// category 0, gets item ID 1, since a ComboBox item ID of 0 is not allowed.
const SampleTypeRow sampleTypeRows[10] {
    { "KICK", 1 },    { "SNARE", 0 },  { "CLAP", 3 },   { "PERC", 6 }, { "TOM", 2 },
    { "HIHAT", 4 },   { "SHAKER", 10 }, { "CYMBAL", 5 }, { "FX", 7 },   { "CUSTOM", 8 },
};

// Only its domain reaches the link button's tooltip.
const char* const makerWebAddress = "https://quillmoor.com";

namespace
{
    // Appended to each randomise action's tooltip; the leading spaces part it from the tip.
    const juce::String lockHint { "  (right-click to lock - locked subsystems are skipped by RND ALL)" };

    void setUpTitleLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (getTitleFont (30.0f));
        // Clicks pass through the title to whatever lies beneath it.
        label.setInterceptsMouseClicks (false, false);
    }

    // Only parameters with an ID are visited; others are skipped. Adding and removing listeners
    // both go through here, so the two sets match.
    template <typename Function>
    void forEachParameterId (juce::AudioProcessor& processor, Function&& function)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                function (withId->paramID);
    }

    juce::File getPresetsFolder()
    {
        const auto folder = getUserDataFolder();
        // With no user data folder the empty File is passed on as is, rather than a child path
        // built from it.
        return folder == juce::File() ? juce::File() : folder.getChildFile ("Presets");
    }

    // Walks the whole subtree, so buttons and menus inside slot panels lose focus too; sliders and
    // text editors keep theirs. It runs once, so controls made later keep their own setting.
    void releaseKeyboardFocusOfControls (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr)
                child->setWantsKeyboardFocus (false);

            releaseKeyboardFocusOfControls (*child);
        }
    }

    /** JUCE's keyboard traverser, without the canvas's controls. A press on a control that takes no focus
        asks the traverser of its focus container for a default component, and JUCE's would hand a knob's
        editable value box the keyboard; the value box is rebuilt, wanting focus again, whenever the
        look-and-feel changes (a new accent colour). Text fields (a dialog's, should one lie on the
        canvas) keep JUCE's behaviour: typing needs the keys. */
    class TraverserSkippingCanvas : public juce::KeyboardFocusTraverser
    {
    public:
        explicit TraverserSkippingCanvas (const juce::Component& canvasToSkip) : canvas (canvasToSkip) {}

        // Each override takes JUCE's answer and drops it when it is a canvas control, returning
        // null rather than moving on to the component after it.
        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            return unlessCanvasControl (KeyboardFocusTraverser::getDefaultComponent (parent));
        }

        juce::Component* getNextComponent (juce::Component* current) override
        {
            return unlessCanvasControl (KeyboardFocusTraverser::getNextComponent (current));
        }

        juce::Component* getPreviousComponent (juce::Component* current) override
        {
            return unlessCanvasControl (KeyboardFocusTraverser::getPreviousComponent (current));
        }

        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
        {
            auto all = KeyboardFocusTraverser::getAllComponents (parent);
            // The erase-remove idiom keeps the surviving components in JUCE's order.
            all.erase (std::remove_if (all.begin(), all.end(), [this] (auto* c) { return unlessCanvasControl (c) == nullptr; }), all.end());
            return all;
        }

    private:
        juce::Component* unlessCanvasControl (juce::Component* component) const
        {
            // isParentOf looks at every level, so controls nested inside panels count; the canvas
            // itself and null pass through unchanged.
            const bool canvasControl = component != nullptr && canvas.isParentOf (component)
                                    && dynamic_cast<juce::TextEditor*> (component) == nullptr;
            return canvasControl ? nullptr : component;
        }

        // A reference into the editor: the traverser must not outlive the editor that made it.
        const juce::Component& canvas;
    };
} // namespace

TonquilEditor::TonquilEditor (TonquilProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      presetManager (getPresetsFolder()),
      multibandVisualizer (p),
      masterFxPanel (p.parameters)
{
    // The look-and-feel is set before any child is added, and the accent from the saved settings
    // goes in before the colour scheme is built from it.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (canvas);

    lookAndFeel.accentColour = juce::Colour (processorRef.settings.accent);
    lookAndFeel.applyColourScheme();

    // The sample-type menu.
    for (const auto& row : sampleTypeRows)
        sampleTypeBox.addItem (row.text, row.category + 1);

    sampleTypeBox.setTooltip ("Sample type filter - only matching files are pulled from each slot's folder.");
    sampleTypeBox.getProperties().set ("mono23", true);
    canvas.addAndMakeVisible (sampleTypeBox);
    sampleTypeBox.onChange = [this] { onSampleTypeChosen(); };
    menuCategory = processorRef.getCategory();
    // dontSendNotification keeps onSampleTypeChosen from running during construction; category 4
    // selects ID 5, the HIHAT row. menuCategory records the category the menu now shows.
    sampleTypeBox.setSelectedId (menuCategory + 1, juce::dontSendNotification);

    setUpTitleLabel (instrumentLabel, "INSTRUMENT");
    setUpTitleLabel (presetBrowserLabel, "PRESET BROWSER");
    canvas.addAndMakeVisible (instrumentLabel);
    canvas.addAndMakeVisible (presetBrowserLabel);

    // The randomise row.
    auto& randomizer = processorRef.randomizer;
    // The lambdas hold the randomizer by reference; BANDS also repaints the visualizer, which
    // shows the bands.
    const struct { juce::Button& button; const char* tip; std::function<void()> action; } rowActions[] {
        { samplesButton, "Randomize every slot's sample from its folder.", [&randomizer] { randomizer.randomizeSamples(); } },
        { knobsButton, "Randomize every knob, scaled by INTENSITY.", [&randomizer] { randomizer.randomizeKnobs(); } },
        { bandsButton, "Re-shuffle LOW/MID/HIGH; crossover scaled by INTENSITY.", [this, &randomizer] { randomizer.randomizeBands(); multibandVisualizer.repaint(); } },
        { tuningButton, "Randomize every slot's TUNING, scaled by INTENSITY.", [&randomizer] { randomizer.randomizeTuning(); } },
        { masterButton, "Randomize the master FX knobs.", [&randomizer] { randomizer.randomizeMaster(); } },
        { allButton, "Randomize everything in the plugin.", [this] { onRandomiseAll(); } },
    };

    for (const auto& row : rowActions)
    {
        row.button.setTooltip (juce::String (row.tip) + lockHint);
        // The action is copied into the click handler because rowActions is a local array that
        // ends with the constructor.
        row.button.onClick = [this, action = row.action] { afterRandomise (action); };
    }

    // ALL and INIT are drawn with a transparent background and the same text colour.
    allButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    allButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff5a1f28));

    // Only these five take a lock; RR is a lockable button too but gets no lock parameter, and ALL
    // and INIT are plain buttons.
    samplesButton.attachLockParameter (processorRef.parameters, "rnd_lock_samples");
    knobsButton.attachLockParameter (processorRef.parameters, "rnd_lock_knobs");
    bandsButton.attachLockParameter (processorRef.parameters, "rnd_lock_bands");
    tuningButton.attachLockParameter (processorRef.parameters, "rnd_lock_tuning");
    masterButton.attachLockParameter (processorRef.parameters, "rnd_lock_master");

    roundRobinButton.setTooltip ("ROUND ROBIN - small variations to make similar samples.");
    roundRobinButton.onClick = [this] { onRoundRobin(); };

    for (auto* button : std::initializer_list<juce::Button*> { &samplesButton, &tuningButton, &knobsButton, &bandsButton,
                                                               &masterButton, &roundRobinButton, &allButton, &initButton })
        button->getProperties().set ("mono", true);

    // The group adds these buttons as its own children, so they are not added to the canvas
    // directly; INIT comes first and ALL last.
    rndSegmentGroup.setItems (initButton, { &samplesButton, &tuningButton, &knobsButton, &bandsButton, &masterButton, &roundRobinButton },
                              allButton);
    canvas.addAndMakeVisible (rndSegmentGroup);

    setUpTitleLabel (randomizeLabel, "RANDOMIZE");
    canvas.addAndMakeVisible (randomizeLabel);

    initButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    initButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff5a1f28));
    initButton.setTooltip ("INIT - reset every slot knob and master FX knob to its default.");
    initButton.onClick = [this] { onInit(); };

    intensityDragger.setTooltip ("Randomization magnitude for RND KNOBS / BANDS / TUNING / MASTER. Drag up/down (Shift = fine).");
    intensityDragger.attach (processorRef.parameters, "rnd_intensity");
    canvas.addAndMakeVisible (intensityDragger);

    optionsButton.setTooltip ("Options - accent colour, eyedropper, export folder / format / quality.");
    optionsButton.onClick = [this] { openPreferences(); };
    canvas.addAndMakeVisible (optionsButton);

    webLinkButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    webLinkButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    webLinkButton.setTooltip ("Visit " + juce::URL (makerWebAddress).getDomain());
    webLinkButton.onClick = [this] { openMakerWebSite(); };
    canvas.addAndMakeVisible (webLinkButton);

    // The preset row.
    presetLabel.setText ("(init)", juce::dontSendNotification);
    presetLabel.setTooltip ("Click to browse / load presets.");
    // The label takes clicks itself but not through any children, so a press anywhere on it opens
    // the browser.
    presetLabel.setInterceptsMouseClicks (true, false);
    presetLabel.onClick = [this] (const juce::MouseEvent&) { showPresetBrowser(); };
    canvas.addAndMakeVisible (presetLabel);

    prevPresetButton.setTooltip ("Previous preset.");
    nextPresetButton.setTooltip ("Next preset.");
    savePresetButton.setTooltip ("Save the current state as a preset.");
    saveOverButton.setTooltip ("Save over the current preset.");

    for (auto* button : std::initializer_list<juce::Button*> { &prevPresetButton, &nextPresetButton, &savePresetButton, &saveOverButton })
        canvas.addAndMakeVisible (button);

    // Without a current preset, previous reaches the last one and next the first.
    prevPresetButton.onClick = [this] { stepPreset (currentPresetIndex < 0 ? -1 : currentPresetIndex - 1); };
    // The target goes to stepPreset as is: at the last preset, next passes one past the end.
    nextPresetButton.onClick = [this] { stepPreset (currentPresetIndex + 1); };
    savePresetButton.onClick = [this] { showSavePresetDialog(); };
    saveOverButton.onClick = [this] { confirmOverwrite(); };

    // Fills presetKeys before any chevron or save-over can be used.
    rebuildPresetList();

    // Every change, the locks and the intensity included, renders the preview again.
    forEachParameterId (processorRef, [this] (const juce::String& id) { processorRef.parameters.addParameterListener (id, this); });

    canvas.addAndMakeVisible (multibandVisualizer);

    // The OwnedArray owns the four panels; add returns the pointer, which is then made a visible
    // canvas child.
    for (int slot = 0; slot < 4; ++slot)
        canvas.addAndMakeVisible (slotPanels.add (std::make_unique<SlotPanel> (processorRef, slot)));

    canvas.addAndMakeVisible (masterFxPanel);
    canvas.addAndMakeVisible (waveformView);
    waveformView.onPlay = [this] { onWaveformClicked(); };
    waveformView.onExport = [this] { onExportClicked(); };
    waveformView.onRrExportChanged = [this] (bool on) { onRrExportToggled (on); };
    waveformView.getCategoryName = [this] { return currentCategoryName(); };
    waveformView.getFormatText = [this] { return exportFormatText(); };
    waveformView.onOpenOptions = [this] { openPreferences(); };

    // Children are placed once in canvas coordinates; the look-and-feel change goes out after
    // every child exists, so each picks up the colours.
    layoutCanvas();
    canvas.sendLookAndFeelChange();

    // A press anywhere in the window closes the preferences (see mouseDown).
    addMouseListener (this, true);

    // Keys belong to the editor: the arrow keys step the sample type and letters play notes, so no button
    // or menu on the canvas may take the focus away (and Return on a focused locked button would run it).
    releaseKeyboardFocusOfControls (canvas);
    setWantsKeyboardFocus (true);
    // As a focus container the editor's own traverser, from createKeyboardFocusTraverser, governs
    // focus among its children.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    setResizable (true, true);
    // The aspect ratio is tied to the canvas's, so scaling never leaves a large empty band.
    getConstrainer()->setFixedAspectRatio ((double) layout::canvasWidth / (double) layout::canvasHeight);
    setResizeLimits (layout::minimumWidth, layout::minimumHeight, layout::maximumWidth, layout::maximumHeight);
    setSize (layout::initialWidth, layout::initialHeight);

    // About 15 ticks a second; counts kept in ticks, such as the 4 set after a note key, last some
    // 264 ms.
    startTimer (66);

    // A render is asked for on the first tick; both load snapshots start equal, so no scheduled
    // playback waits on loads from before the window opened.
    renderPending = true;
    lastChangeTime = 0;
    lastSlotsVersion = processorRef.slotsVersion.load();
    slotLoadsAtLastTick = slotLoadsBeforePlayback = currentSlotLoads();
}

TonquilEditor::~TonquilEditor()
{
    // Matches the addMouseListener on the editor and its children.
    removeMouseListener (this);

    // A running pick ends with the window, without reporting; the preferences go before the look-and-feel.
    colourPickTimer.reset();
    prefsWindow.reset();

    // An open dialog or browser goes first: nothing in it may reach the library or the look-and-feel.
    saveDialogCallOut.reset();
    browserCallOut.reset();

    // A menu left open must not outlive the look-and-feel it draws with.
    sampleTypeBox.hidePopup();

    // Must precede destruction: the processor outlives the editor and would otherwise call
    // parameterChanged on a deleted object.
    forEachParameterId (processorRef, [this] (const juce::String& id) { processorRef.parameters.removeParameterListener (id, this); });

    // Last, once every popup and window that draws with the member look-and-feel is gone, and
    // before that member is destroyed.
    setLookAndFeel (nullptr);
}

void TonquilEditor::layoutCanvas()
{
    // The canvas keeps its fixed size; scaling comes only from the transform in resized, so the
    // places below never depend on the window size.
    canvas.setBounds (0, 0, layout::canvasWidth, layout::canvasHeight);

    optionsButton.setBounds (layout::optionsButton);
    randomizeLabel.setBounds (layout::randomizeLabel);
    rndSegmentGroup.setBounds (layout::rndSegmentGroup);
    intensityDragger.setBounds (layout::intensityDragger);
    instrumentLabel.setBounds (layout::instrumentLabel);
    sampleTypeBox.setBounds (layout::sampleTypeBox);
    presetBrowserLabel.setBounds (layout::presetBrowserLabel);
    presetLabel.setBounds (layout::presetLabel);
    prevPresetButton.setBounds (layout::prevPresetButton);
    nextPresetButton.setBounds (layout::nextPresetButton);
    savePresetButton.setBounds (layout::savePresetButton);
    saveOverButton.setBounds (layout::saveOverButton);
    waveformView.setBounds (layout::waveformView);
    masterFxPanel.setBounds (layout::masterFxPanel);
    multibandVisualizer.setBounds (layout::multibandVisualizer);

    for (int slot = 0; slot < slotPanels.size(); ++slot)
        slotPanels[slot]->setBounds (layout::slotPanel (slot));

    // The web link covers the product title and the maker line above it.
    const auto title = Canvas::getTitleArea (canvas.getLocalBounds());
    // Truncated to whole pixels; the width is cast the same way.
    const int linkX = (int) (title.getX());
    webLinkButton.setBounds (linkX, layout::webLinkY, (int) title.getWidth(), layout::webLinkHeight);
}

//==============================================================================
void TonquilEditor::resized()
{
    // The smaller ratio makes the whole canvas fit: a window twice the canvas width but 1.5 times
    // its height gives 1.5, and the spare width shows paint's fill.
    canvasScale = juce::jmin ((float) getHeight() / (float) layout::canvasHeight,
                              (float) getWidth() / (float) layout::canvasWidth);
    canvas.setBounds (0, 0, layout::canvasWidth, layout::canvasHeight);
    // Bounds stay at the canvas size with origin 0, 0, so the transform alone sets the size on
    // screen and any spare space falls to the right or bottom.
    canvas.setTransform (juce::AffineTransform::scale (canvasScale));
}

void TonquilEditor::paint (juce::Graphics& g)
{
    // Seen only where the scaled canvas does not reach.
    g.fillAll (juce::Colour (0xfffbf6ec));
    // Drawn on the editor's graphics, so it takes the scale explicitly.
    canvas.drawBackground (g, canvasScale);
}

bool TonquilEditor::keyPressed (const juce::KeyPress& key)
{
    const bool up = key.isKeyCode (juce::KeyPress::upKey);

    if (up || key.isKeyCode (juce::KeyPress::downKey))
    {
        const int n = sampleTypeBox.getNumItems();

        if (n > 0)
        {
            const int i = sampleTypeBox.getSelectedItemIndex();
            // With no selection, up picks the last row and down the first; adding n keeps the left
            // side of % positive: with n 10, up from 0 gives 9 and down from 9 gives 0.
            const int next = i < 0 ? (up ? n - 1 : 0)
                                   : (i + n + (up ? -1 : 1)) % n;
            // Sent asynchronously, so onSampleTypeChosen runs after this handler returns.
            sampleTypeBox.setSelectedId (sampleTypeBox.getItemId (next), juce::sendNotificationAsync);
        }

        // Arrow keys are taken even with an empty menu, so they never pass on.
        return true;
    }

    // Thirteen keys, offsets 0 to 12 above the root note.
    static const juce::String noteKeys { "awsedftgyhujk" };
    const auto character = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    // Keys with no text character give 0 and are not looked up.
    const int k = character == 0 ? -1 : noteKeys.indexOfChar (character);

    if (k < 0)
        return false;

    const auto* rootNote = processorRef.parameters.getRawParameterValue ("root_note");
    // Without a root_note parameter the root is 60: e, offset 4, plays 64.
    processorRef.playNote (k + (rootNote != nullptr ? (int) rootNote->load() : 60));
    playCooldownTicks = 4; // the auto-play must not start over the note
    return true;
}

// Reports no key-state change as handled.
bool TonquilEditor::keyStateChanged (bool)
{
    return false;
}

std::unique_ptr<juce::ComponentTraverser> TonquilEditor::createKeyboardFocusTraverser()
{
    // Asked for by JUCE because the editor is a keyboard focus container.
    return std::make_unique<TraverserSkippingCanvas> (canvas);
}

//==============================================================================
// Defined beside the editor, so that the processor's own sources never depend on the window.
juce::AudioProcessorEditor* TonquilProcessor::createEditor()
{
    // The caller owns the returned editor.
    return new TonquilEditor (*this);
}

} // namespace qm::tonquil
