/*
 * Tests MasterFxPanel, built on the fixture's processor parameters. The panel lays out a bitcrush
 * chip and three knobs at several sizes. Each knob is bound to its parameter, with a label, a
 * tooltip, slot colours, and a value that follows host changes. A real mouse click on the chip
 * flips bits_enable. The panel paints in the accent colour with its title in the contrast colour.
 * Windows use the fixture's look-and-feel, and input goes through PeerInput on a desktop window.
 */
#include "ProcessorFixture.h"
#include "editor/panels/MasterFxPanel.h"
#include "processor/TonquilProcessor.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
// Holding the look-and-feel in the fixture makes it outlive every window and panel each test
// creates.
class MasterFxPanelTest : public ProcessorFixture
{
protected:
    TonquilLookAndFeel lookAndFeel;
};

// At full size the knobs are inset 18 px on each side and are 33 px tall, one every 41 px (33 plus
// an 8 px gap); the chip's right edge sits at 282, 18 px in from the right.
TEST_F (MasterFxPanelTest, LaysOutTheChipAndKnobsForEachSize)
{
    MasterFxPanel panel (processor->parameters);

    const struct
    {
        int w, h;
        juce::Rectangle<int> chip, knob0, knob1, knob2;
    } cases[] {
        { 300, 216, { 178, 16, 104, 22 }, { 18, 53, 264, 33 }, { 18, 94, 264, 33 }, { 18, 135, 264, 33 } },
        // The chip keeps its size, centred on the narrow header's end, and sticks out on both sides.
        { 100, 216, { -2, 16, 104, 22 }, { 18, 53, 64, 33 }, { 18, 94, 64, 33 }, { 18, 135, 64, 33 } },
        // Short of height, the later knobs get what is left.
        { 300, 100, { 178, 16, 104, 22 }, { 18, 53, 264, 32 }, { 18, 85, 264, 0 }, { 18, 85, 264, 0 } },
        { 0, 0, { -34, 4, 104, 22 }, { 18, 15, 0, 0 }, { 18, 15, 0, 0 }, { 18, 15, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // JUCE's setSize calls resized synchronously, so the bounds can be read straight after.
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.bitcrushChip->getBounds(), c.chip);
        ASSERT_EQ (panel.knobs.size(), 3);
        EXPECT_EQ (panel.knobs[0]->getBounds(), c.knob0);
        EXPECT_EQ (panel.knobs[1]->getBounds(), c.knob1);
        EXPECT_EQ (panel.knobs[2]->getBounds(), c.knob2);
    }
}

TEST_F (MasterFxPanelTest, ControlsFollowTheirParametersAndTheChipTogglesBitcrush)
{
    LookAndFeelWindow window (lookAndFeel, 300, 216);
    MasterFxPanel panel (processor->parameters);
    window.addAndMakeVisible (panel);
    panel.setBounds (window.getLocalBounds());
    // The window must be on the desktop for PeerInput's click to reach the chip through a real
    // peer.
    showOnDesktop (window);

    const struct
    {
        const char* id;
        const char* label;
        const char* tooltip;
        float hostValue;
    } knobs[] {
        { "master_decay", "DCY", "Master decay time of the new sample.", 120.0f },
        { "master_pitch", "TUN", "Master tuning, stacks on slot tuning.", -12.5f },
        { "trans_attack", "ATK", "Transient shaper - adds 'punch' to the new sample.", 33.3f },
    };

    ASSERT_EQ (panel.knobs.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (knobs[i].id);
        auto& knob = *panel.knobs[i];
        EXPECT_EQ (knob.parameterId, knobs[i].id);
        EXPECT_EQ (knob.label.getText(), knobs[i].label);
        EXPECT_EQ (knob.slider.getTooltip(), knobs[i].tooltip);
        // The knob background uses the default accent, while each track takes the base colour of
        // the slot with the knob's index.
        EXPECT_EQ (knob.slider.findColour (juce::Slider::backgroundColourId), juce::Colour (0xfffbf6ec));
        EXPECT_EQ (knob.slider.findColour (juce::Slider::trackColourId), getSlotColours (i).base);

        setFromHost (knobs[i].id, knobs[i].hostValue);
        // Gives the message loop 20 rounds for the host change to reach the slider.
        pumpMessages (20);
        EXPECT_NEAR (knob.slider.getValue(), knobs[i].hostValue, 1e-4);
    }

    auto& chip = panel.bitcrushChip->button;
    EXPECT_EQ (chip.getButtonText(), "BITCRUSH");
    EXPECT_EQ (chip.getTooltip(), "BITCRUSH - master on/off.");
    EXPECT_FALSE (chip.getWantsKeyboardFocus());

    PeerInput input (window);
    // Comparing with the earlier value lets the test hold whichever state bits_enable starts in.
    const auto before = parameter ("bits_enable").getValue();
    input.click (input.centreOf (chip));
    EXPECT_NE (parameter ("bits_enable").getValue(), before);
    // The chip's toggle state follows the parameter, read as on at 0.5 and above.
    EXPECT_EQ (chip.getToggleState(), parameter ("bits_enable").getValue() >= 0.5f);
}

TEST_F (MasterFxPanelTest, PaintsTheAccentWithTheTitleInItsContrastColour)
{
    const struct
    {
        juce::Colour accent;
        juce::Colour title;
    } cases[] {
        { juce::Colour (0xfffbf6ec), juce::Colour (0xff2b2723) },
        { juce::Colour (0xff203040), juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.accent.toDisplayString (true).toStdString());
        lookAndFeel.accentColour = c.accent;
        // The scheme is applied before the panel and window are built, so they are created under
        // the new accent.
        lookAndFeel.applyColourScheme();
        LookAndFeelWindow window (lookAndFeel, 300, 216);
        MasterFxPanel panel (processor->parameters);
        window.addAndMakeVisible (panel);
        panel.setBounds (window.getLocalBounds());

        const auto image = window.createComponentSnapshot (window.getLocalBounds());
        // A point near the bottom middle of the panel shows the accent fill.
        EXPECT_TRUE (coloursClose (image.getPixelAt (150, 200), c.accent));
        // Outside the rounded corner nothing is painted.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

        const auto titleWidth = getTitleFont (15.0f).getStringWidthFloat ("MASTER FX");
        // The title's expected box starts at (18, 15), is 24 px tall, and is as wide as "MASTER
        // FX" in the 15 px title font.
        const juce::Rectangle<int> titleArea { 18, 15, (int) std::ceil (titleWidth), 24 };
        EXPECT_GT (titleArea.getWidth(), 40);
        EXPECT_GT (countPixelsDifferentFrom (image, titleArea, c.accent, 24), 40);

        int titlePixels = 0;

        for (int y = titleArea.getY(); y < titleArea.getBottom(); ++y)
            for (int x = titleArea.getX(); x < titleArea.getRight(); ++x)
                titlePixels += coloursClose (image.getPixelAt (x, y), c.title, 24) ? 1 : 0;

        // More than 20 pixels in the title colour show the title takes the contrast colour, not
        // just some colour other than the accent.
        EXPECT_GT (titlePixels, 20);
        // Nothing is drawn right of the title up to the chip.
        EXPECT_EQ (countPixelsDifferentFrom (image, { titleArea.getRight() + 2, 15, 170 - titleArea.getRight(), 24 }, c.accent), 0);
        // Each accent's snapshot is saved under its own name.
        writePng (image, screenshotFolder().getChildFile ("master_fx_panel_" + c.accent.toDisplayString (false) + ".png"));
    }
}

} // namespace qm::tonquil::test
