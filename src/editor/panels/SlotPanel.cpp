/*
 * Shows one sample slot and passes its gestures to the processor. A 100 ms timer calls
 * updateDisplayedState, which reads the processor's slot state, scan status, pool status and
 * current sample into a DisplayedState. It repaints only when that state differs from the previous
 * one, and the three paint methods draw from this cache alone. resized places the child controls
 * with the same row constants that getGrid turns into painted rows, and prebuilds the drop zone's
 * dashed outlines and note icon. Drops go to the processor's setSlotFolder or setSlotFile, and
 * paint records the file name's area for getTooltip.
 */
#include "SlotPanel.h"
#include "processor/TonquilProcessor.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    constexpr int timerInterval = 100;

    // The panel's frame and the inset of its content.
    constexpr float cornerSize = 16.0f;
    constexpr int sideInset = 20;
    constexpr int topInset = 18;

    // Rows from the top, in units.
    constexpr int headerHeight = 40;
    constexpr int statusHeight = 14;
    constexpr int zoneHeight = 38;
    constexpr int chipGap = 14;
    constexpr int chipRowHeight = 26;
    constexpr int chipWidth = 64;
    constexpr int chipSpacing = 8;
    constexpr int knobsGap = 16;
    constexpr int bandpassHeight = 54;
    constexpr int bandpassGap = 10;
    constexpr int knobHeight = 33;
    constexpr int knobSpacing = 8;

    constexpr int lockSize = 26;
    constexpr int diceColumn = 34;
    constexpr int diceInset = 5;

    constexpr float zoneCorner = 9.0f;
    constexpr int statusWidth = 90;
    constexpr float titleFontHeight = 32.0f;
    constexpr float bandSlant = 0.2f;
    constexpr int scanDotMilliseconds = 350;

    /** The part of a path after its last separator; the whole path when it has none. */
    juce::String nameAfterLastSeparator (const juce::String& path)
    {
        // Whichever comes last of '/' and the platform's separator ends the folder part.
        // C:\Drums/kick.wav gives kick.wav on Windows, and a path with neither comes back whole.
        const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar (juce::File::getSeparatorChar()));
        return separator >= 0 ? path.substring (separator + 1) : path;
    }

    bool isExistingDirectory (const juce::String& path)
    {
        // The absolute test comes first, so a juce::File is only ever built from an absolute path.
        return juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
    }
} // namespace

//==============================================================================
SlotPanel::SlotPanel (TonquilProcessor& p, int slot)
    : processor (p), slotIndex (slot), colours (getSlotColours (slot))
{
    auto& parameters = processor.parameters;

    diceButton.setColours (colours);
    diceButton.setTooltip ("Randomize this slot only - new sample.");
    diceButton.onClick = [this] { rollDice(); };
    addAndMakeVisible (diceButton);

    muteChip = std::make_unique<ToggleChip> (parameters, slotParameterId (slotIndex, "mute"), "MUTE",
                                             "MUTE - silence this slot.", juce::Colours::white, colours.dark);
    soloChip = std::make_unique<ToggleChip> (parameters, slotParameterId (slotIndex, "solo"), "SOLO",
                                             "SOLO - hear only soloed slots; non-soloed slots are silenced.",
                                             juce::Colours::white, colours.dark);
    addAndMakeVisible (*muteChip);
    addAndMakeVisible (*soloChip);
    addAndMakeVisible (lockButton);

    const auto lockId = slotParameterId (slotIndex, "slot_lock");

    // The padlock is bound only when this slot has a "slot_lock" parameter; otherwise it toggles
    // on its own, tied to nothing.
    if (parameters.getParameter (lockId) != nullptr)
        lockAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, lockId, lockButton);

    // The order of these calls is the knobs' top-to-bottom order in resized.
    // setPitchControlsEnabled finds the tuning knob by its parameter id, not by its place.
    addKnob ("vol", "VOL", "VOLUME - slot output level.");
    addKnob ("tune", "TUN", "TUNING - pitch this slot in semitones.");
    addKnob ("dly", "DLY", "DELAY - playback start delay for this slot.");
    addKnob ("atk", "ATK", "ATTACK - amplitude attack time of the slot envelope.");
    addKnob ("decay", "DCY", "DECAY - amplitude decay time of the slot envelope.");
    addKnob ("bits", "BIT", "BITCRUSH - bitcrush depth (global BITCRUSH must be on).");

    // Only the fourth slot (index 3) gets the band-pass view, and resized gives it the bottom of
    // the panel.
    if (slotIndex == 3)
    {
        bandpassView = std::make_unique<BandpassView> (processor, slotIndex);
        addAndMakeVisible (*bandpassView);
    }

    // Fills the cache before the first paint, so the title is not empty for the first 100 ms.
    updateDisplayedState();
    startTimer (timerInterval);
}

SlotPanel::~SlotPanel()
{
    stopTimer();
}

void SlotPanel::addKnob (const char* suffix, const juce::String& labelText, const juce::String& tooltip)
{
    // knobs owns each knob and deletes it along with the panel.
    auto* knob = knobs.add (new Knob (processor.parameters, slotParameterId (slotIndex, suffix), labelText,
                                      colours, tooltip, juce::Colours::white));
    addAndMakeVisible (knob);
}

//==============================================================================
void SlotPanel::setPitchControlsEnabled (bool enabled)
{
    const auto tuneId = slotParameterId (slotIndex, "tune");

    for (auto* knob : knobs)
    {
        // Matches by parameter id, so every other knob is left as it is.
        if (knob->parameterId != tuneId)
            continue;

        knob->slider.setEnabled (enabled);
        // Disabling alone would leave the slider and its drag zone taking clicks, so both stop
        // taking them and the knob is dimmed to 40 %.
        knob->slider.setInterceptsMouseClicks (enabled, enabled);
        knob->valueDragZone.setInterceptsMouseClicks (enabled, false);
        knob->setAlpha (enabled ? 1.0f : 0.4f);
    }
}

void SlotPanel::rollDice()
{
    processor.randomizer.randomizeSlotSample (slotIndex);

    // Also for a locked or empty slot: the editor turns this into a preview playback.
    ++processor.pendingDiceRolls;
}

juce::String SlotPanel::getTitleText() const
{
    // The category parameter is looked up by id on each call; a missing parameter, or one that is
    // not a choice, gives the fallback.
    auto* tag = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("global_tag"));

    if (tag == nullptr)
        return "SLOT";

    auto name = tag->getCurrentChoiceName();

    // A choice name without " / " is kept whole before trimming and capitals.
    if (name.contains (" / "))
        name = name.upToFirstOccurrenceOf (" / ", false, false);

    return name.trim().toUpperCase();
}

juce::String SlotPanel::getBandName (int band, int category)
{
    const auto& row = getCategoryBands (category);

    switch (band)
    {
        case 0: return row.lowBand;
        case 1: return row.midBand;
        case 2: return row.highBand;
        // Band 3 is "OTHER" in every category. Any other value, including the -1 passed for a slot
        // outside 0 to 3, gives "-".
        case 3: return "OTHER";
        default: return "-";
    }
}

//==============================================================================
void SlotPanel::timerCallback()
{
    // Only what changed is painted again (the dots of a running scan move on their own); an idle window
    // with four panels would otherwise repaint forty times a second for nothing.
    if (updateDisplayedState() || displayed.scanning)
        repaint();
}

bool SlotPanel::updateDisplayedState()
{
    DisplayedState next;
    // A slot index outside 0 to 3 reads nothing from the processor's per-slot arrays and keeps the
    // defaults.
    const auto validSlot = juce::isPositiveAndBelow (slotIndex, 4);

    // The fourth slot is titled "OTHER" with no band label. The others take the category title and
    // their number, e.g. "CYMBAL 2", plus the name of the band held in the slot's state.
    if (slotIndex == 3)
    {
        next.title = "OTHER";
    }
    else
    {
        next.title = getTitleText() + " " + juce::String (slotIndex + 1);
        next.bandLabel = getBandName (validSlot ? processor.slotStates[slotIndex].band.load() : -1, processor.getCategory());
    }

    // Text is measured only when the title changes. Otherwise the width from the previous tick is
    // carried over, which also keeps it from counting as a change.
    next.titleTextWidth = next.title == displayed.title && displayed.titleTextWidth > 0.0f
                              ? displayed.titleTextWidth
                              : getTitleFont (titleFontHeight).getStringWidthFloat (next.title);
    // This default stays in place during a scan, but paint then draws the progress instead of the
    // status line.
    next.statusText = "NO FILE";

    if (validSlot)
    {
        const auto& status = processor.scanStatus[slotIndex];
        next.scanning = status.scanning.load();

        const auto done = status.filesDone.load();
        const auto total = status.filesTotal.load();
        // For example, 3 of 12 files gives 0.25. A total of 0 gives 0, and a done count above the
        // total is held at 1.
        next.scanProgress = total > 0 ? juce::jlimit (0.0f, 1.0f, (float) done / (float) total) : 0.0f;

        auto& engine = processor.slotEngines[slotIndex];

        if (! next.scanning)
        {
            // The pool is copied under its lock and the folder looked up afterwards: a restoring host
            // thread waits for this lock, and a folder on an unreachable drive can take seconds to answer.
            // While a restore holds the pools, the last copy stands in for this tick.
            if (const juce::ScopedTryLock pools (processor.poolLock); pools.isLocked())
                poolStatus = engine.pool.getStatusSource();

            const auto unreadable = processor.getUnreadableSlotFile (slotIndex);
            next.statusNamesAFile = unreadable.isNotEmpty();
            // A file that could not be read takes over the line, in capitals and without its
            // folder. Otherwise the line shows the status text of the pool copy, which may be a
            // tick old.
            next.statusText = next.statusNamesAFile ? "COULD NOT READ " + nameAfterLastSeparator (unreadable).toUpperCase()
                                                    : poolStatus.getStatusText();
        }

        // The file the slot plays, not the one it was asked for: a file that failed to decode leaves the
        // slot silent, and a file dropped by name plays even when it does not match the category.
        if (const auto sample = engine.getCurrentSample())
            next.fileName = nameAfterLastSeparator (sample->filePath).toUpperCase();
    }

    // Every field is compared, so a moving scan fraction alone counts as a change and triggers a
    // repaint.
    const bool changed = next != displayed;
    displayed = std::move (next);
    return changed;
}

//==============================================================================
juce::String SlotPanel::getTooltip()
{
    // Paint sets fileNameArea only while a file name is shown and leaves it empty otherwise, so
    // the tooltip appears only over a shown name.
    if (! fileNameArea.contains (getMouseXYRelative()))
        return {};

    const auto folder = processor.getSlotFolder (slotIndex);
    // An empty folder path gives no tooltip.
    return folder.isNotEmpty() ? "Folder: " + nameAfterLastSeparator (folder) : juce::String();
}

bool SlotPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Paths that are not absolute (a file URI from another host becomes one) name nothing here.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path) && (isAudioFileName (path) || isExistingDirectory (path)))
            return true;

    return false;
}

void SlotPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    // The repaint switches the drop zone to its drag-over look and thickens the border.
    dragOver = true;
    repaint();
}

void SlotPanel::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void SlotPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // Cleared first, so the drag-over look goes away even when the drop is ignored.
    dragOver = false;

    // Only the first item counts. The processor checks that it exists and queues the scan.
    if (! files.isEmpty() && juce::File::isAbsolutePath (files[0]))
    {
        const juce::File item (files[0]);

        // A folder becomes the slot's folder; anything else is handed over as a single file.
        if (item.isDirectory())
            processor.setSlotFolder (slotIndex, item.getFullPathName());
        else
            processor.setSlotFile (slotIndex, item.getFullPathName());
    }

    // The scan's progress shows at once rather than at the next tick.
    updateDisplayedState();
    repaint();
}

//==============================================================================
SlotPanel::Grid SlotPanel::getGrid() const
{
    Grid grid;
    // Each height is clamped at zero and taken from what is left, so a short panel shrinks the
    // lower rows first. For example, a height of 100 leaves 64 inside the insets. The title takes
    // 40 and the status 14, so the zone starts at 72 and gets only 10 of its 38.
    grid.innerWidth = juce::jmax (0, getWidth() - 2 * sideInset);

    auto rest = juce::jmax (0, getHeight() - 2 * topInset);
    grid.titleHeight = juce::jmin (rest, headerHeight);
    rest -= grid.titleHeight;
    grid.statusHeight = juce::jmin (rest, statusHeight);
    rest -= grid.statusHeight;
    grid.zoneY = topInset + grid.titleHeight + grid.statusHeight;
    grid.zoneHeight = juce::jmin (rest, zoneHeight);
    return grid;
}

void SlotPanel::resized()
{
    // The padlock sits at a fixed offset from the right edge, outside the row layout below.
    lockButton.setBounds (getWidth() - 44, 32, lockSize, lockSize);

    auto area = getLocalBounds().reduced (sideInset, topInset);
    area.removeFromTop (headerHeight);
    area.removeFromTop (statusHeight);
    auto zoneRow = area.removeFromTop (zoneHeight);
    // The dice takes the zone row's rightmost 34 units less 5 on each side, a 24 by 28 box, so it
    // sits inside the painted drop zone.
    diceButton.setBounds (zoneRow.removeFromRight (diceColumn).reduced (diceInset));

    area.removeFromTop (chipGap);
    auto chipRow = area.removeFromTop (chipRowHeight);
    muteChip->setBounds (chipRow.removeFromLeft (chipWidth));
    chipRow.removeFromLeft (chipSpacing);
    soloChip->setBounds (chipRow.removeFromLeft (chipWidth));

    area.removeFromTop (knobsGap);

    // The band-pass view is cut from the bottom before the knobs are placed, so the knobs stack
    // down from the top through what is left.
    if (bandpassView != nullptr)
    {
        bandpassView->setBounds (area.removeFromBottom (bandpassHeight));
        area.removeFromBottom (bandpassGap);
    }

    // Six knobs need 6 × 33 + 5 × 8 = 238 units; a shorter area gives the last knobs smaller or
    // empty bounds.
    for (int i = 0; i < knobs.size(); ++i)
    {
        if (i > 0)
            area.removeFromTop (knobSpacing);

        knobs[i]->setBounds (area.removeFromTop (knobHeight));
    }

    // The drop zone's outlines and the note icon depend only on the size: built here, not at each paint.
    const auto grid = getGrid();
    const auto zoneTop = (float) grid.zoneY;
    const auto zoneW = (float) grid.innerWidth;
    const auto zoneH = (float) grid.zoneHeight;

    juce::Path outline;
    // Inset by 0.8 so the stroke stays inside the filled zone.
    outline.addRoundedRectangle ((float) sideInset + 0.8f, zoneTop + 0.8f, juce::jmax (0.0f, zoneW - 1.6f),
                                 juce::jmax (0.0f, zoneH - 1.6f), zoneCorner);
    const float dashes[] { 4.0f, 3.0f };
    const float thickness[] { 1.2f, 1.8f };

    // Index 0 is the thin normal outline and index 1 the thicker drag-over one; both use the same
    // 4-on, 3-off dash.
    for (int i = 0; i < 2; ++i)
    {
        zoneDashes[i].clear();
        juce::PathStrokeType (thickness[i], juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (zoneDashes[i], outline, dashes, 2);
    }

    // A single note in the 12 x 12 square left of the name.
    const auto s = 12.0f;
    const auto x = 32.0f;
    // The 12-unit icon is centred vertically in the zone, at a fixed x near the left inset.
    const auto top = zoneTop + zoneH / 2.0f - 6.0f;
    noteHead = { x + 0.05f * s, top + 0.56f * s, 0.44f * s, 0.44f * s };

    juce::Path stem;
    stem.startNewSubPath (x + 0.62f * s, top + 0.66f * s);
    stem.lineTo (x + 0.62f * s, top + 0.08f * s);
    stem.lineTo (x + 0.98f * s, top + 0.24f * s);
    noteStem.clear();
    // The stroke is 12 % of the icon size but never thinner than 1.2 units.
    juce::PathStrokeType (juce::jmax (1.2f, 0.12f * s), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (noteStem, stem);
}

//==============================================================================
void SlotPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    auto* lf = dynamic_cast<TonquilLookAndFeel*> (&getLookAndFeel());
    // Without the plugin's look-and-feel the accent falls back to white, and the text colour is
    // picked to contrast with the accent.
    const auto accent = lf != nullptr ? lf->accentColour : juce::Colours::white;
    const auto text = contrastColour (accent);

    g.setColour (accent);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    // A drag over the panel darkens and thickens the border.
    g.setColour (dragOver ? colours.dark : colours.base);
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f), cornerSize, dragOver ? 2.0f : 1.2f);

    const auto grid = getGrid();
    const auto innerW = grid.innerWidth;
    const auto titleH = grid.titleHeight;

    // The 30 units right of the name stay free for the dice.
    const juce::Rectangle<int> nameArea { 52, grid.zoneY, juce::jmax (0, innerW - 74), grid.zoneHeight };
    const auto showsFileName = ! displayed.scanning && ! dragOver && displayed.fileName.isNotEmpty();
    // Recorded before the clip test below, so getTooltip sees the current area even after a paint
    // that stops early.
    fileNameArea = showsFileName ? nameArea : juce::Rectangle<int>();

    // The band-pass view's frequent repaints reach only the bottom of the panel: the texts above are
    // skipped then.
    if (! g.clipRegionIntersects ({ 0, 0, getWidth(), grid.zoneY + grid.zoneHeight }))
        return;

    // The header: the title, and the band label slanted beside it.
    g.setFont (getTitleFont (titleFontHeight));
    g.setColour (text);
    // The cached width plus 2, rounded up and capped at the inner width, places the band label
    // right after the title's last letter.
    const auto titleW = juce::jmin ((int) std::ceil (displayed.titleTextWidth) + 2, innerW);
    g.drawText (displayed.title, juce::Rectangle<int> (sideInset, topInset, titleW, titleH).toFloat(),
                juce::Justification::bottomLeft, true);

    if (displayed.bandLabel.isNotEmpty())
    {
        // The gap is at most 8 and shrinks to whatever space the title leaves.
        const auto gap = juce::jmin (innerW - titleW, 8);
        const auto cy = (float) (titleH / 2 + topInset);
        const juce::Graphics::ScopedSaveState saved (g);
        // A horizontal shear of 0.2 that moves x by 0.2 × (cy − y). Points on the title's middle
        // line (cy = 38 at the full 40-unit title) stay put, so the label leans right above that
        // line and left below it.
        g.addTransform (juce::AffineTransform (1.0f, -bandSlant, bandSlant * cy, 0.0f, 1.0f, 0.0f));
        g.setColour (colours.dark);
        g.drawText (displayed.bandLabel,
                    juce::Rectangle<int> (sideInset + titleW + gap, topInset, innerW - titleW - gap, titleH).toFloat(),
                    juce::Justification::bottomLeft, true);
    }

    // During a scan the progress replaces the status line and the drop zone; the early return
    // skips both.
    if (displayed.scanning)
    {
        paintScanProgress (g, grid);
        return;
    }

    // The line is free to the left of its usual place: a message naming a file uses all of it.
    const auto statusW = displayed.statusNamesAFile ? innerW : juce::jmin (innerW, statusWidth);
    g.setFont (getMonoFont (12.0f, true));
    g.setColour (text.withAlpha (0.65f));
    g.drawText (displayed.statusText,
                juce::Rectangle<int> (sideInset + innerW - statusW, topInset + titleH, juce::jmax (0, statusW - 4), grid.statusHeight).toFloat(),
                juce::Justification::centredRight, true);

    paintDropZone (g, grid, nameArea);
}

void SlotPanel::paintScanProgress (juce::Graphics& g, const Grid& grid)
{
    const auto y = (float) grid.zoneY;
    const auto innerW = (float) grid.innerWidth;
    const auto zoneH = (float) grid.zoneHeight;

    g.setColour (colours.light);
    g.fillRoundedRectangle ((float) sideInset, y, innerW, zoneH, zoneCorner);
    g.setColour (colours.base);
    g.drawRoundedRectangle ((float) sideInset + 0.8f, y + 0.8f, juce::jmax (0.0f, innerW - 1.6f), juce::jmax (0.0f, zoneH - 1.6f), zoneCorner, 1.2f);

    const juce::Rectangle<float> inner { 32.0f, y + 6.0f, juce::jmax (0.0f, innerW - 24.0f), juce::jmax (0.0f, zoneH - 12.0f) };
    const auto lineH = juce::jmin (inner.getHeight(), 16.0f);
    // The dots cycle through 1, 2 and 3 every 350 ms of the millisecond counter; at 1000 ms, 1000
    // / 350 = 2 and 2 % 3 + 1 = 3 dots. They advance because timerCallback repaints on every tick
    // while a scan runs.
    const auto dots = (int) (juce::Time::getMillisecondCounter() / scanDotMilliseconds % 3) + 1;

    g.setFont (getMonoFont (13.0f, true));
    g.setColour (colours.dark);
    g.drawText ("ADDING SAMPLES" + juce::String::repeatedString (".", dots),
                inner.withHeight (lineH).toNearestInt(), juce::Justification::centredLeft, true);

    // The bar takes the zone's last 7 units, or whatever the text line leaves if that is less.
    const auto barH = juce::jmin (inner.getHeight() - lineH, 7.0f);
    const auto barY = inner.getBottom() - barH;

    g.setColour (colours.base.withAlpha (0.5f));
    g.fillRoundedRectangle (inner.getX(), barY, inner.getWidth(), barH, 3.0f);
    g.setColour (colours.dark);
    // The filled part covers the scan fraction of the track's width.
    g.fillRoundedRectangle (inner.getX(), barY, inner.getWidth() * displayed.scanProgress, barH, 3.0f);
}

void SlotPanel::paintDropZone (juce::Graphics& g, const Grid& grid, juce::Rectangle<int> nameArea)
{
    const auto y = grid.zoneY;
    const auto zoneH = grid.zoneHeight;
    const juce::Rectangle<int> zone { sideInset, y, grid.innerWidth, zoneH };

    g.setColour (dragOver ? colours.base : colours.light);
    g.fillRoundedRectangle (zone.toFloat(), zoneCorner);
    g.setColour (dragOver ? colours.dark : colours.base);
    // The thick outline (index 1) during a drag, the thin one otherwise.
    g.fillPath (zoneDashes[dragOver ? 1 : 0]);

    // During a drag only the drop prompt is drawn; the note icon and the name are skipped.
    if (dragOver)
    {
        g.setFont (getMonoFont (17.0f, true));
        g.drawText ("+  DROP TO ADD", zone.toFloat(), juce::Justification::centred, true);
        return;
    }

    g.setColour (colours.dark);
    g.fillEllipse (noteHead);
    g.fillPath (noteStem);

    // The name's colour contrasts with the zone's light fill, and the placeholder uses the same
    // colour at 55 %.
    const auto nameColour = contrastColour (colours.light);
    g.setFont (getMonoFont (17.0f, false));

    if (displayed.fileName.isNotEmpty())
    {
        g.setColour (nameColour);
        g.drawText (displayed.fileName, nameArea.toFloat(), juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (nameColour.withAlpha (0.55f));
        g.drawText ("DROP SAMPLE / FOLDER", nameArea.toFloat(), juce::Justification::centredLeft, true);
    }
}

} // namespace qm::tonquil
