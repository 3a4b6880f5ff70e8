/*
 * Tests the shared editor widgets: the parameter-bound knob with its value drag zone, the toggle
 * chip, the round icon buttons and the pill label. `WidgetTestProcessor` provides real value-tree
 * parameters, so bindings, defaults and host-side changes go through JUCE's attachments. Desktop
 * tests send mouse input through `PeerInput` to a shown component. Painting tests render into
 * transparent ARGB images with `render` and compare pixels against colours derived from a dark
 * accent, on which the glyph colour is white. Knob and chip tests also cover parameter ids that do
 * not exist, where the widget must work unbound.
 */
#include "GuiTestSupport.h"
#include "ui/IconButtons.h"
#include "ui/Knob.h"
#include "ui/PillLabel.h"
#include "ui/ToggleChip.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
namespace
{
    /** A processor whose parameters the tests control: "amount" 0..100 in steps of 0.1 (default 70) and
        the switch "enabled" (default off). */
    struct WidgetTestProcessor : public juce::AudioProcessor
    {
        // The value-tree state is built with no undo manager, from the layout that `createLayout`
        // returns.
        WidgetTestProcessor() : parameters (*this, nullptr, "TEST", createLayout()) {}

        static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            // The step of 0.1 is what gives the parameter's own text one decimal, "70.0" in the
            // bound-knob test.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                                     juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 70.0f));
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 }, "Enabled", false));
            return layout;
        }

        // The value goes in as a host change, normalised first. Widgets attached to the parameter
        // learn of it asynchronously, which is why the tests wait with `runMessageLoopUntil`.
        void setAmount (float value)
        {
            auto* parameter = parameters.getParameter ("amount");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        float amount() const { return parameters.getRawParameterValue ("amount")->load(); }
        // Returned as a float: 0 or 1 for the switch.
        float enabled() const { return parameters.getRawParameterValue ("enabled")->load(); }

        using juce::AudioProcessor::processBlock;

        // The remaining overrides are the minimum a concrete `AudioProcessor` needs: no audio, no
        // MIDI, no editor and no saved state.
        const juce::String getName() const override { return "WidgetTest"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState parameters;
    };

    // Returns the slider's first `Label` child, its value text box, or nullptr when the slider has
    // none.
    juce::Label* findValueBox (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& painter)
    {
        // The image starts fully transparent, so any pixel the painter leaves alone has alpha 0,
        // which the pill-corner check relies on.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        painter (g);
        return image;
    }

    const juce::Colour darkAccent { 0xff203040 }; // its contrast colour is white

    // The knob is 300 px wide, so the drag zone has its normal 58 px width over the value box, and
    // it is shown so that `PeerInput` can reach it.
    struct KnobOnDesktop : public ::testing::Test
    {
        KnobOnDesktop()
        {
            knob.setBounds (0, 0, 300, 40);
            showOnDesktop (knob);
        }

        void dragZone (float dy, bool fine)
        {
            PeerInput input (knob);
            // The press lands at the zone's centre, with Shift for the fine mode. The drag goes in
            // two halves, and the value is read before the release to prove it was passed on
            // during the drag.
            const auto start = input.centreOf (knob.valueDragZone);
            input.press (start, fine ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                     : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            input.drag (start.translated (0.0f, dy / 2.0f));
            input.drag (start.translated (0.0f, dy));
            valueBeforeRelease = processor.amount();
            input.release (start.translated (0.0f, dy));
        }

        WidgetTestProcessor processor;
        Knob knob { processor.parameters, "amount", "Decay", getSlotColours (0), "How long it rings", juce::Colours::white };
        float valueBeforeRelease = -1.0f;
    };
} // namespace

//==============================================================================
TEST (Knob, FormatValue)
{
    // The cases show the rules. A magnitude this close to zero prints "0.0" with no sign. Below 10
    // there are two decimals, and the magnitude is judged before rounding: 9.999 gives "10.00".
    // From 10 there is one decimal (99.96 gives "100.0"). From 100 there are no trailing zeros,
    // from 1000 thousands with "k" and one decimal below 10k, and from 10k the digits are not
    // rounded. Negatives follow their magnitude.
    const struct { double value; const char* text; } cases[] {
        { 0.0, "0.0" },
        { 1e-10, "0.0" },
        { -1e-10, "0.0" },
        { 3.14159, "3.14" },
        { -0.5, "-0.50" },
        { 9.999, "10.00" },
        { 42.26, "42.3" },
        { 99.96, "100.0" },
        { 440.0, "440" },
        { 123.5, "123.5" }, // no fixed notation without decimals
        { 1000.0, "1.0k" },
        { 1500.0, "1.5k" },
        { 9999.0, "10.0k" },
        { 10000.0, "10k" },
        { 12345.6, "12.3456k" },
        { -25000.0, "-25k" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Knob::formatValue (c.value), juce::String (c.text)) << c.value;
}

TEST (Knob, LayoutGivesTheLabelItsWidthFirstAndPutsTheZoneOverTheValueBox)
{
    WidgetTestProcessor processor;
    Knob knob (processor.parameters, "amount", "Decay", getSlotColours (1), {}, juce::Colours::white);

    // The label takes min(width, 58) and the slider starts 8 px after it, never left of the knob's
    // own width. The zone is the rightmost min(58, slider width) of the slider. For example, at
    // 100 the slider spans 66..100, narrower than 58, so the zone is all of it; at 300 the slider
    // is 234 wide and the zone is 242..300.
    const struct { int width; juce::Rectangle<int> label, slider, zone; } cases[] {
        { 50, { 0, 0, 50, 40 }, { 50, 0, 0, 40 }, { 50, 0, 0, 40 } },
        { 60, { 0, 0, 58, 40 }, { 60, 0, 0, 40 }, { 60, 0, 0, 40 } },
        { 100, { 0, 0, 58, 40 }, { 66, 0, 34, 40 }, { 66, 0, 34, 40 } },
        { 300, { 0, 0, 58, 40 }, { 66, 0, 234, 40 }, { 242, 0, 58, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        knob.setSize (c.width, 40);
        EXPECT_EQ (knob.label.getBounds(), c.label);
        EXPECT_EQ (knob.slider.getBounds(), c.slider);
        EXPECT_EQ (knob.valueDragZone.getBounds(), c.zone);
    }

    // At a normal width the zone covers the slider's value box exactly.
    knob.setSize (300, 40);
    auto* valueBox = findValueBox (knob.slider);
    ASSERT_NE (valueBox, nullptr);
    // The value box is a slider child, so its x is offset by the slider's x before it is compared
    // with the zone.
    EXPECT_EQ (valueBox->getBounds().getX() + knob.slider.getX(), knob.valueDragZone.getX());
    EXPECT_EQ (valueBox->getWidth(), knob.valueDragZone.getWidth());
}

TEST (Knob, BoundKnobShowsAndFollowsTheParameter)
{
    WidgetTestProcessor processor;
    Knob knob (processor.parameters, "amount", "Decay", getSlotColours (0), "How long it rings", juce::Colours::white);
    knob.setSize (300, 40);

    // A found parameter gives an attachment, and the default is taken from the parameter (70). The
    // label text is shown in capitals, and the tooltip goes onto the slider.
    EXPECT_NE (knob.attachment, nullptr);
    EXPECT_DOUBLE_EQ (knob.defaultValue, 70.0);
    EXPECT_EQ (knob.label.getText(), "DECAY");
    EXPECT_EQ (knob.slider.getTooltip(), "How long it rings");

    auto* valueBox = findValueBox (knob.slider);
    ASSERT_NE (valueBox, nullptr);
    EXPECT_EQ (valueBox->getText(), "70.0"); // the parameter's own text, one decimal for its 0.1 step

    processor.setAmount (25.0f);
    // The value box follows the host-side change only after messages are processed, within a
    // second.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return valueBox->getText() == "25.0"; }, 1000)) << valueBox->getText();
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 25.0);

    // A typed value goes through the parameter's own conversion.
    EXPECT_NEAR (knob.slider.getValueFromText ("42.5"), 42.5, 1e-4);
}

TEST (Knob, UnboundKnobUsesItsOwnValueText)
{
    WidgetTestProcessor processor;
    Knob knob (processor.parameters, "no_such_parameter", "Freq", getSlotColours (3), {}, juce::Colour (0xfffbf6ec));
    knob.setSize (300, 40);

    // An unknown id leaves the knob unattached with a default of 0. Its box then uses
    // `Knob::formatValue`, so 1500 reads "1.5k" as in the formatting cases.
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_DOUBLE_EQ (knob.defaultValue, 0.0);

    auto* valueBox = findValueBox (knob.slider);
    ASSERT_NE (valueBox, nullptr);
    EXPECT_EQ (valueBox->getText(), "0.0");
    knob.slider.setRange (0.0, 20000.0);
    knob.slider.setValue (1500.0);
    EXPECT_EQ (valueBox->getText(), "1.5k");
}

TEST_F (KnobOnDesktop, DraggingTheValueBoxMovesTheParameterFromThePressPoint)
{
    // Up raises, 180 px sweep the range, Shift is four times finer, and the value stays in range.
    const struct { float dy; bool fine; float expected; } cases[] {
        { -18.0f, false, 80.0f },
        { -18.0f, true, 72.5f },
        { 18.0f, false, 60.0f },
        { 36.0f, true, 65.0f },
        { -400.0f, false, 100.0f },
        { 400.0f, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dy) + (c.fine ? " fine" : ""));
        processor.setAmount (70.0f);
        dragZone (c.dy, c.fine);
        EXPECT_NEAR (valueBeforeRelease, c.expected, 1e-3); // passed on while dragging, not at release
        EXPECT_NEAR (processor.amount(), c.expected, 1e-3);
        EXPECT_NEAR (knob.slider.getValue(), c.expected, 1e-3);
    }
}

TEST_F (KnobOnDesktop, DoubleClickRestoresTheDefaultAndNeverEditsTheValueBox)
{
    EXPECT_EQ (knob.valueDragZone.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    // Moves the value to the top of the range, so that the reset to the default of 70 is visible.
    dragZone (-300.0f, false);
    ASSERT_NEAR (processor.amount(), 100.0f, 1e-3);

    // Clicked away from the drag's press point, which would otherwise count as the first click.
    PeerInput input (knob);
    // The clicks land 12 px right of the drag's press point.
    const auto centre = input.centreOf (knob.valueDragZone).translated (12.0f, 0.0f);
    input.click (centre);
    auto* valueBox = findValueBox (knob.slider);
    ASSERT_NE (valueBox, nullptr);
    EXPECT_FALSE (valueBox->isBeingEdited());
    EXPECT_NEAR (processor.amount(), 100.0f, 1e-3); // a single click changes nothing

    // The second click completes a double click, which restores the parameter default without
    // opening the text editor.
    input.click (centre);
    EXPECT_NEAR (processor.amount(), 70.0f, 1e-3);
    EXPECT_FALSE (valueBox->isBeingEdited());
}

//==============================================================================
TEST (ToggleChip, FollowsAndSetsItsParameter)
{
    // The chip is shown so that clicks arrive through its peer. The button text is in capitals,
    // the button fills the chip, and it takes no keyboard focus.
    WidgetTestProcessor processor;
    ToggleChip chip (processor.parameters, "enabled", "Bit crush", "Crush the slots", juce::Colours::white, juce::Colours::black);
    chip.setBounds (0, 0, 120, 30);
    showOnDesktop (chip);

    EXPECT_EQ (chip.button.getButtonText(), "BIT CRUSH");
    EXPECT_EQ (chip.button.getTooltip(), "Crush the slots");
    EXPECT_EQ (chip.button.getBounds(), chip.getLocalBounds());
    EXPECT_FALSE (chip.button.getWantsKeyboardFocus());
    EXPECT_FALSE (chip.button.getToggleState());

    auto* parameter = processor.parameters.getParameter ("enabled");
    parameter->setValueNotifyingHost (1.0f);
    // A host-side change reaches the button asynchronously, hence the wait. The clicks that follow
    // change the parameter without one.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return chip.button.getToggleState(); }, 1000));

    PeerInput input (chip);
    input.click (input.centreOf (chip.button));
    EXPECT_FALSE (chip.button.getToggleState());
    EXPECT_EQ (processor.enabled(), 0.0f);
    input.click (input.centreOf (chip.button));
    EXPECT_EQ (processor.enabled(), 1.0f);
}

TEST (ToggleChip, WithoutAParameterItIsAPlainToggle)
{
    WidgetTestProcessor processor;
    ToggleChip chip (processor.parameters, "no_such_switch", "Solo", {}, juce::Colours::white, juce::Colours::black);
    chip.setBounds (0, 0, 80, 30);
    showOnDesktop (chip);

    // An unknown switch id leaves no attachment, yet a click still toggles the button's own state.
    EXPECT_EQ (chip.attachment, nullptr);
    PeerInput input (chip);
    input.click (input.centreOf (chip.button));
    EXPECT_TRUE (chip.button.getToggleState());
}

//==============================================================================
TEST (IconButtons, GlyphColourAlpha)
{
    // With a dark accent the glyph colour is white, and its alpha encodes the state. Normal is
    // 0.85 and highlighted 1.0. Disabled is 0.3, even when highlighted, and also when only the
    // parent is disabled.
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;
    juce::Component parent;
    parent.setLookAndFeel (&lf);
    ChevronButton button (1);
    parent.addAndMakeVisible (button);

    const struct { bool enabled, parentEnabled, highlighted; float alpha; } cases[] {
        { true, true, false, 0.85f },
        { true, true, true, 1.0f },
        { false, true, false, 0.3f },
        { false, true, true, 0.3f },
        { true, false, true, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.alpha) + (c.highlighted ? " highlighted" : ""));
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        EXPECT_EQ (iconGlyphColour (button, c.highlighted), juce::Colours::white.withAlpha (c.alpha));
    }

    // Detaches the look-and-feel from the parent before it goes out of scope.
    parent.setLookAndFeel (nullptr);
}

TEST (IconButtons, GlyphsArePaintedInTheGlyphColourAndTakeNoFocus)
{
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;
    const auto glyph = juce::Colours::white;

    CogwheelButton cogwheel ("Options");
    DisketteButton diskette ("Save");
    SaveOverButton saveOver ("Save over");
    ExportButton exporter ("Export");
    ChevronButton chevron (-1);

    // paintButton is public in our buttons only, so each comes with its own painter.
    const auto painterOf = [] (auto& b) -> std::function<void (juce::Graphics&, bool)>
    {
        return [&b] (juce::Graphics& g, bool highlighted) { b.paintButton (g, highlighted, false); };
    };
    // Each entry pairs a button with a painter bound to its concrete type, so the loop can paint
    // through `paintButton` without knowing the class.
    const std::pair<juce::Button*, std::function<void (juce::Graphics&, bool)>> buttons[] {
        { &cogwheel, painterOf (cogwheel) },
        { &diskette, painterOf (diskette) },
        { &saveOver, painterOf (saveOver) },
        { &exporter, painterOf (exporter) },
        { &chevron, painterOf (chevron) },
    };

    for (const auto& [button, paintButton] : buttons)
    {
        SCOPED_TRACE (button->getName());
        EXPECT_FALSE (button->getWantsKeyboardFocus());
        button->setLookAndFeel (&lf);
        button->setSize (64, 64);

        auto paint = [&] (bool enabled, bool highlighted)
        {
            button->setEnabled (enabled);
            return render (64, 64, [&] (juce::Graphics& g) { paintButton (g, highlighted); });
        };
        auto backgroundOnly = [&] (bool highlighted)
        {
            return render (64, 64, [&] (juce::Graphics& g)
            {
                juce::Rectangle<float> bounds;
                drawRoundIconButtonBackground (g, *button, bounds, highlighted, false);
            });
        };

        // The pixels that the glyph covers fully, found where it is drawn at full strength. Where two of
        // its strokes overlap, a faint glyph looks stronger, so a few pixels may stray.
        const auto full = paint (true, true);
        // Collects the pixels within 3 of pure white in the highlighted, enabled render, where the
        // glyph is drawn at alpha 1. At least 21 are required, so that the later ratio means
        // something.
        std::vector<juce::Point<int>> covered;

        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (coloursClose (full.getPixelAt (x, y), glyph, 3))
                    covered.push_back ({ x, y });

        ASSERT_GT (covered.size(), 20u);

        // Each state's glyph pixels should equal the bare background of the same highlight,
        // overlaid with white at that state's alpha. At least 80 % of the covered pixels must
        // match.
        const struct { bool enabled, highlighted; float alpha; } cases[] {
            { true, false, 0.85f },
            { false, true, 0.3f },
            { false, false, 0.3f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.alpha);
            const auto background = backgroundOnly (c.highlighted);
            const auto image = paint (c.enabled, c.highlighted);
            size_t matching = 0;

            for (auto p : covered)
                if (coloursClose (image.getPixelAt (p.x, p.y), background.getPixelAt (p.x, p.y).overlaidWith (glyph.withAlpha (c.alpha)), 3))
                    ++matching;

            EXPECT_GT ((double) matching, 0.8 * (double) covered.size()) << matching << " of " << covered.size();
        }

        // Each button is left enabled and without the look-and-feel, so the shared look-and-feel
        // is not left attached when the loop ends.
        button->setEnabled (true);
        button->setLookAndFeel (nullptr);
    }
}

TEST (IconButtons, CogwheelHasEightTeethAroundAHole)
{
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;
    CogwheelButton cogwheel ("Options");
    cogwheel.setLookAndFeel (&lf);
    cogwheel.setSize (64, 64);
    const auto image = render (64, 64, [&] (juce::Graphics& g) { cogwheel.paintButton (g, false, false); });
    cogwheel.setLookAndFeel (nullptr);

    // Outer radius 17, root radius 13.3 and hole radius 8.5 around (32, 32).
    const auto ink = darkAccent.overlaidWith (juce::Colours::white.withAlpha (0.85f));
    // Samples the pixel at a polar position around the glyph centre (32, 32), with 0 degrees
    // pointing right.
    auto pixelAt = [&] (float radius, float degrees)
    {
        const auto angle = juce::degreesToRadians (degrees);
        return image.getPixelAt ((int) (32.0f + radius * std::cos (angle)), (int) (32.0f + radius * std::sin (angle)));
    };

    // The hole shows the accent, so the accent is painted beneath the glyph in place of the
    // transparent start.
    EXPECT_EQ (image.getPixelAt (31, 31), darkAccent);

    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (k);
        const auto tooth = 45.0f * (float) k;
        // Radius 11 lies in the ring between the hole (8.5) and the root (13.3), sampled 10
        // degrees off a tooth. Radius 15.5 lies within a tooth at its own angle. Halfway to the
        // next tooth, at +22.5 degrees, the same radius is bare.
        EXPECT_TRUE (coloursClose (pixelAt (11.0f, tooth + 10.0f), ink, 3));
        EXPECT_TRUE (coloursClose (pixelAt (15.5f, tooth), ink, 3));
        EXPECT_EQ (pixelAt (15.5f, tooth + 22.5f), darkAccent);
    }
}

TEST (IconButtons, DisketteCutOutsShowTheAccent)
{
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;
    DisketteButton diskette ("Save");
    diskette.setLookAndFeel (&lf);
    diskette.setSize (64, 64);
    const auto image = render (64, 64, [&] (juce::Graphics& g) { diskette.paintButton (g, false, false); });
    diskette.setLookAndFeel (nullptr);

    // Glyph box: 25.2 px square from (19.4, 19.4). The label hole spans 0.54..0.88 of it, the body strip
    // above it 0.3..0.54, the shutter hole 0.16..0.58 across the top.
    const auto ink = darkAccent.overlaidWith (juce::Colours::white.withAlpha (0.85f));
    // Worked from the comment's fractions: the label hole's rows run from 19.4 + 0.54 x 25.2 =
    // 33.0 to 41.6, so row 37 lies inside it. The body strip runs from 27.0 to 33.0, which holds
    // row 30. The shutter hole's columns run from 23.4 to 34.0, which holds column 25.
    EXPECT_EQ (image.getPixelAt (31, 37), darkAccent);         // label
    EXPECT_TRUE (coloursClose (image.getPixelAt (31, 30), ink, 3)); // body
    EXPECT_EQ (image.getPixelAt (25, 22), darkAccent);         // shutter
    EXPECT_EQ (image.getPixelAt (43, 20), darkAccent);         // the cut corner
}

TEST (IconButtons, ChevronPointsAndLeansTheWayOfItsDirection)
{
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;

    auto paintChevron = [&] (int direction)
    {
        ChevronButton chevron (direction);
        chevron.setLookAndFeel (&lf);
        chevron.setSize (64, 64);
        // On an opaque ground, so that the outline's faint edge pixels do not read as white.
        auto image = render (64, 64, [&] (juce::Graphics& g)
        {
            // The accent is filled first, so the ink measure compares against a known opaque
            // ground.
            g.fillAll (darkAccent);
            chevron.paintButton (g, false, false);
        });
        chevron.setLookAndFeel (nullptr);
        return image;
    };

    // Ink (brightness above the accent, 0 to 1) of each pixel, inside the faint round outline.
    auto inkAt = [] (const juce::Image& image, int x, int y)
    {
        // Only green is used. Pixels no brighter than the accent count as 0, and pure white counts
        // as 1: (255 - 0x30) / (255 - 0x30).
        return juce::jmax (0, image.getPixelAt (x, y).getGreen() - darkAccent.getGreen()) / (255.0 - darkAccent.getGreen());
    };
    auto meanInkX = [&] (const juce::Image& image, int top, int bottom)
    {
        double weight = 0, sum = 0;

        for (int y = top; y < bottom; ++y)
            for (int x = 4; x < 60; ++x)
            {
                weight += inkAt (image, x, y);
                sum += inkAt (image, x, y) * (x + 0.5);
            }

        // The ink-weighted mean of the pixel-centre columns over rows `top` to `bottom - 1`, or -1
        // when those rows hold no ink.
        return weight > 0 ? sum / weight : -1.0;
    };
    // The middle of the columns that hold a pixel at least half inked: the caps and the tip's joint are
    // round, so the stroke reaches half its width beyond both ends alike.
    auto middleOfExtent = [&] (const juce::Image& image)
    {
        int first = 64, last = -1;

        for (int x = 4; x < 60; ++x)
            for (int y = 4; y < 60; ++y)
                if (inkAt (image, x, y) >= 0.5)
                {
                    first = juce::jmin (first, x);
                    last = juce::jmax (last, x);
                }

        // The centre of the span from the first inked column's left edge to the last one's right
        // edge.
        return (first + last + 1) / 2.0;
    };

    // Bounds 63 px: centre (32, 32), e = 16.38, so the chevron spans rows 15.6..48.4 with its tip on row 32.
    const auto e = 0.26 * 63.0;

    for (int direction : { -1, 1 })
    {
        SCOPED_TRACE (direction);
        const auto image = paintChevron (direction);

        // With e = 16.38: the tip rows must weigh more than 6.55 px past the centre on the
        // pointing side, and the top rows more than 2.46 px on the other. The whole extent must be
        // offset 1.97 px towards the tip, within 0.6.
        EXPECT_GT ((meanInkX (image, 30, 34) - 32.0) * direction, 0.4 * e); // the tip lies on the side it points to
        EXPECT_LT ((meanInkX (image, 15, 20) - 32.0) * direction, -0.15 * e); // the open ends on the other
        EXPECT_NEAR (middleOfExtent (image) - 32.0, 0.12 * e * direction, 0.6); // shifted towards the tip
    }

    // The two directions are mirror images of each other.
    const auto left = paintChevron (-1);
    const auto right = paintChevron (1);
    int mismatches = 0;

    // Column x is compared with column 63 - x on the same row. A loose tolerance of 40 allows for
    // edge antialiasing, but any larger difference counts as a mismatch.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (! coloursClose (left.getPixelAt (x, y), right.getPixelAt (63 - x, y), 40))
                ++mismatches;

    EXPECT_EQ (mismatches, 0);
}

//==============================================================================
TEST (PillLabel, ShowsItsTextInCapitalsInTheContrastColour)
{
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;
    PillLabel pill;
    pill.setLookAndFeel (&lf);
    pill.setSize (300, 40);

    auto paintText = [&] (const juce::String& text)
    {
        pill.setText (text, juce::dontSendNotification);
        return render (300, 40, [&] (juce::Graphics& g) { pill.paint (g); });
    };

    // The same text in mixed case and in capitals must render identically, so the pill capitalises
    // at paint time. Its text must also show clearly white.
    const auto mixed = paintText ("Kick one");
    const auto capitals = paintText ("KICK ONE");
    pill.setLookAndFeel (nullptr);

    int different = 0, white = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
        {
            different += mixed.getPixelAt (x, y) != capitals.getPixelAt (x, y) ? 1 : 0;
            white += coloursClose (capitals.getPixelAt (x, y), juce::Colours::white, 10) ? 1 : 0;
        }

    EXPECT_EQ (different, 0);
    EXPECT_GT (white, 50);

    // Left of the short text the pill shows its panel colour.
    EXPECT_TRUE (coloursClose (capitals.getPixelAt (30, 20), darkAccent.interpolatedWith (juce::Colours::white, 0.08f), 1));
    EXPECT_EQ (capitals.getPixelAt (0, 0).getAlpha(), 0); // a pill: the corners stay bare
}

TEST (PillLabel, CutsALongTextWithAnEllipsis)
{
    TonquilLookAndFeel lf;
    lf.accentColour = darkAccent;
    PillLabel pill;
    pill.setLookAndFeel (&lf);
    pill.setSize (200, 40);
    pill.setText ("ABCDEFGHIJKLMNOPQRSTUVWXYZ", juce::dontSendNotification);
    const auto image = render (200, 40, [&] (juce::Graphics& g) { pill.paint (g); });
    pill.setLookAndFeel (nullptr);

    // Bold mono at 23 px, presumably the pill's own font; the check confirms the alphabet cannot
    // fit in 200 px and must be cut.
    const auto font = getMonoFont (23.0f, true);
    ASSERT_GT (font.getStringWidthFloat ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 200.0f);
    const auto charWidth = font.getStringWidthFloat ("M");

    // The three dots end within one character of the right edge, so the two characters before that hold
    // nothing but dots: ink on the baseline, none above the middle.
    const auto dots = juce::Rectangle<float> (200.0f - 3.0f * charWidth, 0.0f, 2.0f * charWidth, 40.0f).toNearestIntEdges();
    auto whitePixels = [&] (juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += coloursClose (image.getPixelAt (x, y), juce::Colours::white, 60) ? 1 : 0;
        return count;
    };

    EXPECT_EQ (whitePixels (dots.withHeight (20)), 0);
    EXPECT_GT (whitePixels (dots.withTop (20)), 4);
    EXPECT_GT (whitePixels ({ 10, 0, 40, 20 }), 20); // letters at the start
}

TEST (PillLabel, ReportsEveryPress)
{
    PillLabel pill;
    pill.setBounds (0, 0, 200, 40);
    showOnDesktop (pill);

    int presses = 0;
    juce::Point<float> where;
    // Records each press and the position of the latest one.
    pill.onClick = [&] (const juce::MouseEvent& e)
    {
        ++presses;
        where = e.position;
    };

    PeerInput input (pill);
    input.click ({ 150.0f, 12.0f });
    // A right-button press counts as well, and its position replaces the earlier click's.
    input.press ({ 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    input.release ({ 20.0f, 20.0f });

    EXPECT_EQ (presses, 2);
    EXPECT_EQ (where, juce::Point<float> (20.0f, 20.0f));
}

} // namespace qm::tonquil::test
