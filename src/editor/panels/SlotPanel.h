#pragma once

#include "BandpassView.h"
#include "SlotButtons.h"
#include "engine/SamplePool.h"
#include "ui/Knob.h"
#include "ui/ToggleChip.h"
#include "ui/TonquilLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qm::tonquil
{

class TonquilProcessor;

/** The window's face of one sample slot: its title and band, its status, a drop zone for folders and
    audio files with the current sample's name or the progress of a folder scan, and the slot's controls
    (dice, lock, MUTE and SOLO, six knobs and, on the fourth slot, the band-pass view).

    It keeps no copy of the slot's state: its 100 ms timer reads the processor, caches the texts that
    `paint` draws and repaints, so scans, loads, randomisation and state restores show up without any
    notification. Message thread only. */
class SlotPanel : public juce::Component,
                  public juce::FileDragAndDropTarget,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    SlotPanel (TonquilProcessor& processor, int slotIndex);
    ~SlotPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** "Folder: " and the slot folder's name over the file name; empty elsewhere. */
    juce::String getTooltip() override;

    void timerCallback() override;

    /** The editor turns the tuning knob off while a tonal category is active. */
    void setPitchControlsEnabled (bool enabled);

    /** The dice's action: a new random sample for this slot, and a preview playback asked of the editor. */
    void rollDice();

    /** The category's title in capitals, cut before " / " (CYMBAL for "Cymbal / Ride"); "SLOT" when
        "global_tag" is not a choice parameter. */
    juce::String getTitleText() const;

    /** The name of a band in a category: its low, mid and high names for 0 to 2, "OTHER" for 3, "-"
        otherwise. */
    static juce::String getBandName (int band, int category);

    /** What the timer last read from the processor, for `paint`: paint never locks or asks the file system. */
    struct DisplayedState
    {
        juce::String title;
        juce::String bandLabel;
        float titleTextWidth = 0.0f;
        juce::String statusText;
        bool statusNamesAFile = false; // a file that could not be read: the line takes the full width
        bool scanning = false;
        float scanProgress = 0.0f;
        juce::String fileName; // the name of the file the slot plays, in capitals; empty when none

        bool operator== (const DisplayedState& other) const
        {
            return title == other.title && bandLabel == other.bandLabel && titleTextWidth == other.titleTextWidth
                && statusText == other.statusText && statusNamesAFile == other.statusNamesAFile
                && scanning == other.scanning
                && scanProgress == other.scanProgress && fileName == other.fileName;
        }

        bool operator!= (const DisplayedState& other) const { return ! operator== (other); }
    };

    const DisplayedState& getDisplayedState() const noexcept { return displayed; }

    TonquilProcessor& processor;
    const int slotIndex;
    SlotColours colours;
    BouncingDiceButton diceButton;
    std::unique_ptr<ToggleChip> muteChip;
    std::unique_ptr<ToggleChip> soloChip;
    SlotLockButton lockButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lockAttachment;
    juce::OwnedArray<Knob> knobs;
    std::unique_ptr<BandpassView> bandpassView;
    bool dragOver = false;
    juce::Rectangle<int> fileNameArea;

private:
    /** The painted rows, in whole units, from the panel's size. */
    struct Grid
    {
        int innerWidth = 0;
        int titleHeight = 0;
        int statusHeight = 0;
        int zoneY = 0;
        int zoneHeight = 0;
    };

    Grid getGrid() const;
    void addKnob (const char* suffix, const juce::String& labelText, const juce::String& tooltip);
    /** Reads the processor into the cache; returns whether anything shown has changed. The file system is
        asked only after every lock has been let go. */
    bool updateDisplayedState();
    void paintScanProgress (juce::Graphics&, const Grid&);
    void paintDropZone (juce::Graphics&, const Grid&, juce::Rectangle<int> nameArea);

    DisplayedState displayed;

    // The last copy of the pool's status: kept for a tick at which a state restore holds the pools.
    SamplePool::StatusSource poolStatus;

    // The drop zone's dashed outlines (normal, drag over) and the note icon's stem, rebuilt on resize.
    juce::Path zoneDashes[2];
    juce::Path noteStem;
    juce::Rectangle<float> noteHead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotPanel)
};

} // namespace qm::tonquil
