/*
 * Tests MultibandVisualizer against the fixture's processor, covering its layout, its
 * log-frequency axis and its frequency texts. It covers the slope menu bound to xover_slope, and
 * how mouse drags, clicks and double clicks move the xover_low and xover_high handles. It checks
 * band labels built from global_tag and each slot's band, and that repaints happen only when
 * something has changed. Shown puts a visualizer in an editor-sized window on the desktop, and
 * CountingVisualizer counts paints so tests can wait for or rule out repaints. A final stress test
 * creates and destroys visualizers while another thread automates the crossover parameters.
 */
#include "ProcessorFixture.h"
#include "editor/panels/MultibandVisualizer.h"
#include "processor/TonquilProcessor.h"
#include "ui/EmbeddedFonts.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qm::tonquil::test
{
namespace
{

    /** Counts its paints. */
    struct CountingVisualizer : public MultibandVisualizer
    {
        using MultibandVisualizer::MultibandVisualizer;

        // Counts each paint before drawing as usual; paints are counted only on the message
        // thread.
        void paint (juce::Graphics& g) override
        {
            ++paints;
            MultibandVisualizer::paint (g);
        }

        int paints = 0;
    };

    /** The number of pixels of `area` within `tolerance` of `colour`. */
    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        // Subtracting the differing pixels from the area's size gives the pixels within tolerance
        // of the colour.
        return area.getWidth() * area.getHeight() - countPixelsDifferentFrom (image, area, colour, tolerance);
    }

    // The editor's size of the visualizer, and its plot there.
    constexpr int editorWidth = 524;
    constexpr int editorHeight = 216;
    // The plot is the editor size less 18 px at each side (524 - 36 = 488), and runs from y 47
    // down to 15 px above the bottom.
    const juce::Rectangle<int> editorPlot { 18, 47, 488, 154 };

    // This is the inverse of the log axis: x 18 gives 20 Hz and x 506 gives 20 kHz. The midpoint,
    // x 262, gives 20 × √1000, about 632 Hz.
    float frequencyAt (int x)
    {
        return 20.0f * std::pow (1000.0f, (float) (x - editorPlot.getX()) / (float) editorPlot.getWidth());
    }
} // namespace

class MultibandVisualizerTest : public ProcessorFixture
{
protected:
    // Reads a parameter in Hz through the visualizer's own conversion, so expectations compare
    // against plain frequencies.
    float hz (const juce::String& id) { return MultibandVisualizer::getParameterHz (&parameter (id)); }

    /** The visualizer filling a window of the editor's size on the desktop. */
    template <typename Visualizer = MultibandVisualizer>
    struct Shown
    {
        // Takes the look-and-feel from the test, so the test must outlive every Shown.
        Shown (MultibandVisualizerTest& test, int w = editorWidth, int h = editorHeight)
            : window (test.lookAndFeel, w, h), visualizer (*test.processor)
        {
            window.addAndMakeVisible (visualizer);
            visualizer.setBounds (window.getLocalBounds());
            showOnDesktop (window);
        }

        juce::Image snapshot() { return window.createComponentSnapshot (window.getLocalBounds()); }

        LookAndFeelWindow window;
        // Declared after the window, so the visualizer is destroyed before the window that holds
        // it.
        Visualizer visualizer;
    };

    /** The pixels in contrast colour inside a handle's circle at frequency `hz`. */
    int handlePixels (const juce::Image& image, MultibandVisualizer& v, float frequency)
    {
        // The handle's circle is measured as a 14 px square centred on the handle's x, 2 px below
        // the top of the plot.
        const auto x = juce::roundToInt (v.frequencyToX (frequency));
        return countPixelsNear (image, { x - 7, v.plotArea.getY() + 2, 14, 14 }, contrastColour (lookAndFeel.accentColour));
    }

    TonquilLookAndFeel lookAndFeel;
};

//==============================================================================
TEST_F (MultibandVisualizerTest, LaysOutTheSlopeMenuAndThePlot)
{
    // At the editor size the menu is 104 × 24 with its right edge at 506; at 100 × 40 the plot has
    // no height left.
    MultibandVisualizer visualizer (*processor);

    const struct
    {
        int w, h;
        juce::Rectangle<int> menu, plot;
    } cases[] {
        { editorWidth, editorHeight, { 402, 15, 104, 24 }, editorPlot },
        // The menu keeps its size, centred on what is left of the header's end.
        { 100, 40, { -2, 8, 104, 24 }, { 18, 25, 64, 0 } },
        { 0, 0, { -34, 3, 104, 24 }, { 18, 15, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        visualizer.setSize (c.w, c.h);
        EXPECT_EQ (visualizer.slopeBox.getBounds(), c.menu);
        EXPECT_EQ (visualizer.plotArea, c.plot);
    }
}

TEST_F (MultibandVisualizerTest, MapsFrequenciesOnTheLogAxisAndFormatsThem)
{
    MultibandVisualizer visualizer (*processor);
    visualizer.setSize (editorWidth, editorHeight);

    EXPECT_NEAR (visualizer.frequencyToX (20.0f), 18.0f, 1e-3);
    // 18 + 488 × log(500 / 20) / log(1000) = 18 + 488 × 0.466 ≈ 245.4.
    EXPECT_NEAR (visualizer.frequencyToX (500.0f), 245.4f, 0.05);
    EXPECT_NEAR (visualizer.frequencyToX (4000.0f), 392.3f, 0.05);
    EXPECT_NEAR (visualizer.frequencyToX (20000.0f), 506.0f, 1e-3);
    EXPECT_NEAR (visualizer.xToFrequency (visualizer.frequencyToX (1234.0f)), 1234.0f, 0.1);
    // xToFrequency clamps: x values left of the plot give 20 Hz, and those right of it give 20
    // kHz.
    EXPECT_NEAR (visualizer.xToFrequency (-50.0f), 20.0f, 1e-3);
    EXPECT_NEAR (visualizer.xToFrequency (900.0f), 20000.0f, 0.1);

    const struct
    {
        float hz;
        const char* text;
    } texts[] {
        { 20.0f, "20Hz" }, { 499.6f, "500Hz" }, { 500.0f, "500Hz" }, { 1000.0f, "1kHz" }, { 1234.0f, "1.23kHz" },
        { 1500.0f, "1.5kHz" }, { 4000.0f, "4kHz" }, { 10000.0f, "10kHz" }, { 12000.0f, "12kHz" }, { 12345.0f, "12.3kHz" },
    };

    // Below 1 kHz the whole number of Hz is shown, with 499.6 rounding to 500. From 1 kHz up, the
    // texts fit three significant digits with trailing zeros dropped.
    for (const auto& t : texts)
        EXPECT_EQ (MultibandVisualizer::formatFrequency (t.hz), t.text) << t.hz;
}

TEST_F (MultibandVisualizerTest, SlopeMenuOffersTheSlopesAndFollowsTheParameter)
{
    Shown<> shown (*this);
    auto& box = shown.visualizer.slopeBox;

    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "12 dB/oct");
    EXPECT_EQ (box.getItemText (2), "48 dB/oct");
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_FALSE (box.getWantsKeyboardFocus());
    EXPECT_TRUE ((bool) box.getProperties()["big"]);
    EXPECT_EQ (box.getTooltip(), "Crossover slope: 12 / 24 / 48 dB per octave.");
    EXPECT_TRUE (shown.visualizer.getTooltip().startsWith ("Drag the x1 / x2 handles"));

    // The item id is the slope value plus one, and the box is read at once, without pumping
    // messages.
    setFromHost ("xover_slope", 2.0f);
    EXPECT_EQ (box.getSelectedId(), 3);

    // Picking id 1 writes the raw value 0, the inverse of the mapping above.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->parameters.getRawParameterValue ("xover_slope")->load(), 0.0f);
}

TEST_F (MultibandVisualizerTest, DraggingMovesTheNearerHandleWithinItsRange)
{
    Shown<> shown (*this);
    auto& v = shown.visualizer;
    PeerInput input (shown.window);

    const struct
    {
        const char* name;
        float lowBefore, highBefore;
        int pressX, dragX;
        float lowAfter, highAfter;
    } cases[] {
        // x1 stops at 2000 Hz even beyond x2, so the handles cross.
        { "x1 far right", 500.0f, 1000.0f, 245, 520, 2000.0f, 1000.0f },
        { "x2 far left", 500.0f, 4000.0f, 392, 0, 500.0f, 1000.0f },
        { "x1 far left", 500.0f, 4000.0f, 245, 0, 100.0f, 4000.0f },
        { "x2 far right", 500.0f, 4000.0f, 392, 520, 500.0f, 12000.0f },
        { "x1 within its range", 500.0f, 4000.0f, 245, 300, frequencyAt (300), 4000.0f },
        // A click moves the nearer handle to the click: a little left of the middle is x1's, right of it x2's.
        { "click left of the middle", 500.0f, 4000.0f, 318, 318, frequencyAt (318), 4000.0f },
        { "click right of the middle", 500.0f, 4000.0f, 320, 320, 500.0f, frequencyAt (320) },
        // With both handles at one place every click is a tie, which goes to x1.
        { "tie", 1500.0f, 1500.0f, 200, 200, frequencyAt (200), 1500.0f },
        { "tie, clamped", 1500.0f, 1500.0f, 480, 480, 2000.0f, 1500.0f },
    };

    float y = 60.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setFromHost ("xover_low", c.lowBefore);
        setFromHost ("xover_high", c.highBefore);

        // Each case presses at another height, so that no two presses make a double click.
        input.press ({ (float) c.pressX, y });
        // A midway step first, so the handle is moved by a real drag rather than one jump.
        input.drag ({ (float) (c.pressX + c.dragX) / 2.0f, y });
        input.drag ({ (float) c.dragX, y });
        input.release ({ (float) c.dragX, y });
        y += 12.0f;

        // The tolerance is 0.1 % of the expected frequency.
        EXPECT_NEAR (hz ("xover_low"), c.lowAfter, c.lowAfter * 1e-3f);
        EXPECT_NEAR (hz ("xover_high"), c.highAfter, c.highAfter * 1e-3f);
    }

    // Nine cases, 12 px apart from y 60, end at 168, so every press stayed inside the plot, which
    // ends at 201.
    EXPECT_LT (y, (float) v.plotArea.getBottom());
}

TEST_F (MultibandVisualizerTest, DoubleClickResetsTheNearerHandle)
{
    Shown<> shown (*this);
    auto& v = shown.visualizer;
    PeerInput input (shown.window);

    const struct
    {
        const char* name;
        float lowBefore, highBefore, clickHz;
        float lowAfter, highAfter;
    } cases[] {
        { "near x2", 800.0f, 6000.0f, 6500.0f, 800.0f, 4000.0f },
        { "near x1", 800.0f, 6000.0f, 700.0f, 500.0f, 6000.0f },
        { "tie", 1500.0f, 1500.0f, 1500.0f, 500.0f, 1500.0f },
    };

    float y = 60.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setFromHost ("xover_low", c.lowBefore);
        setFromHost ("xover_high", c.highBefore);

        // Rounding to a whole pixel makes both clicks land on the same point.
        const juce::Point<float> at { (float) juce::roundToInt (v.frequencyToX (c.clickHz)), y };
        input.click (at);
        input.click (at);
        // Moving 20 px keeps the next case's clicks from joining this pair.
        y += 20.0f;

        EXPECT_NEAR (hz ("xover_low"), c.lowAfter, 0.5f);
        EXPECT_NEAR (hz ("xover_high"), c.highAfter, 0.5f);
    }
}

TEST_F (MultibandVisualizerTest, WithoutAPlotWidthTheMouseChangesNothing)
{
    // 36 wide leaves no plot width; the mapping would divide by it.
    Shown<> shown (*this, 36, 120);
    ASSERT_EQ (shown.visualizer.plotArea.getWidth(), 0);
    PeerInput input (shown.window);
    const auto low = parameter ("xover_low").getValue();
    const auto high = parameter ("xover_high").getValue();

    // The press starts at the plot's left edge, x 18, where the width is zero.
    input.press ({ 18.0f, 80.0f });
    input.drag ({ 30.0f, 80.0f });
    input.release ({ 30.0f, 80.0f });

    EXPECT_EQ (parameter ("xover_low").getValue(), low);
    EXPECT_EQ (parameter ("xover_high").getValue(), high);
}

TEST_F (MultibandVisualizerTest, BandLabelsNameTheCategoryBandAndItsSlot)
{
    MultibandVisualizer visualizer (*processor);

    const struct
    {
        float category;
        int bands[3];
        const char* labels[3];
    } cases[] {
        { 0.0f, { 0, 1, 2 }, { "BODY  S1", "SMACK  S2", "SIZZLE  S3" } },
        // The first slot that plays a band names it; a band that no slot plays shows its name alone.
        { 0.0f, { 2, 2, 0 }, { "BODY  S3", "SMACK", "SIZZLE  S1" } },
        { 1.0f, { 3, 1, 3 }, { "SUB", "KNOCK  S2", "CLICK" } },
        { 12.0f, { 1, 0, 2 }, { "LOW  S2", "MID  S1", "HIGH  S3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.labels[0]);
        // global_tag picks the band names: 0 gives BODY / SMACK / SIZZLE, 1 gives SUB / KNOCK /
        // CLICK and 12 gives LOW / MID / HIGH.
        processor->setParameterReal ("global_tag", c.category);

        for (int s = 0; s < 3; ++s)
            processor->slotStates[s].band = c.bands[s];

        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (visualizer.getBandLabel (band), c.labels[band]);
    }
}

TEST_F (MultibandVisualizerTest, BandLabelsAreDrawnAtTheBandCentres)
{
    processor->setParameterReal ("global_tag", 0.0f);
    pumpMessages (30);
    setFromHost ("xover_low", 500.0f);
    setFromHost ("xover_high", 4000.0f);

    for (int s = 0; s < 3; ++s)
        processor->slotStates[s].band = s;

    Shown<> shown (*this);
    auto& v = shown.visualizer;
    const auto image = shown.snapshot();
    writePng (image, screenshotFolder().getChildFile ("multiband_visualizer.png"));

    const auto x1 = v.frequencyToX (500.0f);
    const auto x2 = v.frequencyToX (4000.0f);
    // Each band is centred between its edges: the plot's left edge at 18, the two handles, and the
    // right edge at 506.
    const float centres[] { (18.0f + x1) / 2.0f, (x1 + x2) / 2.0f, (x2 + 506.0f) / 2.0f };
    const auto font = getMonoFont (13.0f, true);
    // 47 + 0.46 × 154 = 117.84, which rounds to 118.
    const auto labelY = juce::roundToInt (47.0f + 0.46f * 154.0f);
    const auto textColour = contrastColour (lookAndFeel.accentColour);

    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        const auto text = v.getBandLabel (band);
        const auto width = font.getStringWidthFloat (text);
        const auto left = juce::roundToInt (centres[band] - width / 2.0f);
        const auto right = juce::roundToInt (centres[band] + width / 2.0f);

        // Text colour within the label's centred width, none in a strip just outside it.
        EXPECT_GT (countPixelsNear (image, { left, labelY, right - left, 18 }, textColour, 40), 20);
        // Empty strips just outside both ends show that the text is centred, not only that it is
        // present.
        EXPECT_EQ (countPixelsNear (image, { left - 8, labelY, 5, 18 }, textColour, 40), 0);
        EXPECT_EQ (countPixelsNear (image, { right + 3, labelY, 5, 18 }, textColour, 40), 0);
    }

    // The handles sit at their frequencies, the frequency texts under them.
    EXPECT_GT (handlePixels (image, v, 500.0f), 60);
    EXPECT_GT (handlePixels (image, v, 4000.0f), 60);
    // 1500 Hz lies between the handles, so few handle pixels should be found there.
    EXPECT_LT (handlePixels (image, v, 1500.0f), 20);
}

TEST_F (MultibandVisualizerTest, RefreshRepaintsOnlyWhenTheLabelsHaveMoved)
{
    Shown<CountingVisualizer> shown (*this);
    auto& v = shown.visualizer;

    // Lets the change and whatever it posts (the category's own handling) run, and every paint it causes.
    const auto settle = [&]
    {
        for (int before = -1; before != v.paints;)
        {
            before = v.paints;
            pumpMessages (60);
        }
    };

    // Paints caused by the change settle first, so the count covers only refreshIfSlotsChanged and
    // what it triggers.
    const auto paintsAfter = [&] (const std::function<void()>& change)
    {
        change();
        settle();
        const auto before = v.paints;
        v.refreshIfSlotsChanged();
        settle();
        return v.paints - before;
    };

    // With nothing changed, the refresh must not paint.
    EXPECT_EQ (paintsAfter ([] {}), 0);

    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] {
        { "a band", [this] { processor->slotStates[1].band = 2; } },
        { "the slots version", [this] { ++processor->slotsVersion; } },
        // Custom brings no crossovers of its own, so only the names move.
        { "the category", [this] { processor->setParameterReal ("global_tag", 8.0f); } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        EXPECT_GT (paintsAfter (c.change), 0);
        // A second refresh with nothing new must not paint again, so the refresh keeps the state
        // it last painted.
        EXPECT_EQ (paintsAfter ([] {}), 0);
    }
}

TEST_F (MultibandVisualizerTest, HostChangesRepaintWithoutTheMouse)
{
    Shown<CountingVisualizer> shown (*this);
    auto& v = shown.visualizer;
    pumpMessages (30);

    for (const auto* id : { "xover_low", "xover_high", "xover_slope" })
    {
        SCOPED_TRACE (id);
        const auto before = v.paints;
        // The thread is joined before waiting, so the change has been made off the message thread
        // by the time the loop runs.
        std::thread ([&] { setFromHost (id, juce::String (id) == "xover_slope" ? 2.0f : 1800.0f); }).join();
        // Only the message loop is pumped here, with no mouse input, until a paint shows up or the
        // limit is reached.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return v.paints > before; }, 2000));
    }
}

//==============================================================================
using MultibandVisualizerThreads = MultibandVisualizerTest;

TEST_F (MultibandVisualizerThreads, HostAutomationWhileVisualizersComeAndGo)
{
    // This visualizer lives through the whole test and is checked at the end.
    Shown<CountingVisualizer> steady (*this);

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // The values cycle through 100 to 1999 Hz for x1, 1000 to 11999 Hz for x2, and slopes
            // 0 to 2.
            setFromHost ("xover_low", 100.0f + (float) (i % 1900));
            setFromHost ("xover_high", 1000.0f + (float) ((i * 7) % 11000));
            setFromHost ("xover_slope", (float) (i % 3));
            // A host block's pace, thousands of changes a second; a bare spin starves the message thread
            // under the thread sanitizer.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        LookAndFeelWindow window (lookAndFeel, editorWidth, editorHeight);
        auto visualizer = std::make_unique<MultibandVisualizer> (*processor);
        window.addAndMakeVisible (*visualizer);
        visualizer->setBounds (window.getLocalBounds());

        // Every fourth visualizer is shown on the desktop, so both shown and hidden ones are
        // destroyed under automation.
        if (round % 4 == 0)
            showOnDesktop (window);

        pumpMessages (3);
        // Repaints may still be pending for it when it goes.
        visualizer->repaint();
        // Destroying the visualizer while the window still exists, with a repaint just requested.
        visualizer.reset();
    }

    stop = true;
    // Stops and joins the host thread, then pumps to drain whatever it posted.
    host.join();
    pumpMessages (30);

    // One more host change must still reach the steady visualizer and move its x1 handle to 1000
    // Hz.
    std::thread ([this] { setFromHost ("xover_low", 1000.0f); }).join();
    const auto before = steady.visualizer.paints;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return steady.visualizer.paints > before; }, 2000));
    EXPECT_GT (handlePixels (steady.snapshot(), steady.visualizer, 1000.0f), 60);
}

} // namespace qm::tonquil::test
