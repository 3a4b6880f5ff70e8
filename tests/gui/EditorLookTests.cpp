#include "EditorTestSupport.h"

namespace qm::tonquil::test
{
namespace
{
    juce::Image snapshotAt (juce::Component& window, int w, int h)
    {
        window.setSize (w, h);
        pumpMessages (30);
        return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    }

    struct TextInBox
    {
        juce::Font font;
        juce::String text;
        float boxWidth, boxHeight;
    };
} // namespace

using EditorLook = EditorWindowTest;

// Every fixed text of the window, in its font, against the box it is drawn into.
TEST (EditorFonts, FixedTextsFitTheirBoxes)
{
    const auto titleWidth = getTitleFont (56.0f).getStringWidthFloat ("TONQUIL");
    // The title ends 24 units before the canvas's right edge (1400), and must not reach back over the preset
    // row, whose last button (Save over, 996 + 30) ends at 1026.
    const auto titleSpace = (1400.0f - 24.0f) - (996.0f + 30.0f);
    const auto rowButtonText = 108.0f - 8.0f; // a middle button of the 776-unit row, less the text insets
    const auto endButtonText = 64.0f - 8.0f;
    const auto menuText = 240.0f - 22.0f - 10.0f - 10.0f; // the menu's label, less its own border

    std::vector<TextInBox> cases {
        { getTitleFont (30.0f), "RANDOMIZE", 776.0f, 40.0f },
        { getTitleFont (30.0f), "INSTRUMENT", 240.0f, 40.0f },
        { getTitleFont (30.0f), "PRESET BROWSER", 384.0f, 40.0f },
        { getTitleFont (56.0f), "TONQUIL", titleSpace, 61.6f },
        { getMonoFont (23.0f, true), "INIT", endButtonText, 30.0f },
        { getMonoFont (23.0f, true), "ALL", endButtonText, 30.0f },
        { getMonoFont (23.0f, true), "(INIT)", 240.0f - 17.0f * 2.0f, 34.0f },
        { getTitleFont (juce::jmin (92.0f * 0.92f, 92.0f)), "100%", 230.0f, 92.0f },
    };

    for (auto* text : { "SAMPLES", "TUNING", "KNOBS", "BANDS", "MASTER", "RR" })
        cases.push_back ({ getMonoFont (23.0f, true), text, rowButtonText, 30.0f });

    for (const auto& row : sampleTypeRows)
        cases.push_back ({ getMonoFont (23.0f, true), row.text, menuText, 34.0f });

    // The maker line spreads its letters over the title's width, each in a 42 x 22.4 box.
    const auto makerFont = getHeavyFont (15.4f, false);
    float makerWidth = 0.0f;
    for (auto c : juce::String ("QUILLMOOR"))
    {
        cases.push_back ({ makerFont, juce::String::charToString (c), 42.0f, 22.4f });
        makerWidth += makerFont.getStringWidthFloat (juce::String::charToString (c));
    }
    EXPECT_LE (makerWidth, titleWidth);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_LE (c.font.getStringWidthFloat (c.text), c.boxWidth);
        EXPECT_LE (c.font.getHeight(), c.boxHeight);
    }
}

// The whole canvas is scaled to the window: the ends of the randomise row, whose caps are filled in slot 0's
// base colour on the bare accent, lie where the scale puts them, at each size (the pictures are kept).
TEST_F (EditorLook, ScreenshotsAtTheSmallestDefaultAndLargestSizes)
{
    const juce::Colour accent { 0xffebebeb }; // the settings default
    const juce::Colour cap { 0xfff49a9a };
    const juce::Rectangle<int> row { 312, 63, 776, 34 }; // the randomise row, in canvas units
    const auto middleY = (float) row.getCentreY();

    // Six canvas units either side of each end of the row.
    const struct { float x; juce::Colour expected; } sentinels[] {
        { (float) row.getX() - 6.0f, accent },
        { (float) row.getX() + 6.0f, cap },
        { (float) row.getRight() - 6.0f, cap },
        { (float) row.getRight() + 6.0f, accent },
    };

    openEditor();

    for (const auto& [width, height] : { std::pair { 880, 651 }, std::pair { 1092, 808 }, std::pair { 2400, 1776 } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        const auto image = snapshotAt (*editor, width, height);
        ASSERT_EQ (image.getWidth(), width);
        ASSERT_EQ (image.getHeight(), height);
        writePng (image, screenshotFolder().getChildFile ("tonquil-" + juce::String (width) + "x" + juce::String (height) + ".png"));

        const auto scale = juce::jmin ((float) height / 1036.0f, (float) width / 1400.0f);

        for (const auto& s : sentinels)
        {
            const auto at = juce::Point<float> (s.x, middleY) * scale;
            const auto pixel = image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
            EXPECT_TRUE (coloursClose (pixel, s.expected, 8)) << "canvas x " << s.x << ": " << pixel.toString()
                                                              << " expected " << s.expected.toString();
        }
    }
}

TEST_F (EditorLook, SentinelPixelsFollowTheColours)
{
    const juce::Colour accent { 0xffebebeb }; // the settings default
    const juce::Colour ink { 0xff2b2723 };
    const auto line = ink.withAlpha (0.16f);
    const juce::Colour cap { 0xfff49a9a };

    auto& w = openEditor();
    auto image = snapshotAt (*editor, 1400, 1036);
    writePng (image, screenshotFolder().getChildFile ("tonquil-1400x1036.png"));

    // The SAMPLES button is the first of six 108-unit middle buttons after the 64-unit INIT cap.
    const juce::Rectangle<int> samples { 312 + 64, 63, 108, 34 };
    const auto samplesCentreX = samples.getCentreX();
    // The cogwheel: a round button of 43 units, its glyph ring between the hole and the teeth.
    const juce::Point<int> cog { 1340 + 22, 12 + 22 };

    const struct { const char* what; juce::Point<int> at; juce::Colour expected; } sentinels[] {
        { "bare canvas", { 6, 300 }, accent },
        { "tile dot", { 5, 301 }, accent.overlaidWith (juce::Colour (0x0a5a1f28)) },
        { "upper rule", { 6, 116 }, accent.overlaidWith (line) },
        { "lower rule", { 6, 850 }, accent.overlaidWith (line) },
        { "left end cap", { 312 + 40, 63 + 4 }, cap },
        { "right end cap", { 312 + 776 - 40, 63 + 4 }, cap },
        { "unlocked button", { samples.getX() + 6, 63 + 28 }, accent },
        { "cogwheel hole", cog, accent },
        { "cogwheel ring", cog + juce::Point<int> (8, 0), accent.overlaidWith (ink.withAlpha (0.85f)) },
    };

    for (const auto& s : sentinels)
        EXPECT_TRUE (coloursClose (image.getPixelAt (s.at.x, s.at.y), s.expected, 3))
            << s.what << ": " << image.getPixelAt (s.at.x, s.at.y).toString() << " expected " << s.expected.toString();

    // Locked, the button is veiled in paper and shows a padlock near its top.
    processor->setParameterReal ("rnd_lock_samples", 1.0f);
    w.samplesButton.repaint();
    image = snapshotAt (*editor, 1400, 1036);
    EXPECT_TRUE (coloursClose (image.getPixelAt (samples.getX() + 6, 63 + 28), accent.overlaidWith (juce::Colour (0x8cfbf6ec)), 3));
    EXPECT_TRUE (coloursClose (image.getPixelAt (samplesCentreX, 63 + 12), juce::Colour (0xffa8404c), 3))
        << image.getPixelAt (samplesCentreX, 63 + 12).toString();
}

TEST_F (EditorLook, ADarkAccentTurnsTheTextsWhite)
{
    // The title's area holds ink on the light default accent and white on a dark one.
    auto titlePixels = [this] (juce::Colour colour)
    {
        auto image = snapshotAt (*editor, 1400, 1036);
        const auto area = Canvas::getTitleArea ({ 0, 0, 1400, 1036 }).toNearestInt();
        return countPixelsDifferentFrom (image, area, colour, 12) < area.getWidth() * area.getHeight()
                   ? area.getWidth() * area.getHeight() - countPixelsDifferentFrom (image, area, colour, 12)
                   : 0;
    };

    openEditor();
    EXPECT_GT (titlePixels (juce::Colour (0xff2b2723)), 500);
    EXPECT_EQ (titlePixels (juce::Colours::white), 0);
    editor.reset();

    processor->settings.accent = 0xff1c2a3a;
    auto& w = openEditor();
    EXPECT_EQ (w.lookAndFeel.accentColour, juce::Colour (0xff1c2a3a));
    EXPECT_GT (titlePixels (juce::Colours::white), 500);
    EXPECT_EQ (w.randomizeLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    processor->setParameterReal ("rnd_lock_tuning", 1.0f);
    writePng (snapshotAt (*editor, 1092, 808), screenshotFolder().getChildFile ("tonquil-dark-accent-1092x808.png"));
    EXPECT_EQ (w.sampleTypeBox.findColour (juce::ComboBox::textColourId), juce::Colours::white);
}

} // namespace qm::tonquil::test
