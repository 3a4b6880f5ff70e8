/*
 * Shows a rendered sample as a min/max waveform that starts at its first audible sample, and lets
 * the user zoom it, play it, open the options, or drag the shown part out as a 24-bit WAV file.
 * setSample copies the buffer, finds cropStart and bumps sampleVersion. paint combines getLayout,
 * getShownLength and updateColumns, and updateColumns caches the column extents under that
 * version, the crop, the shown length and the column count. The mouse handlers share dragStarted,
 * inZoomStrip and zoomAtDragStart, all set in mouseDown, so each gesture either zooms, drags out,
 * or clicks. Every outside action goes through a callback that is checked for null before it is
 * called.
 */
#include "WaveformView.h"

#include "render/ExportWriters.h"
#include "ui/EmbeddedFonts.h"
#include "ui/TonquilLookAndFeel.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    constexpr int contentX = 18;
    constexpr int contentY = 15;
    constexpr int zoomStripHeight = 26;
    // Pixels the mouse must move from its press point before a drag outside the zoom strip starts
    // an export.
    constexpr int dragThreshold = 6;
    // Lower bound for zoom, so the shown length never drops to zero through dragging.
    constexpr float minimumZoom = 0.05f;
    // Absolute sample value above which a sample counts as audible when the crop is searched for.
    constexpr float audibleLevel = 0.001f;
    // Only the first 90% of the sample is searched; with n = 1000, samples 0 to 899 are checked.
    constexpr float cropSearchFraction = 0.9f;
    constexpr int dragFileBits = 24;
    const juce::Colour playheadColour { 0xffa8404c };

    // A function-local static, so the override lasts for the program and starts empty; an empty
    // File selects the default folder.
    juce::File& dragFolderOverride()
    {
        static juce::File folder;
        return folder;
    }

    // The panel takes the look-and-feel's accent, and plain white under any other look-and-feel.
    juce::Colour panelAccent (const juce::Component& component)
    {
        if (auto* lf = dynamic_cast<TonquilLookAndFeel*> (&component.getLookAndFeel()))
            return lf->accentColour;

        return juce::Colours::white;
    }
} // namespace

//==============================================================================
WaveformView::WaveformView()
{
    exportButton.setTooltip ("Export your new sample to a folder (set in Options).");
    exportButton.onClick = [this]
    {
        if (onExport != nullptr)
            onExport();
    };
    addAndMakeVisible (exportButton);

    // A toggle: its state is what onRrExportChanged receives on each click.
    rrExportButton.setClickingTogglesState (true);
    // The window's arrow and note keys stay with the editor.
    rrExportButton.setWantsKeyboardFocus (false);
    rrExportButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffffff));
    rrExportButton.setColour (juce::TextButton::buttonOnColourId, playheadColour);
    rrExportButton.setTooltip ("RR EXPORT - while on, every RR (and this export button) also writes the sample to the export folder.");
    rrExportButton.onClick = [this]
    {
        if (onRrExportChanged != nullptr)
            onRrExportChanged (rrExportButton.getToggleState());
    };
    addAndMakeVisible (rrExportButton);
}

WaveformView::~WaveformView() = default;

//==============================================================================
void WaveformView::setSample (const juce::AudioBuffer<float>& buffer, double rate)
{
    // The view keeps its own copy, so the caller's buffer may change or go away afterwards.
    sample.makeCopyOf (buffer, true);
    sampleRate = rate;
    cropStart = 0;
    // A new version invalidates the column cache, even when the new sample has the same length and
    // crop.
    ++sampleVersion;

    const auto n = sample.getNumSamples();
    const auto channels = sample.getNumChannels();

    // An empty buffer keeps cropStart at 0, and paint then shows the placeholder text.
    if (n >= 1 && channels >= 1)
    {
        // A sample that stays quiet through most of its length is shown from near its end.
        const auto limit = (int) ((float) n * cropSearchFraction);
        // With nothing above audibleLevel in the searched part, the crop falls at the limit.
        // Example: with n = 48000 the limit is 43200, and a first audible sample at 1200 sets
        // cropStart to 1200.
        cropStart = limit;

        for (int i = 0; i < limit; ++i)
        {
            auto peak = 0.0f;

            for (int c = 0; c < channels; ++c)
                peak = juce::jmax (peak, std::abs (sample.getReadPointer (c)[i]));

            if (peak > audibleLevel)
            {
                cropStart = i;
                break;
            }
        }
    }

    repaint();
}

int WaveformView::getShownLength() const
{
    // Example: n = 10000, cropStart = 2000, zoom = 0.13 gives round(0.13 × 8000) = 1040 samples,
    // clamped to the 8000 available.
    const auto available = juce::jmax (0, sample.getNumSamples() - cropStart);
    return juce::jlimit (0, available, (int) std::round ((double) zoom * (double) available));
}

//==============================================================================
juce::File WaveformView::getDragFolder()
{
    if (dragFolderOverride() != juce::File())
        return dragFolderOverride();

    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TONQUIL");
}

void WaveformView::setDragFolderForTesting (const juce::File& folder)
{
    dragFolderOverride() = folder;
}

juce::String WaveformView::makeExternalDragPath (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_BSD
    // The X11 drag source hands a text that already is a URI to the target unchanged; a plain path would
    // go out unescaped, which breaks on spaces, '%' and non-ASCII names.
    return juce::URL (file).toString (false);
   #else
    return file.getFullPathName();
   #endif
}

juce::File WaveformView::writeDragFile()
{
    const auto n = sample.getNumSamples();

    if (n < 1)
        return {};

    // cropStart is clamped so that start never passes the end of the buffer.
    const auto start = juce::jlimit (0, n, cropStart);
    const auto available = juce::jmax (0, n - start);
    // The same rounding as getShownLength, but never below one sample, so a file is written even
    // when nothing follows the crop.
    const auto count = juce::jlimit (1, juce::jmax (1, available), (int) std::round ((double) zoom * (double) available));

    // With nothing after the crop the one sample written is silence rather than a read past the end.
    juce::AudioBuffer<float> part (juce::jmax (1, sample.getNumChannels()), count);
    part.clear();
    const auto copied = juce::jmin (count, available);

    if (copied > 0)
        for (int c = 0; c < sample.getNumChannels(); ++c)
            part.copyFrom (c, 0, sample, c, start, copied);

    const auto folder = getDragFolder();
    juce::ignoreUnused (folder.createDirectory()); // a failure shows as a failed write

    // The name has a one-second time stamp; a host may still read the file of an earlier drag of the same
    // second, so that one is never replaced.
    const auto name = makeDragFileName (getCategoryName != nullptr ? getCategoryName() : juce::String());
    const auto file = folder.getChildFile (name).getNonexistentSibling (false);

    // On a failed write no file is returned, and startDragOut then starts no drag.
    if (! writeWavFile (file, part, sampleRate, dragFileBits))
        return {};

    return file;
}

void WaveformView::startDragOut()
{
    // Set before the write, so that even a failed write blocks a second attempt in this gesture
    // and the play on mouseUp.
    dragStarted = true;
    const auto file = writeDragFile();

    // Copy only, and no completion callback: nothing of this view is touched once the drag is under way.
    if (file != juce::File())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ makeExternalDragPath (file) }, false, this);
}

//==============================================================================
juce::String WaveformView::makeZoomHint (float zoomValue)
{
    // Just below 1 so that rounding noise at full zoom still shows the plain hint. Example: 0.13
    // gives "CROP 13%" followed by the drag text.
    if (zoomValue < 0.999f)
        return "CROP " + juce::String (juce::roundToInt (zoomValue * 100.0f))
             + juce::String (juce::CharPointer_UTF8 ("%  \xc2\xb7  DRAG UP / DOWN TO ZOOM"));

    return "DRAG UP / DOWN HERE TO ZOOM / CROP";
}

// Example for a 400 × 200 view: iw 364, ih 170, hh 22, gap 8, hs 16, top 45, H 124. Every size is
// clamped, so a tiny view gives empty areas rather than negative ones.
WaveformView::Layout WaveformView::getLayout() const
{
    Layout l;
    l.iw = juce::jmax (0, getWidth() - 2 * contentX);
    l.ih = juce::jmax (0, getHeight() - 2 * contentY);
    l.hh = juce::jmin (l.ih, 22);
    const auto gap = juce::jmin (l.ih - l.hh, 8);
    const auto rest = l.ih - l.hh - gap;
    l.hs = juce::jmin (rest, 16);
    l.top = contentY + l.hh + gap;
    l.H = rest - l.hs;

    // The header text stops hh + 90 px short of the right edge, which leaves room for the export
    // button, a 6 px gap and the 84 px RR button.
    l.headerText = { contentX, contentY, l.iw - juce::jmin (l.iw, l.hh + 90), l.hh };
    l.waveform = { contentX, l.top, l.iw, l.H };
    // The zoom strip lies over the top of the waveform rather than beside it.
    l.zoomStrip = { contentX, l.top, l.iw, juce::jmin (l.H, zoomStripHeight) };
    l.hintStrip = { contentX, l.top + l.H, l.iw, l.hs };
    return l;
}

void WaveformView::resized()
{
    const auto l = getLayout();
    const auto b = juce::jmin (l.iw, l.hh);
    // A square button of the header's height at the right end of the content area.
    exportButton.setBounds (contentX + l.iw - b, contentY, b, l.hh);

    // Example with iw 364: b = 22 and a = 336, so the RR button spans x 270 to 354, starting
    // exactly where the header text ends.
    const auto a = l.iw - b - juce::jmin (l.iw - b, 6);
    const auto rrWidth = juce::jmin (a, 84);
    rrExportButton.setBounds (contentX + a - rrWidth, contentY, rrWidth, l.hh);
}

//==============================================================================
void WaveformView::mouseMove (const juce::MouseEvent& e)
{
    // The pointing cursor marks the header, because a click there opens the options.
    setMouseCursor (getLayout().headerText.toFloat().contains (e.position) ? juce::MouseCursor::PointingHandCursor
                                                                            : juce::MouseCursor::NormalCursor);
}

void WaveformView::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    // Decided once at the press, so the whole gesture either zooms or acts as a click or drag-out.
    inZoomStrip = getLayout().zoomStrip.toFloat().contains (e.position);
    zoomAtDragStart = zoom;
}

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    if (inZoomStrip)
    {
        // Dragging down by the waveform's height shows the whole sample.
        const auto height = juce::jmax (1, getLayout().H);
        // Example: H = 124, zoomAtDragStart = 0.13, and dragging 62 px down gives 0.13 + 0.5 =
        // 0.63. Dragging up lowers zoom toward 0.05.
        zoom = juce::jlimit (minimumZoom, 1.0f, zoomAtDragStart + (float) e.getDistanceFromDragStartY() / (float) height);
        repaint();
        return;
    }

    // At most one drag-out per gesture, and only when there is a sample.
    if (! dragStarted && e.getDistanceFromDragStart() > dragThreshold && sample.getNumSamples() >= 1)
        startDragOut();
}

void WaveformView::mouseUp (const juce::MouseEvent& e)
{
    // A gesture that dragged out, or that began in the zoom strip, neither plays nor opens the
    // options, even when the mouse did not move.
    if (dragStarted || inZoomStrip)
        return;

    if (getLayout().headerText.toFloat().contains (e.position))
    {
        if (onOpenOptions != nullptr)
            onOpenOptions();
    }
    else if (onPlay != nullptr)
    {
        onPlay();
    }
}

void WaveformView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (getLayout().zoomStrip.toFloat().contains (e.position))
    {
        // Restores the default of 0.13, the same value the view starts with.
        zoom = defaultZoom;
        repaint();
    }
}

//==============================================================================
void WaveformView::updateColumns (int shown, int count)
{
    // Any unchanged key means the cached extents still match, so the method returns at once.
    if (columns.sampleVersion == sampleVersion && columns.start == cropStart && columns.shown == shown && columns.count == count)
        return;

    columns.sampleVersion = sampleVersion;
    columns.start = cropStart;
    columns.shown = shown;
    columns.count = count;
    columns.hi.assign ((size_t) count, 0.0f);
    columns.lo.assign ((size_t) count, 0.0f);

    // Samples per column. Example: shown 1040 over 364 columns gives about 2.857, so column 0
    // covers offsets 0 to 2 and column 1 covers 2 to 5. Neighbouring ranges share a sample, so no
    // sample falls between two columns.
    const auto step = (float) shown / (float) count;
    const auto end = cropStart + shown;

    for (int c = 0; c < count; ++c)
    {
        const auto first = juce::jmax (0, cropStart + (int) std::floor (step * (float) c));
        // Clamped to the shown part, so float rounding never reads past it.
        const auto last = juce::jmin (end, cropStart + (int) std::ceil (step * (float) (c + 1)));
        auto hi = 0.0f;
        // Both extents start at zero, so every column reaches the centre line.
        auto lo = 0.0f;

        if (last > first)
        {
            for (int ch = 0; ch < sample.getNumChannels(); ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (sample.getReadPointer (ch, first), last - first);
                hi = juce::jmax (hi, range.getEnd());
                lo = juce::jmin (lo, range.getStart());
            }
        }

        columns.hi[(size_t) c] = hi;
        columns.lo[(size_t) c] = lo;
    }
}

void WaveformView::paint (juce::Graphics& g)
{
    const auto l = getLayout();
    const auto accent = panelAccent (*this);
    const auto ink = contrastColour (accent);
    const auto secondary = secondaryTextColour (accent);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (accent);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (lineColour (*this));
    // Inset by half the 1.2 px stroke, so the outline stays inside the component.
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f), 16.0f, 1.2f);

    const juce::String title ("OUTPUT SAMPLE");
    const auto titleFont = getTitleFont (15.0f);
    const auto available = l.headerText.getWidth();
    // The title is cut to the header width, so the format text below gets whatever width is left.
    const auto tw = juce::jmin (available, (int) std::ceil (titleFont.getStringWidthFloat (title)));
    g.setColour (ink);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<int> (contentX, contentY, tw, l.hh), juce::Justification::centredLeft, true);

    const auto format = getFormatText != nullptr ? getFormatText() : juce::String();

    // The format text appears only when more than 10 px remain after the title's 10 px gap.
    if (format.isNotEmpty() && available - tw > 10)
    {
        g.setColour (secondary);
        g.setFont (getMonoFont (11.0f, false));
        g.drawText (format, juce::Rectangle<int> (contentX + tw + 10, contentY, available - tw - 10, l.hh),
                    juce::Justification::centredLeft, true);
    }

    const auto shown = getShownLength();

    // No shown samples, no channels, or no width to draw in: the panel shows the placeholder text
    // instead of a waveform.
    if (shown <= 0 || sample.getNumChannels() < 1 || l.iw <= 1)
    {
        g.setColour (secondary);
        g.setFont (getMonoFont (11.0f, false));
        g.drawText ("play or preview to render the sample", l.waveform, juce::Justification::centred, true);
        return;
    }

    const auto top = (float) l.top;
    const auto height = (float) l.H;
    const auto mid = top + height / 2.0f;

    g.setColour (lineColour (*this));
    g.fillRect (contentX, (int) mid, l.iw, 1);

    // One column per pixel of waveform width.
    const auto count = juce::jmax (1, l.iw);
    updateColumns (shown, count);
    // Full scale reaches 1 px inside the waveform area. The height has a floor of 1 px, so silence
    // still draws a line.
    const auto a = height / 2.0f - 1.0f;
    g.setColour (ink);

    // 1.3 px wide, so that neighbouring columns overlap slightly.
    for (int c = 0; c < count; ++c)
    {
        const auto hi = columns.hi[(size_t) c];
        const auto lo = columns.lo[(size_t) c];
        g.fillRect (juce::Rectangle<float> ((float) (contentX + c), mid - hi * a, 1.3f, juce::jmax (1.0f, (hi - lo) * a)));
    }

    // The preview plays the whole sample, so the playhead crosses the shown part 1 / zoom times as fast
    // and waits at its right edge once the preview has passed it.
    const auto p = zoom > 0.0001f ? juce::jlimit (0.0f, 1.0f, progress / zoom) : progress;
    // Example: progress 0.065 at zoom 0.13 gives p = 0.5, so the playhead sits mid-waveform.
    const auto x = (float) contentX + (float) l.iw * p;
    g.setColour (playheadColour);
    g.drawLine (x, top, x, top + height, 1.5f);
    g.fillEllipse (x - 3.0f, mid - 3.0f, 6.0f, 6.0f);

    g.setColour (secondary);
    g.setFont (getMonoFont (10.0f, false));
    // The hint is drawn in the same area as the zoom strip, so it marks where a drag zooms.
    g.drawText (makeZoomHint (zoom), juce::Rectangle<int> (contentX, l.top, l.iw, zoomStripHeight), juce::Justification::centred, true);
    g.setFont (getMonoFont (13.0f, false));
    g.drawText ("DRAG ANYWHERE TO EXPORT INTO YOUR DAW", l.hintStrip, juce::Justification::centred, true);
}

} // namespace qm::tonquil
