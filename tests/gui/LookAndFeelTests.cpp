/*
 * Checks the embedded fonts and TonquilLookAndFeel in two ways: by querying fonts and colours, and
 * by painting into off-screen images and sampling pixels. paintWith gives every painting test a
 * fresh image filled with a known background, so any pixel that differs was drawn by the painter.
 * paintButtonBackground wraps it to run drawButtonBackground at the button's current size. Most
 * look-and-feel tests build their own TonquilLookAndFeel, adjust accentColour where they need to,
 * and assert on fonts, colours, sizes or pixels.
 */
#include "GuiTestSupport.h"
#include "ui/TonquilLookAndFeel.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
namespace
{
    // The dark colour that contrastColour and the default scheme return for light backgrounds, as
    // the assertions below expect.
    const juce::Colour ink { 0xff2b2723 };

    juce::Image paintWith (int w, int h, juce::Colour background, const std::function<void (juce::Graphics&)>& painter)
    {
        // The image starts cleared to transparent; fillAll then makes every pixel the background
        // before the painter runs.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (background);
        painter (g);
        return image;
    }

    /** A button painted by the look-and-feel's background routine, in a window-sized image. */
    juce::Image paintButtonBackground (TonquilLookAndFeel& lf, juce::Button& button, juce::Colour colour,
                                       bool highlighted, bool down, juce::Colour under = juce::Colours::black)
    {
        // The image takes the button's current size, so tests resize the button to change it;
        // `under` defaults to black so bare corners read as black.
        return paintWith (button.getWidth(), button.getHeight(), under, [&] (juce::Graphics& g)
        {
            lf.drawButtonBackground (g, button, colour, highlighted, down);
        });
    }
} // namespace

TEST (Fonts, EverySlotIsEmbeddedAndDrawsPixels)
{
    const auto& fonts = getEmbeddedFonts();

    for (int slot = 0; slot < EmbeddedFonts::numSlots; ++slot)
    {
        SCOPED_TRACE (slot);
        ASSERT_NE (fonts[slot], nullptr);

        // withHeight keeps the typeface, which the next assertion relies on.
        const auto font = juce::Font (fonts[slot]).withHeight (24.0f);
        EXPECT_EQ (font.getTypefacePtr(), fonts[slot]);
        // A width above 40 at height 24 shows the typeface has real glyph metrics rather than an
        // empty face.
        EXPECT_GT (font.getStringWidthFloat ("TONQUIL"), 40.0f);

        const auto image = paintWith (200, 40, juce::Colours::white, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText ("TONQUIL 42%", 0, 0, 200, 40, juce::Justification::centredLeft, false);
        });
        // More than 100 changed pixels means glyphs were actually rasterised, not just measured.
        EXPECT_GT (countPixelsDifferentFrom (image, image.getBounds(), juce::Colours::white), 100);
    }

    EXPECT_TRUE (fonts[EmbeddedFonts::sansRegular]->getName().contains ("Montserrat"));
    EXPECT_TRUE (fonts[EmbeddedFonts::monoBold]->getName().contains ("Mono"));
}

// The helpers choose the slot from their bold flag (mono: monoBold or monoRegular; heavy:
// sansBlack or sansBold), and getTitleFont always uses sansUltra; each passes its height through
// unchanged.
TEST (Fonts, FontFunctionsWrapTheSharedTypefacesAtTheirHeight)
{
    const auto& fonts = getEmbeddedFonts();
    const struct { juce::Font font; int slot; float height; } cases[] {
        { getMonoFont (23.0f, true), EmbeddedFonts::monoBold, 23.0f },
        { getMonoFont (22.0f, false), EmbeddedFonts::monoRegular, 22.0f },
        { getTitleFont (56.0f), EmbeddedFonts::sansUltra, 56.0f },
        { getHeavyFont (12.5f, true), EmbeddedFonts::sansBlack, 12.5f },
        { getHeavyFont (15.4f, false), EmbeddedFonts::sansBold, 15.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        EXPECT_EQ (c.font.getTypefacePtr(), fonts[c.slot]);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }
}

// The cases show the style decides the slot, not the family name: unknown names such as Gotham
// still resolve by style, lowercase "bold" falls back to sansRegular, and "UltraBlack" resolves to
// the Ultra slot, not Black.
TEST (LookAndFeel, TypefaceForFontMatchesNameAndStyle)
{
    TonquilLookAndFeel lf;
    const auto& fonts = getEmbeddedFonts();
    const struct { const char* name; const char* style; int slot; } cases[] {
        { "IBMPlexMono", "Bold", EmbeddedFonts::monoBold },
        { "IBMPlexMono", "Regular", EmbeddedFonts::monoRegular },
        { "<Monospaced>", "Bold Italic", EmbeddedFonts::monoBold },
        { "Montserrat", "Ultra", EmbeddedFonts::sansUltra },
        { "Gotham", "Black", EmbeddedFonts::sansBlack },
        { "Gotham", "Bold", EmbeddedFonts::sansBold },
        { "<Sans-Serif>", "Regular", EmbeddedFonts::sansRegular },
        { "Gotham", "bold", EmbeddedFonts::sansRegular }, // the match is case-sensitive
        { "Gotham", "UltraBlack", EmbeddedFonts::sansUltra },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.style);
        EXPECT_EQ (lf.getTypefaceForFont (juce::Font (c.name, c.style, 12.0f)), fonts[c.slot]);
    }
}

TEST (LookAndFeel, ColourFunctions)
{
    // The threshold sits at a perceived brightness of 0.5: 0x80 grey gives 0.502 and gets ink,
    // while 0x7f gives 0.498 and gets white.
    EXPECT_EQ (contrastColour (juce::Colour (0xffebebeb)), ink);
    EXPECT_EQ (contrastColour (juce::Colour (0xff808080)), ink); // brightness 0.502
    EXPECT_EQ (contrastColour (juce::Colour (0xff7f7f7f)), juce::Colours::white); // 0.498
    EXPECT_EQ (contrastColour (juce::Colour (0x00ffffff)), ink); // alpha plays no part
    EXPECT_NEAR (perceivedBrightness (juce::Colour (0xff808080)), 0.502f, 0.001f);

    // The secondary text colour is ink moved 45 % of the way toward the background.
    EXPECT_EQ (secondaryTextColour (juce::Colour (0xffebebeb)), ink.interpolatedWith (juce::Colour (0xffebebeb), 0.45f));

    TonquilLookAndFeel lf;
    lf.accentColour = juce::Colour (0xff203040);
    // Only the parent gets the look-and-feel, so the free functions must find it through the
    // child's parent chain.
    juce::Component child, parent;
    parent.addChildComponent (child);
    parent.setLookAndFeel (&lf);

    EXPECT_EQ (getAccentColour (child), juce::Colour (0xff203040));
    // With this dark accent, lines are white at 16 % alpha and panels are the accent moved 8 %
    // toward white.
    EXPECT_EQ (lineColour (child), juce::Colours::white.withAlpha (0.16f));
    EXPECT_EQ (panelColour (child), juce::Colour (0xff203040).interpolatedWith (juce::Colours::white, 0.08f));
    // Removing the look-and-feel makes getAccentColour use its fallback, which equals the default
    // accent checked in the next test.
    parent.setLookAndFeel (nullptr);
    EXPECT_EQ (getAccentColour (child), juce::Colour (0xfffbf6ec));

    // An index of -1 still returns a palette entry.
    EXPECT_EQ (getSlotColours (-1).base, juce::Colour (0xfff49a9a));
    EXPECT_EQ (getSlotColours (2).dark, juce::Colour (0xff9c7611));
    EXPECT_EQ (getSlotColours (7).darkest, juce::Colour (0xff3e2b6f));
}

TEST (LookAndFeel, ColourSchemeFollowsTheAccent)
{
    TonquilLookAndFeel lf;
    EXPECT_EQ (lf.accentColour, juce::Colour (0xfffbf6ec));
    // With the default light accent, text and the button-on colour are ink; highlighted menu text
    // stays white.
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), ink);
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonOnColourId), ink);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);

    lf.accentColour = juce::Colour (0xff101010);
    // The scheme is re-derived from the accent by this call, made after the new accent is
    // assigned.
    lf.applyColourScheme();

    for (int id : { (int) juce::Label::textColourId, (int) juce::ComboBox::textColourId, (int) juce::ComboBox::arrowColourId,
                     (int) juce::TextButton::textColourOffId, (int) juce::Slider::textBoxTextColourId, (int) juce::PopupMenu::textColourId })
        EXPECT_EQ (lf.findColour (id), juce::Colours::white) << id;

    // The combo box outline keeps this fixed colour even with a dark accent.
    EXPECT_EQ (lf.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xffe6dfd1));
}

TEST (LookAndFeel, ButtonBackgrounds)
{
    TonquilLookAndFeel lf;
    lf.accentColour = juce::Colour (0xffebebeb);
    juce::TextButton button;
    button.setBounds (0, 0, 120, 40);

    // Default white stands for the accent and gets the outline; one step off white is its own colour and
    // has none (painted over its own colour, its edge row disappears).
    auto accentFill = paintButtonBackground (lf, button, juce::Colours::white, false, false);
    // A white argument is drawn as the accent, not as white.
    EXPECT_EQ (accentFill.getPixelAt (60, 20), juce::Colour (0xffebebeb));
    // Painted over the accent's own colour, only an outline can make the top edge row differ from
    // the fill.
    const auto outlined = paintButtonBackground (lf, button, juce::Colours::white, false, false, juce::Colour (0xffebebeb));
    EXPECT_FALSE (coloursClose (outlined.getPixelAt (60, 0), juce::Colour (0xffebebeb), 4));
    auto offWhite = paintButtonBackground (lf, button, juce::Colour (0xfffffffe), false, false, juce::Colour (0xfffffffe));
    EXPECT_EQ (offWhite.getPixelAt (60, 20), juce::Colour (0xfffffffe));
    // The edge row matches the fill within 1, so this colour is drawn with no outline.
    EXPECT_TRUE (coloursClose (offWhite.getPixelAt (60, 0), juce::Colour (0xfffffffe), 1));

    // Pressed and hovered shades, each channel truncated as JUCE's darker and brighter do.
    EXPECT_EQ (paintButtonBackground (lf, button, juce::Colour (0xff646464), false, true).getPixelAt (60, 20),
               juce::Colour (0xff5a5a5a)); // 100 / 1.1
    // 155 / 1.06 is about 146.2, and 255 - 146.2 is 108.8, which truncates to 108 (0x6c).
    EXPECT_EQ (paintButtonBackground (lf, button, juce::Colour (0xff646464), true, false).getPixelAt (60, 20),
               juce::Colour (0xff6c6c6c)); // 255 - 155 / 1.06, truncated

    // Transparent: nothing idle, ink at 5 % hovered and 10 % pressed.
    const auto white = juce::Colours::white;
    // Paints a transparent-coloured button over white and returns its centre pixel.
    auto onWhite = [&] (bool highlighted, bool down)
    {
        return paintWith (120, 40, white, [&] (juce::Graphics& g)
                          { lf.drawButtonBackground (g, button, juce::Colours::transparentBlack, highlighted, down); })
            .getPixelAt (60, 20);
    };
    EXPECT_EQ (onWhite (false, false), white);
    // A tolerance of 2 allows for rounding when the 5 % ink is blended.
    EXPECT_TRUE (coloursClose (onWhite (true, false), white.overlaidWith (ink.withAlpha (0.05f)), 2));
    EXPECT_TRUE (coloursClose (onWhite (false, true), white.overlaidWith (ink.withAlpha (0.1f)), 2));

    // Corner radius: 16 at 40 px high (a corner pixel 4 px in stays bare), 9.5 at 20 px (a pill).
    EXPECT_EQ (accentFill.getPixelAt (2, 2), juce::Colours::black);
    EXPECT_EQ (accentFill.getPixelAt (5, 20), juce::Colour (0xffebebeb));
    // At 20 px high the radius drops to 9.5, so the ends are fully rounded; (2, 2) stays the black
    // underlay and (10, 10) is filled.
    button.setSize (120, 20);
    auto pill = paintButtonBackground (lf, button, juce::Colour (0xff646464), false, false);
    EXPECT_EQ (pill.getPixelAt (2, 2), juce::Colours::black);
    EXPECT_EQ (pill.getPixelAt (10, 10), juce::Colour (0xff646464));
}

TEST (LookAndFeel, ButtonTextRowsAndFonts)
{
    TonquilLookAndFeel lf;
    juce::TextButton button ("ONE\nTWO");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 100, 44);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    // The text colour set on the button, black on white, makes every glyph pixel count as
    // different.
    const auto image = paintWith (100, 44, juce::Colours::white, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    // Two rows of 20 px from y 2: ink in both, none above y 2 or below y 42.
    EXPECT_GT (countPixelsDifferentFrom (image, { 0, 2, 100, 20 }, juce::Colours::white), 10);
    EXPECT_GT (countPixelsDifferentFrom (image, { 0, 22, 100, 20 }, juce::Colours::white), 10);
    EXPECT_EQ (countPixelsDifferentFrom (image, { 0, 0, 100, 2 }, juce::Colours::white), 0);
    EXPECT_EQ (countPixelsDifferentFrom (image, { 0, 42, 100, 2 }, juce::Colours::white), 0);

    EXPECT_EQ (lf.getTextButtonFont (button, 20).getTypefacePtr(), getEmbeddedFonts()[EmbeddedFonts::sansBlack]);
    // The three heights fit 0.42 times the height held between 9 and 12.5: 20 gives 8.4, raised to
    // 9; 26 gives 10.92; 40 gives 16.8, cut to 12.5.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 9.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 26).getHeight(), 0.42f * 26.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 12.5f);
    // The "mono" property switches to monoBold at a fixed 23, whatever height is passed.
    button.getProperties().set ("mono", true);
    EXPECT_EQ (lf.getTextButtonFont (button, 20).getTypefacePtr(), getEmbeddedFonts()[EmbeddedFonts::monoBold]);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 23.0f);
    // Detaches the look-and-feel before the test's locals are destroyed.
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, ComboBoxFontAndTextPosition)
{
    TonquilLookAndFeel lf;
    juce::ComboBox box;
    box.setBounds (0, 0, 240, 34);

    // The cleared-property cases fit 0.4 times the height held between 10 and 34: 34 gives 13.6,
    // 10 gives 4, raised to 10, and 100 gives 40, cut to 34.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 13.6f); // 0.4 x 34
    box.getProperties().set ("big", true);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 15.0f);
    // "big" is still set here, so "mono23" takes precedence over it.
    box.getProperties().set ("mono23", true);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 23.0f);
    EXPECT_EQ (lf.getComboBoxFont (box).getTypefacePtr(), getEmbeddedFonts()[EmbeddedFonts::monoBold]);
    box.getProperties().clear();
    box.setSize (240, 10);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 10.0f);
    box.setSize (240, 100);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 34.0f);

    juce::Label label;
    box.setSize (240, 34);
    lf.positionComboBoxText (box, label);
    // At 34 px the label is inset 10 on the left and 22 on the right; at 60 px the insets grow to
    // 18 and 37.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 0, 240 - 22 - 10, 34));
    box.setSize (240, 60);
    lf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (18, 0, 240 - 37 - 18, 60));
}

TEST (LookAndFeel, TabsShareTheBarWidth)
{
    TonquilLookAndFeel lf;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("ONE", juce::Colours::white, -1);
    auto* tab = bar.getTabButton (0);
    // A bar with no width yet gives 120; with a width, each tab gets the bar width divided by the
    // tab count: 540 for one tab, 270 for two.
    EXPECT_EQ (lf.getTabButtonBestWidth (*tab, 30), 120);
    bar.setBounds (0, 0, 540, 30);
    EXPECT_EQ (lf.getTabButtonBestWidth (*tab, 30), 540);
    bar.addTab ("TWO", juce::Colours::white, -1);
    EXPECT_EQ (lf.getTabButtonBestWidth (*tab, 30), 270);
}

TEST (LookAndFeel, SliderAtItsMinimumHasNoValueBar)
{
    TonquilLookAndFeel lf;
    lf.accentColour = juce::Colours::white;
    juce::Slider slider;
    slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::blue);
    // The outline colour matches the white background, so on the track row only the value bar or
    // the thumb can leave non-white pixels.
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::white);

    auto image = paintWith (200, 30, juce::Colours::white, [&] (juce::Graphics& g)
    {
        // The slider position equals the minimum of 0 in a 0 to 200 range.
        lf.drawLinearSlider (g, 0, 0, 200, 30, 0.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    });

    // No red anywhere on the track; the thumb's blue centre sits 7 px in.
    for (int x = 15; x < 200; ++x)
        EXPECT_EQ (image.getPixelAt (x, 15), juce::Colours::white) << x;
    EXPECT_EQ (image.getPixelAt (7, 15), juce::Colours::blue);

    image = paintWith (200, 30, juce::Colours::white, [&] (juce::Graphics& g)
    {
        // At position 100, halfway along, the thumb sits at x 100 with the coloured bar to its
        // left and bare track to its right.
        lf.drawLinearSlider (g, 0, 0, 200, 30, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    });
    EXPECT_EQ (image.getPixelAt (100, 15), juce::Colours::blue);
    EXPECT_GT (image.getPixelAt (20, 15).getRed(), 200); // the gradient starts red
    EXPECT_EQ (image.getPixelAt (150, 15), juce::Colours::white);
}

} // namespace qm::tonquil::test
