#include "GuiTestSupport.h"
#include "editor/panels/WaveformView.h"
#include "render/ExportWriters.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qm::tonquil::test
{
namespace
{
    const juce::Colour paper { 0xfffbf6ec };
    const juce::Colour ink { 0xff2b2723 }; // the contrast colour of paper
    const juce::Colour playheadRed { 0xffa8404c };

    /** The view at the editor's size in the plug-in's look-and-feel, its callbacks counted, its drag files
        going to a test folder whose path holds a space. */
    class WaveformViewTest : public ::testing::Test
    {
    protected:
        WaveformViewTest()
        {
            WaveformView::setDragFolderForTesting (dragFolder);
            view.setLookAndFeel (&lookAndFeel);
            view.setSize (524, 216);
            view.onPlay = [this] { ++plays; };
            view.onOpenOptions = [this] { ++options; };
            view.onExport = [this] { ++exports; };
            view.onRrExportChanged = [this] (bool on) { rrChanges.push_back (on); };
            view.getCategoryName = [] { return juce::String ("Kick"); };
        }

        ~WaveformViewTest() override
        {
            view.setLookAndFeel (nullptr);
            WaveformView::setDragFolderForTesting ({});
        }

        juce::Array<juce::File> dragFiles() const
        {
            return dragFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
        }

        TempFolder temp;
        const juce::File dragFolder = temp.getChild ("drag folder");
        TonquilLookAndFeel lookAndFeel;
        WaveformView view;
        int plays = 0, options = 0, exports = 0;
        std::vector<bool> rrChanges;
    };

    /** Noise within +-0.5 after `silence` samples of silence, starting at 0.5; channel c is scaled by
        1 / (c + 1). */
    juce::AudioBuffer<float> makeNoiseAfterSilence (int channels, int length, int silence)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();
        juce::Random random (7);

        for (int i = silence; i < length; ++i)
        {
            const auto v = i == silence ? 0.5f : random.nextFloat() - 0.5f;

            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, v / (float) (c + 1));
        }

        return buffer;
    }

    /** Whether `uri` holds only characters a URI may hold, every '%' starting an escape. */
    bool isValidUriText (const juce::String& uri)
    {
        const juce::String allowed ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/%");

        for (int i = 0; i < uri.length(); ++i)
        {
            if (! allowed.containsChar (uri[i]))
                return false;

            const auto escape = uri.substring (i + 1, i + 3);

            if (uri[i] == '%' && (escape.length() != 2 || ! escape.containsOnly ("0123456789ABCDEFabcdef")))
                return false;
        }

        return true;
    }
} // namespace

//==============================================================================
TEST_F (WaveformViewTest, ButtonsAndAreasFollowTheSize)
{
    using R = juce::Rectangle<int>;
    const struct { int w, h; R exportButton, rrExport, headerText, waveform, zoomStrip, hintStrip; } cases[] {
        { 524, 216, { 484, 15, 22, 22 }, { 394, 15, 84, 22 }, { 18, 15, 376, 22 }, { 18, 45, 488, 140 }, { 18, 45, 488, 26 }, { 18, 185, 488, 16 } },
        { 200, 100, { 160, 15, 22, 22 }, { 70, 15, 84, 22 }, { 18, 15, 52, 22 }, { 18, 45, 164, 24 }, { 18, 45, 164, 24 }, { 18, 69, 164, 16 } },
        { 60, 40, { 32, 15, 10, 10 }, { 18, 15, 8, 10 }, { 18, 15, 0, 10 }, { 18, 25, 24, 0 }, { 18, 25, 24, 0 }, { 18, 25, 24, 0 } },
        { 30, 20, { 18, 15, 0, 0 }, { 18, 15, 0, 0 }, { 18, 15, 0, 0 }, { 18, 15, 0, 0 }, { 18, 15, 0, 0 }, { 18, 15, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        view.setSize (c.w, c.h);
        const auto layout = view.getLayout();
        EXPECT_EQ (view.exportButton.getBounds(), c.exportButton);
        EXPECT_EQ (view.rrExportButton.getBounds(), c.rrExport);
        EXPECT_EQ (layout.headerText, c.headerText);
        EXPECT_EQ (layout.waveform, c.waveform);
        EXPECT_EQ (layout.zoomStrip, c.zoomStrip);
        EXPECT_EQ (layout.hintStrip, c.hintStrip);
    }

    EXPECT_EQ (view.exportButton.getName(), "Export");
    EXPECT_EQ (view.exportButton.getTooltip(), "Export your new sample to a folder (set in Options).");
    EXPECT_EQ (view.rrExportButton.getButtonText(), "RR EXPORT");
    EXPECT_TRUE (view.rrExportButton.getClickingTogglesState());
    EXPECT_FALSE (view.rrExportButton.getWantsKeyboardFocus());
    EXPECT_FALSE (view.exportButton.getWantsKeyboardFocus());
    EXPECT_EQ (view.rrExportButton.findColour (juce::TextButton::buttonColourId), juce::Colours::white);
    EXPECT_EQ (view.rrExportButton.findColour (juce::TextButton::buttonOnColourId), playheadRed);
}

TEST_F (WaveformViewTest, CropStartsAtTheFirstAudibleSampleWithinNinetyPercent)
{
    // A value in one channel at one index on silence, or a constant level throughout.
    const struct { const char* name; int channels, length, index; float value, level; int expected; } cases[] {
        { "impulse in the second channel", 2, 48000, 1234, 0.5f, 0.0f, 1234 },
        { "negative impulse", 1, 48000, 1234, -0.002f, 0.0f, 1234 },
        { "impulse at the level", 1, 48000, 1234, 0.001f, 0.0f, 43200 },
        { "quiet throughout", 2, 1000, 0, 0.0f, 0.001f, 900 },
        { "impulse beyond 90 %", 1, 1000, 950, 0.5f, 0.0f, 900 },
        { "one loud frame", 2, 1, 0, 0.5f, 0.0f, 0 },
        { "one quiet frame", 1, 1, 0, 0.0f, 0.0f, 0 },
        { "no frames", 2, 0, -1, 0.0f, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> buffer (c.channels, c.length);

        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.level, c.length);

        if (c.index >= 0)
            buffer.setSample (c.channels - 1, c.index, c.value);

        view.cropStart = -5;
        view.zoom = 0.4f;
        view.setSample (buffer, 44100.0);
        EXPECT_EQ (view.cropStart, c.expected);
        EXPECT_EQ (view.sample.getNumSamples(), c.length);
        EXPECT_EQ (view.sampleRate, 44100.0);
        EXPECT_EQ (view.zoom, 0.4f); // the zoom outlives new samples
    }
}

TEST_F (WaveformViewTest, ZoomHintText)
{
    const juce::String rest (juce::CharPointer_UTF8 ("%  \xc2\xb7  DRAG UP / DOWN TO ZOOM"));
    const struct { float zoom; juce::String text; } cases[] {
        { 0.13f, "CROP 13" + rest },
        { 0.125f, "CROP 12" + rest }, // a half goes to the even neighbour
        { 0.05f, "CROP 5" + rest },
        { 0.998f, "CROP 100" + rest },
        { 0.999f, "DRAG UP / DOWN HERE TO ZOOM / CROP" },
        { 1.0f, "DRAG UP / DOWN HERE TO ZOOM / CROP" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WaveformView::makeZoomHint (c.zoom), c.text) << c.zoom;
}

TEST_F (WaveformViewTest, ColumnsSpanTheMinimumAndMaximumOfEveryChannel)
{
    // 488 columns of 100 samples each. The first half: channel 0 alternates A and 0, channel 1 0 and -B,
    // every 10 samples; the second half: both alternate C and -C every 4000 samples (40 columns).
    // Amplitudes are whole pixels of the scale a = 140 / 2 - 1 = 69 around the centre line at y 115.
    const auto a = 69.0f;
    const auto pa = 46.0f, pb = 23.0f, pc = 30.0f;
    juce::AudioBuffer<float> buffer (2, 48800);

    for (int i = 0; i < 48800; ++i)
    {
        const bool fastOn = (i / 10) % 2 == 0;
        const bool slowOn = ((i - 24400) / 4000) % 2 == 0;
        buffer.setSample (0, i, i < 24400 ? (fastOn ? pa / a : 0.0f) : (slowOn ? pc / a : -pc / a));
        buffer.setSample (1, i, i < 24400 ? (fastOn ? 0.0f : -pb / a) : (slowOn ? pc / a : -pc / a));
    }

    view.setSample (buffer, 48000.0);
    view.zoom = 1.0f;
    ASSERT_EQ (view.cropStart, 0);
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    writePng (image, screenshotFolder().getChildFile ("waveform-columns.png"));

    const struct { int column, y0, y1; } cases[] {
        { 30, 115 - 46, 115 + 23 },  // both channels count
        { 200, 115 - 46, 115 + 23 },
        { 250, 115 - 30, 115 },      // lo starts at 0
        { 300, 115, 115 + 30 },      // hi starts at 0
        { 470, 115, 115 + 30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.column);
        const auto x = 18 + c.column;

        for (int y = c.y0 + 1; y < c.y1 - 1; ++y)
            EXPECT_TRUE (coloursClose (image.getPixelAt (x, y), ink, 8)) << y;

        EXPECT_EQ (image.getPixelAt (x, c.y0 - 2), paper);
        EXPECT_EQ (image.getPixelAt (x, c.y1 + 1), paper);
    }

    // Crop and zoom show a part: the crop finds the slow square at 24400 and half of the rest is shown, in
    // columns of 25 samples, so the square's halves take 160 columns each, starting upwards.
    juce::AudioBuffer<float> cropped (2, 48800);
    cropped.clear();
    cropped.copyFrom (0, 24400, buffer, 0, 24400, 24400);
    cropped.copyFrom (1, 24400, buffer, 1, 24400, 24400);
    view.setSample (cropped, 48000.0);
    ASSERT_EQ (view.cropStart, 24400);
    view.zoom = 0.5f;
    const auto zoomed = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);

    for (const auto column : { 40, 159, 161, 200, 400 })
    {
        SCOPED_TRACE (column);
        const auto x = 18 + column;
        const bool up = column < 160 || column >= 320;
        EXPECT_TRUE (coloursClose (zoomed.getPixelAt (x, up ? 100 : 130), ink, 8));
        EXPECT_EQ (zoomed.getPixelAt (x, up ? 130 : 100), paper);
    }

    // The whole rest in columns of 50 samples: halves of 80 columns.
    view.zoom = 1.0f;
    const auto whole = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (coloursClose (whole.getPixelAt (18 + 120, 130), ink, 8));
    EXPECT_EQ (whole.getPixelAt (18 + 120, 100), paper);
}

TEST_F (WaveformViewTest, WithNothingShownTheViewAsksForARender)
{
    // The playhead comes with the waveform.
    const auto playheadPixels = [this]
    {
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        const auto area = view.getLayout().waveform;
        return area.getWidth() * area.getHeight() - countPixelsDifferentFrom (image, area, playheadRed, 8);
    };

    EXPECT_EQ (playheadPixels(), 0); // before the first render

    // With zoom 0.05, 10 samples show one, 9 show none; a drag file always holds one.
    view.zoom = 0.05f;
    juce::AudioBuffer<float> nine (1, 9);
    juce::FloatVectorOperations::fill (nine.getWritePointer (0), 0.5f, 9);
    view.setSample (nine, 48000.0);
    EXPECT_EQ (playheadPixels(), 0);

    const auto file = view.writeDragFile();
    ASSERT_TRUE (file.existsAsFile());
    const auto written = readAudioFile (file);
    ASSERT_TRUE (written.ok);
    EXPECT_EQ (written.audio.getNumSamples(), 1);
    EXPECT_NEAR (written.audio.getSample (0, 0), 0.5f, 1.0f / 8388608.0f);

    juce::AudioBuffer<float> ten (1, 10);
    juce::FloatVectorOperations::fill (ten.getWritePointer (0), 0.5f, 10);
    view.setSample (ten, 48000.0);
    EXPECT_GT (playheadPixels(), 0);
}

//==============================================================================
TEST_F (WaveformViewTest, ZoomStripDragsDoubleClicksAndClicks)
{
    view.setSample (makeNoiseAfterSilence (2, 48000, 0), 48000.0);
    showOnDesktop (view);
    PeerInput input (view);

    // Presses at different places, so that no two of them make a double click.
    const struct { float dy, expected; } drags[] {
        { 122.0f, 1.0f },
        { 121.0f, 0.13f + 121.0f / 140.0f },
        { 70.0f, 0.63f },
        { -300.0f, 0.05f },
    };
    float x = 40.0f;

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.dy);
        view.zoom = 0.13f;
        const juce::Point<float> start (x += 60.0f, 60.0f);
        input.press (start);
        input.drag (start.translated (0.0f, d.dy / 2.0f));
        input.drag (start.translated (0.0f, d.dy));
        EXPECT_FLOAT_EQ (view.zoom, d.expected);
        input.release (start.translated (0.0f, d.dy));
    }

    // A press in the strip released without moving, and a double click there.
    input.click ({ 450.0f, 50.0f });
    EXPECT_FLOAT_EQ (view.zoom, 0.05f);
    input.click ({ 450.0f, 50.0f });
    EXPECT_FLOAT_EQ (view.zoom, 0.13f);
    EXPECT_EQ (plays, 0);
    EXPECT_EQ (options, 0);
    EXPECT_TRUE (dragFiles().isEmpty());

    // The header text area opens the options and shows the pointing hand; everything else plays.
    const struct { float x, y; bool opensOptions; } clicks[] {
        { 40.0f, 26.0f, true },    // on the title
        { 300.0f, 20.0f, true },   // where the format line goes
        { 393.0f, 36.0f, true },
        { 10.0f, 100.0f, false },  // margin
        { 200.0f, 120.0f, false }, // waveform below the strip
        { 260.0f, 192.0f, false }, // hint strip
        { 440.0f, 40.0f, false },  // the gap under the buttons
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto before = std::make_pair (options, plays);
        input.move ({ c.x, c.y });
        EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (c.opensOptions ? juce::MouseCursor::PointingHandCursor
                                                                             : juce::MouseCursor::NormalCursor));
        input.click ({ c.x, c.y });
        EXPECT_EQ (options, before.first + (c.opensOptions ? 1 : 0));
        EXPECT_EQ (plays, before.second + (c.opensOptions ? 0 : 1));
    }

    // A double click outside the strip plays twice and leaves the zoom alone.
    view.zoom = 0.5f;
    input.click ({ 120.0f, 150.0f });
    input.click ({ 120.0f, 150.0f });
    EXPECT_EQ (plays, 6);
    EXPECT_FLOAT_EQ (view.zoom, 0.5f);

    // The buttons take their own clicks.
    const auto before = std::make_pair (options, plays);
    input.click (input.centreOf (view.rrExportButton));
    input.click (input.centreOf (view.rrExportButton));
    input.click (input.centreOf (view.exportButton));
    EXPECT_EQ (rrChanges, (std::vector<bool> { true, false }));
    EXPECT_EQ (exports, 1);
    EXPECT_EQ (std::make_pair (options, plays), before);
}

TEST_F (WaveformViewTest, DraggingOutWritesTheShownPartOnceAndDoesNotPlay)
{
    showOnDesktop (view);
    PeerInput input (view);

    // Without a sample no file is written; a click still plays.
    input.press ({ 200.0f, 120.0f });
    input.drag ({ 230.0f, 120.0f });
    input.release ({ 230.0f, 120.0f });
    EXPECT_TRUE (dragFiles().isEmpty());
    input.click ({ 150.0f, 150.0f });
    EXPECT_EQ (plays, 2);

    view.setSample (makeNoiseAfterSilence (2, 48000, 300), 48000.0);
    view.zoom = 0.25f;
    plays = 0;

    // 6 px is still a click's wobble; the seventh starts the drag, which happens once per press.
    input.press ({ 200.0f, 120.0f });
    input.drag ({ 206.0f, 120.0f });
    EXPECT_TRUE (dragFiles().isEmpty());
    input.drag ({ 207.0f, 120.0f });
    EXPECT_TRUE (view.dragStarted);
    EXPECT_EQ (dragFiles().size(), 1);
    input.drag ({ 260.0f, 150.0f });
    input.drag ({ 200.0f, 120.0f });
    input.release ({ 200.0f, 120.0f });
    ASSERT_EQ (dragFiles().size(), 1);
    EXPECT_EQ (plays, 0);
    EXPECT_EQ (options, 0);

    const auto file = dragFiles().getFirst();
    EXPECT_TRUE (file.getFileName().startsWith ("KICK_"));
    const auto written = readAudioFile (file);
    ASSERT_TRUE (written.ok);
    EXPECT_EQ (written.audio.getNumSamples(), juce::roundToInt (0.25 * (48000 - 300)));
}

TEST_F (WaveformViewTest, DragFileHoldsTheCroppedAndZoomedPartIn24Bits)
{
    const auto source = makeNoiseAfterSilence (2, 48000, 1234);
    view.setSample (source, 44100.0);
    ASSERT_EQ (view.cropStart, 1234);

    // count = round (zoom x (48000 - 1234)), halves away from zero, at least one.
    const struct { float zoom; int expected; } cases[] {
        { 0.13f, 6080 },
        { 0.5f, 23383 },
        { 1.0f, 46766 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom);
        view.zoom = c.zoom;
        const auto file = view.writeDragFile();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), dragFolder);

        const auto back = readAudioFile (file);
        ASSERT_TRUE (back.ok);
        EXPECT_EQ (back.formatName, "WAV file");
        EXPECT_EQ (back.bitsPerSample, 24u);
        EXPECT_FALSE (back.usesFloatingPointData);
        EXPECT_EQ (back.sampleRate, 44100.0);
        ASSERT_EQ (back.audio.getNumChannels(), 2);
        ASSERT_EQ (back.audio.getNumSamples(), c.expected);

        auto worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.expected; ++i)
                worst = juce::jmax (worst, std::abs (back.audio.getSample (ch, i) - source.getSample (ch, 1234 + i)));

        EXPECT_LE (worst, 1.0f / 8388608.0f);
    }
}

TEST_F (WaveformViewTest, ASecondDragFileOfTheSameSecondKeepsTheFirst)
{
    view.setSample (makeNoiseAfterSilence (1, 4800, 0), 48000.0);
    juce::File first, second;

    // Two writes fall into one second all but always; a fresh folder for each try.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        WaveformView::setDragFolderForTesting (dragFolder.getChildFile (juce::String (attempt)));
        view.zoom = 1.0f;
        first = view.writeDragFile();
        view.zoom = 0.5f;
        second = view.writeDragFile();

        if (second.getFileName().startsWith (first.getFileNameWithoutExtension()))
            break;
    }

    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_EQ (second.getFileName(), first.getFileNameWithoutExtension() + "_2.wav");
    EXPECT_EQ (readAudioFile (first).audio.getNumSamples(), 4800);
    EXPECT_EQ (readAudioFile (second).audio.getNumSamples(), 2400);
}

TEST_F (WaveformViewTest, DragPathIsAValidFileUriForAnyFolderName)
{
    // The folder is created when missing.
    const auto folder = temp.getChild (juce::CharPointer_UTF8 ("drag folder \xc3\xa9 100%+#"));
    WaveformView::setDragFolderForTesting (folder);
    view.getCategoryName = nullptr;
    view.setSample (makeNoiseAfterSilence (1, 480, 0), 48000.0);
    const auto file = view.writeDragFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("HIT_"));

    const auto uri = WaveformView::makeExternalDragPath (file);
   #if JUCE_LINUX || JUCE_BSD
    EXPECT_TRUE (uri.startsWith ("file:///")) << uri;
    EXPECT_TRUE (isValidUriText (uri)) << uri;
    EXPECT_TRUE (uri.contains ("drag%20folder%20%C3%A9%20100%25%2B%23")) << uri;
    // JUCE's X11 drag source passes a text that looks like a URI on unchanged.
    EXPECT_TRUE (uri.matchesWildcard ("?*://*", false));
    // It reads back to the file, as a file manager would and as JUCE's own X11 drop target does.
    EXPECT_EQ (juce::URL (uri).getLocalFile(), file);
    EXPECT_EQ (juce::URL::removeEscapeChars (uri.replace ("+", "%2B").replace ("file://", {})), file.getFullPathName());
   #else
    EXPECT_EQ (uri, file.getFullPathName());
   #endif

   #if JUCE_LINUX || JUCE_BSD
    // The default folder lies in the system's temporary folder, wherever TMPDIR points.
    WaveformView::setDragFolderForTesting ({});
    const auto tmp = temp.getChild ("tmp dir");
    const auto* oldTmp = std::getenv ("TMPDIR");
    const std::optional<std::string> savedTmp = oldTmp != nullptr ? std::optional<std::string> (oldTmp) : std::nullopt;
    setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    const auto defaultFolder = WaveformView::getDragFolder();
    const auto defaultUri = WaveformView::makeExternalDragPath (defaultFolder.getChildFile (makeDragFileName ("Kick")));

    if (savedTmp.has_value())
        setenv ("TMPDIR", savedTmp->c_str(), 1);
    else
        unsetenv ("TMPDIR");

    EXPECT_EQ (defaultFolder, tmp.getChildFile ("TONQUIL"));
    EXPECT_TRUE (isValidUriText (defaultUri)) << defaultUri;
    EXPECT_TRUE (defaultUri.contains ("/tmp%20dir/TONQUIL/KICK_")) << defaultUri;
   #endif
}

} // namespace qm::tonquil::test
