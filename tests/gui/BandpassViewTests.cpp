#include "ProcessorFixture.h"
#include "editor/panels/BandpassView.h"
#include "processor/TonquilProcessor.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qm::tonquil::test
{
namespace
{
    /** The fourth slot's band-pass view at its size in the slot panel (plot 282 x 38 from (6, 8)), on the
        desktop in the plug-in's look-and-feel. */
    class BandpassViewTest : public ProcessorFixture
    {
    protected:
        BandpassViewTest()
        {
            view = std::make_unique<BandpassView> (*processor, 3);
            view->setLookAndFeel (&lookAndFeel);
            view->setSize (294, 54);
        }

        ~BandpassViewTest() override
        {
            view.reset();
        }

        float frequency() const { return processor->parameters.getRawParameterValue ("slot3_bp_freq")->load(); }
        float width() const { return processor->parameters.getRawParameterValue ("slot3_bp_width")->load(); }

        void set (float hz, float octaves)
        {
            processor->setParameterReal ("slot3_bp_freq", hz);
            processor->setParameterReal ("slot3_bp_width", octaves);
        }

        /** A press at `from` and a drag in two steps to `to`, through the window's peer. */
        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            PeerInput input (*view);
            input.press (from);
            input.drag ((from + to) / 2.0f);
            input.drag (to);
            input.release (to);
        }

        TonquilLookAndFeel lookAndFeel;
        std::unique_ptr<BandpassView> view;
    };

    constexpr float plotH = 38.0f;
} // namespace

TEST_F (BandpassViewTest, MapsFrequenciesOntoTheLogarithmicAxis)
{
    const struct { float hz; float x; } cases[] {
        { 20.0f, 6.0f }, { 100.0f, 71.7f }, { 1000.0f, 165.7f }, { 20000.0f, 288.0f },
        { 10.0f, 6.0f }, { 40000.0f, 288.0f }, // clamped to the axis
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_NEAR (view->frequencyToX (c.hz), c.x, 0.05f);
    }

    EXPECT_NEAR (view->xToFrequency (165.7f), 1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (view->xToFrequency (-50.0f), 20.0f);
    EXPECT_FLOAT_EQ (view->xToFrequency (500.0f), 20000.0f);
}

TEST (BandpassViewTexts, FrequencyWidthAndQuality)
{
    const struct { float hz; const char* text; } frequencies[] {
        { 20.0f, "20Hz" }, { 500.0f, "500Hz" }, { 632.4f, "632Hz" }, { 999.4f, "999Hz" }, { 999.6f, "1kHz" },
        { 1000.0f, "1kHz" }, { 1234.0f, "1.23kHz" }, { 2500.0f, "2.5kHz" }, { 4000.0f, "4kHz" },
        { 10000.0f, "10kHz" }, { 12000.0f, "12kHz" }, { 15500.0f, "15.5kHz" }, { 20000.0f, "20kHz" },
    };

    for (const auto& c : frequencies)
        EXPECT_EQ (BandpassView::formatFrequency (c.hz), c.text) << c.hz;

    EXPECT_EQ (BandpassView::formatWidth (1.0f), "W 1.0 oct");
    EXPECT_EQ (BandpassView::formatWidth (0.1f), "W 0.1 oct");
    EXPECT_EQ (BandpassView::formatWidth (2.46f), "W 2.5 oct");

    const struct { float octaves; float q; } qualities[] { { 1.0f, 1.414f }, { 0.1f, 14.42f }, { 4.0f, 0.267f } };

    for (const auto& c : qualities)
        EXPECT_NEAR (BandpassView::qualityFactor (c.octaves), c.q, 0.005f) << c.octaves;
}

TEST_F (BandpassViewTest, DragSetsTheCentreFromTheMousePositionAndTheWidthFromItsVerticalMovement)
{
    showOnDesktop (*view);

    // The centre follows the absolute position, whatever it was before; a horizontal drag keeps the width.
    for (const auto hz : { 500.0f, 1000.0f, 4000.0f })
    {
        SCOPED_TRACE (hz);
        set (hz > 1000.0f ? 300.0f : 8000.0f, 1.0f);
        const auto x = view->frequencyToX (hz);
        drag ({ x - 20.0f, 30.0f }, { x, 30.0f });
        EXPECT_NEAR (frequency(), hz, hz * 0.01f);
        EXPECT_FLOAT_EQ (width(), 1.0f);
    }

    // A press at the plot's left edge and a tiny drag: 20 Hz.
    set (3000.0f, 1.0f);
    drag ({ 6.0f, 30.0f }, { 6.0f, 31.0f });
    EXPECT_FLOAT_EQ (frequency(), 20.0f);

    // Half the plot's height spans the whole width range, from the width at the press.
    const auto centre = view->frequencyToX (1000.0f);
    const struct { float startWidth; float dy; float expected; } widths[] {
        { 1.0f, plotH / 2.0f, 4.0f },
        { 1.0f, -plotH / 2.0f, 0.1f },
        { 1.0f, plotH / 8.0f, 1.0f + 3.9f / 4.0f },
        { 2.0f, plotH, 4.0f },         // clamped at the range's end
        { 2.0f, -plotH, 0.1f },        // and at its start
    };

    for (const auto& c : widths)
    {
        SCOPED_TRACE (c.dy);
        set (1000.0f, c.startWidth);
        drag ({ centre, 10.0f }, { centre, 10.0f + c.dy });
        EXPECT_NEAR (width(), c.expected, 0.002f);
    }
}

TEST_F (BandpassViewTest, DoubleClickResetsToOneKilohertzAndOneOctave)
{
    showOnDesktop (*view);
    set (6000.0f, 3.2f);

    PeerInput input (*view);
    const juce::Point<float> where { view->frequencyToX (6000.0f), 30.0f };
    input.click (where);
    input.click (where);

    EXPECT_FLOAT_EQ (frequency(), 1000.0f);
    EXPECT_FLOAT_EQ (width(), 1.0f);
    EXPECT_EQ (BandpassView::formatFrequency (view->getFrequency()), "1kHz");
    EXPECT_EQ (BandpassView::formatWidth (view->getWidthOctaves()), "W 1.0 oct");
}

TEST_F (BandpassViewTest, ViewsWithoutPlotOrParametersIgnoreDrags)
{
    // Too narrow for a plot (12 units leave a width of 0): no mapping, no NaN, and nothing changes.
    set (3000.0f, 2.0f);
    view->setSize (12, 54);
    showOnDesktop (*view);
    EXPECT_TRUE (std::isfinite (view->xToFrequency (6.0f)));
    drag ({ 6.0f, 10.0f }, { 8.0f, 40.0f });
    EXPECT_NEAR (frequency(), 3000.0f, 1.0f);
    EXPECT_FLOAT_EQ (width(), 2.0f);
    EXPECT_FALSE (view->createComponentSnapshot (view->getLocalBounds()).isNull());
    view->removeFromDesktop();

    // A slot without band-pass parameters draws 1 kHz and one octave and changes nothing: no parameter of
    // the processor moves.
    auto allValues = [this]
    {
        std::vector<float> values;

        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());

        return values;
    };

    const auto before = allValues();
    BandpassView firstSlot (*processor, 0);
    firstSlot.setSize (294, 54);
    showOnDesktop (firstSlot);
    EXPECT_EQ (firstSlot.getFrequencyParameter(), nullptr);
    EXPECT_FLOAT_EQ (firstSlot.getFrequency(), 1000.0f);
    EXPECT_FLOAT_EQ (firstSlot.getWidthOctaves(), 1.0f);

    PeerInput input (firstSlot);
    input.press ({ 100.0f, 10.0f });
    input.drag ({ 120.0f, 40.0f });
    input.release ({ 120.0f, 40.0f });
    input.click ({ 50.0f, 10.0f });
    input.click ({ 50.0f, 10.0f });
    EXPECT_EQ (allValues(), before);
}

TEST_F (BandpassViewTest, CurvePeaksAtTheCentreFrequency)
{
    set (1000.0f, 0.5f);
    const auto image = view->createComponentSnapshot (view->getLocalBounds());
    writePng (image, screenshotFolder().getChildFile ("bandpass_view.png"));

    // Near the plot's bottom the fill (pink over the paper) reaches across the band, and the far
    // left of the axis, many octaves away, stays bare.
    const juce::Colour paper = lookAndFeel.accentColour;
    const auto filled = juce::Colour (0xfff49a9a).withAlpha (0.5f);
    const auto pink = paper.overlaidWith (filled);
    const auto y = 8 + (int) plotH - 6;
    const auto x0 = (int) view->frequencyToX (1000.0f);

    EXPECT_TRUE (coloursClose (image.getPixelAt (x0 + 3, y), pink, 16)) << image.getPixelAt (x0 + 3, y).toDisplayString (true);
    EXPECT_TRUE (coloursClose (image.getPixelAt (x0 - 3, y), pink, 16));
    EXPECT_TRUE (coloursClose (image.getPixelAt (30, y), paper, 16)) << image.getPixelAt (30, y).toDisplayString (true);

    // The centre line in the curve's red runs down the plot at the centre frequency.
    EXPECT_GT (image.getPixelAt (x0, y).getRed(), 0x90);
    EXPECT_LT (image.getPixelAt (x0, y).getGreen(), 0x80);
}

} // namespace qm::tonquil::test
