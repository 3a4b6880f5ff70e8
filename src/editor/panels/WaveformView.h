#pragma once

#include "ui/IconButtons.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qm::tonquil
{

/** The output sample as a min/max waveform from its first audible sample on. A drag in the strip at the
    top of the waveform sets how much of it is shown and exported; a click plays the preview, a click on
    the header opens the options, and a drag elsewhere hands the shown part to the host as a WAV file.
    Everything it needs from outside comes through its callbacks. Message thread only. */
class WaveformView : public juce::Component
{
public:
    WaveformView();
    ~WaveformView() override;

    /** Takes a copy of a rendered sample and finds its first audible sample. */
    void setSample (const juce::AudioBuffer<float>& buffer, double rate);

    /** Writes the shown part of the sample as a 24-bit WAV into the drag folder, under a name no other
        file there has; returns the written file, or an empty File when nothing was written. */
    juce::File writeDragFile();

    /** The folder the drag files go to: "TONQUIL" in the system's temporary folder, or the test folder. */
    static juce::File getDragFolder();

    /** Points the drag folder at `folder`; an empty File restores the default. */
    static void setDragFolderForTesting (const juce::File& folder);

    /** What the operating-system drag is given for `file`. JUCE's X11 drag source puts a plain path after
        "file://" without escaping it, so on Linux this is the file's escaped URI, which JUCE passes on as
        it is; elsewhere it is the full path. */
    static juce::String makeExternalDragPath (const juce::File& file);

    /** The text of the hint in the zoom strip for a zoom value. */
    static juce::String makeZoomHint (float zoomValue);

    /** The areas that painting and the mouse share, in px, from the view's size. */
    struct Layout
    {
        int iw = 0, ih = 0, hh = 0, top = 0, H = 0, hs = 0;
        juce::Rectangle<int> headerText, waveform, zoomStrip, hintStrip;
    };

    Layout getLayout() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onExport;
    std::function<void (bool)> onRrExportChanged;
    std::function<juce::String()> getCategoryName;
    std::function<juce::String()> getFormatText;
    std::function<void()> onOpenOptions;
    std::function<void()> onPlay;

    /** Changed only through setSample. */
    juce::AudioBuffer<float> sample;
    double sampleRate = 48000.0;
    int cropStart = 0;
    float progress = 0.0f;
    bool dragStarted = false;
    bool inZoomStrip = false;
    float zoom = defaultZoom;
    float zoomAtDragStart = defaultZoom;

    ExportButton exportButton { "Export" };
    juce::TextButton rrExportButton { "RR EXPORT" };

    static constexpr float defaultZoom = 0.13f;

private:
    int getShownLength() const;
    void startDragOut();
    void updateColumns (int shown, int cols);

    // The waveform's column extents, recomputed only when the sample, the crop, the shown length or the
    // number of columns change, so that a repaint (the playhead moves many times a second) only draws.
    struct Columns
    {
        std::uint64_t sampleVersion = 0;
        int start = -1, shown = -1, count = -1;
        std::vector<float> hi, lo;
    };

    std::uint64_t sampleVersion = 1;
    Columns columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};

} // namespace qm::tonquil
