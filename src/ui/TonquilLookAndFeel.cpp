/*
 * Paints JUCE's standard widgets around one public accentColour. The constructor sets fixed
 * colours and then calls applyColourScheme, which sets the text colour ids to whichever of ink or
 * white reads on the accent. The drawing overrides read accentColour each time they paint, while
 * the text colour ids change only when applyColourScheme runs again. The free functions give any
 * component colours taken from its own look-and-feel, falling back to the paper colour. Fonts
 * resolve to embedded typefaces by keywords in the font's name and style, falling back to
 * LookAndFeel_V4.
 */
#include "TonquilLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace qm::tonquil
{

namespace
{
    // Dark contrast colour for bright backgrounds, and the fill of toggled buttons and highlighted
    // menu items.
    const juce::Colour inkColour { 0xff2b2723 };
    // Window background, and the accent getAccentColour reports for a component whose
    // look-and-feel is not this class.
    const juce::Colour paperColour { 0xfffbf6ec };

    // Half a pixel in, so that a 1 px outline lies on whole pixels.
    juce::Rectangle<float> insetBounds (const juce::Component& c)
    {
        // A 100 x 30 component gives (0.5, 0.5, 99, 29), so a 1 px stroke covers pixels 0 to 1 and
        // 99 to 100 exactly; jmax turns a zero-sized component into an empty rectangle rather than
        // a negative one.
        return { 0.5f, 0.5f, (float) juce::jmax (0, c.getWidth() - 1), (float) juce::jmax (0, c.getHeight() - 1) };
    }

    // The accent for the plug-in's own widgets, white where a foreign look-and-feel is in charge.
    juce::Colour accentOrWhite (const juce::Component& c)
    {
        // Any other look-and-feel makes the cast yield null.
        if (auto* lf = dynamic_cast<TonquilLookAndFeel*> (&c.getLookAndFeel()))
            return lf->accentColour;

        return juce::Colours::white;
    }
} // namespace

//==============================================================================
TonquilLookAndFeel::TonquilLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, paperColour);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffe6dfd1));
    // Opaque white is the marker that drawButtonBackground replaces with the accent.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::buttonOnColourId, inkColour);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, inkColour);

    // Runs after the fixed colours so the text colour ids are set before any widget paints.
    applyColourScheme();
}

void TonquilLookAndFeel::applyColourScheme()
{
    // Default paper accent: brightness is about 0.97, above 0.5, so the text turns ink.
    const auto contrast = contrastColour (accentColour);

    setColour (juce::Label::textColourId, contrast);
    setColour (juce::ComboBox::textColourId, contrast);
    setColour (juce::ComboBox::arrowColourId, contrast);
    setColour (juce::TextButton::textColourOffId, contrast);
    setColour (juce::Slider::textBoxTextColourId, contrast);
    setColour (juce::PopupMenu::textColourId, contrast);
    // Highlighted items sit on the ink fill set above, so their text contrasts with ink: its
    // brightness is about 0.16, which gives white.
    setColour (juce::PopupMenu::highlightedTextColourId, contrastColour (inkColour));

    // The colour selector lies on the accent as the page that opens it does: its value boxes take the text
    // colour above, which reads only there, not on the call-out's dark bubble.
    setColour (juce::ColourSelector::backgroundColourId, accentColour);
    setColour (juce::ColourSelector::labelTextColourId, contrast);
}

juce::Typeface::Ptr TonquilLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Any entry may be null, so every lookup below is checked before it is returned.
    const auto& fonts = getEmbeddedFonts();
    const auto name = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();

    // Mono faces are chosen by the typeface name and offer only bold or regular.
    if (name.contains ("Mono"))
    {
        if (style.contains ("Bold") && fonts[EmbeddedFonts::monoBold] != nullptr)
            return fonts[EmbeddedFonts::monoBold];

        if (fonts[EmbeddedFonts::monoRegular] != nullptr)
            return fonts[EmbeddedFonts::monoRegular];

        return LookAndFeel_V4::getTypefaceForFont (font);
    }

    // Styles are tested in the order Ultra, Black, Bold, so "Ultra Bold" gets the ultra face; a
    // missing face drops to the next test, then to regular, then to LookAndFeel_V4.
    if (style.contains ("Ultra") && fonts[EmbeddedFonts::sansUltra] != nullptr)
        return fonts[EmbeddedFonts::sansUltra];

    if (style.contains ("Black") && fonts[EmbeddedFonts::sansBlack] != nullptr)
        return fonts[EmbeddedFonts::sansBlack];

    if (style.contains ("Bold") && fonts[EmbeddedFonts::sansBold] != nullptr)
        return fonts[EmbeddedFonts::sansBold];

    if (fonts[EmbeddedFonts::sansRegular] != nullptr)
        return fonts[EmbeddedFonts::sansRegular];

    return LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void TonquilLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = insetBounds (button);
    // Buttons up to 33 px high are pills.
    const auto radius = juce::jmin (16.0f, (float) juce::jmax (0, button.getHeight() - 1) * 0.5f);

    // A transparent button gets no fill and no outline, only a faint ink tint: 5 % on hover, 10 %
    // when pressed.
    if (backgroundColour.getAlpha() == 0)
    {
        if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        {
            g.setColour (inkColour.withAlpha (shouldDrawButtonAsDown ? 0.1f : 0.05f));
            g.fillRoundedRectangle (bounds, radius);
        }

        return;
    }

    // JUCE's default button colour stands for "the accent".
    const bool takesAccent = backgroundColour.getARGB() == 0xffffffff;
    auto fill = takesAccent ? accentColour : backgroundColour;

    // Pressed wins over hovered.
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.1f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.06f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, radius);

    // Only accent-filled buttons get an outline; buttons with their own colour are left plain.
    if (takesAccent)
    {
        g.setColour (contrastColour (accentColour).withAlpha (0.16f));
        g.drawRoundedRectangle (bounds, radius, 1.0f);
    }
}

juce::Font TonquilLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // A missing property converts to false.
    if ((bool) button.getProperties()["mono"])
        return getMonoFont (23.0f, true);

    // Height 24 gives 10.08; height 40 gives 16.8, cut to 12.5; height 20 gives 8.4, raised to 9.
    return getHeavyFont (juce::jlimit (9.0f, 12.5f, 0.42f * (float) buttonHeight), true);
}

void TonquilLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();

    if (text.isEmpty())
        return;

    // Toggled buttons use textColourOnId, white on the ink fill set in the constructor.
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));

    juce::StringArray lines;
    lines.addTokens (text, "\n", {});

    const juce::Rectangle<int> area { 4, 2, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight() - 4) };
    // Rows share the inset area evenly: a button 39 high has an area 35 high, so two lines get
    // rows of round(17.5) = 18.
    const int rowHeight = juce::roundToInt ((float) area.getHeight() / (float) lines.size());

    for (int i = 0; i < lines.size(); ++i)
    {
        const int top = area.getY() + i * rowHeight;
        // Keeps rounding from pushing the last row past the area: in the example above the second
        // row starts at 20 and gets 37 − 20 = 17 instead of 18.
        const int height = juce::jlimit (0, rowHeight, area.getBottom() - top);
        g.drawFittedText (lines[i], area.getX(), top, area.getWidth(), height, juce::Justification::centred, 1);
    }
}

void TonquilLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (accentColour);
    // Same 8 px corners and 0.16 contrast outline as the buttons, at the menu's size.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 8.0f);

    g.setColour (contrastColour (accentColour).withAlpha (0.16f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 8.0f, 1.0f);
}

//==============================================================================
void TonquilLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const auto bounds = insetBounds (box);
    // Boxes up to 45 px high are pills.
    const auto radius = juce::jmin (22.0f, (float) juce::jmax (0, height - 1) * 0.5f);
    const auto contrast = contrastColour (accentColour);

    // panelColour looks up the box's own look-and-feel, which is usually this one.
    g.setColour (panelColour (box));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (contrast.withAlpha (0.16f));
    g.drawRoundedRectangle (bounds, radius, 1.0f);

    const auto h = (float) height;
    // Height 40 gives a chevron size of 8, centred max(13.6, 16) = 16 px left of the right edge.
    const auto size = juce::jlimit (7.0f, 16.0f, 0.2f * h);
    const auto cx = (float) width - 0.5f - juce::jmax (0.34f * h, 16.0f);
    const auto cy = h / 2.0f;

    juce::Path arrow;
    // A downward chevron 1.2 × size wide and 0.7 × size tall.
    arrow.startNewSubPath (cx - 0.6f * size, cy - 0.3f * size);
    arrow.lineTo (cx, cy + 0.4f * size);
    arrow.lineTo (cx + 0.6f * size, cy - 0.3f * size);

    g.setColour (contrast.withAlpha (0.7f));
    g.strokePath (arrow, juce::PathStrokeType (juce::jmax (1.4f, 0.18f * size),
                                               juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font TonquilLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto& properties = box.getProperties();

    // mono23 takes precedence over big.
    if ((bool) properties["mono23"])
        return getMonoFont (23.0f, true);

    if ((bool) properties["big"])
        return getMonoFont (15.0f, true);

    // A box 30 high gets a 12 pt font.
    return getMonoFont (juce::jlimit (10.0f, 34.0f, 0.4f * (float) box.getHeight()), true);
}

void TonquilLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int h = box.getHeight();
    // Height 40 gives left 12 and arrowArea 24 (24.8 truncated), so the label is width − 36 wide
    // and stays clear of the chevron.
    const int left = juce::jmax (10, (int) (0.3f * (float) h));
    const int arrowArea = juce::jmax (22, (int) (0.62f * (float) h));

    label.setBounds (left, 0, juce::jmax (0, box.getWidth() - arrowArea - left), h);
    label.setFont (getComboBoxFont (box));
}

juce::Font TonquilLookAndFeel::getLabelFont (juce::Label& label)
{
    // A slider's value box.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return getMonoFont (22.0f, false);

    // All other labels keep the font set on them.
    return label.getFont();
}

//==============================================================================
void TonquilLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto left = (float) x;
    const auto w = (float) width;
    // The track is 8 px high and centred on the slider's height.
    const auto top = (float) y + (float) height / 2.0f - 4.0f;

    g.setColour (accentColour);
    g.fillRoundedRectangle (left, top, w, 8.0f, 4.0f);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.drawRoundedRectangle (left + 0.5f, top + 0.5f, juce::jmax (0.0f, w - 1.0f), 7.0f, 4.0f, 1.0f);

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto p = juce::jlimit (left, left + w, sliderPos);
    // The fill starts inside the 1 px outline and is drawn only when it is longer than 1 px; the
    // gradient spans the whole track, so the fill's colour shows how far along the value is.
    const auto fillLength = juce::jmax (0.0f, p - (left + 1.0f));

    if (fillLength > 1.0f)
    {
        g.setGradientFill (juce::ColourGradient (slider.findColour (juce::Slider::trackColourId), left + 1.0f, 0.0f,
                                                 thumb, left + w, 0.0f, false));
        g.fillRoundedRectangle (left + 1.0f, top + 1.0f, fillLength, 6.0f, 3.0f);
    }

    // jlimit would assert on a bar narrower than the thumb; the thumb then sits at the left inset.
    const auto t = juce::jmax (left + 7.0f, juce::jmin (left + w - 7.0f, p));
    const auto cy = (float) y + (float) height / 2.0f;

    // A shadow at alpha 84/255 dropped 1.5 px, then a white disc that leaves a 2 px ring around
    // the 10 px dot in the thumb colour.
    g.setColour (thumb.withAlpha ((juce::uint8) 84));
    g.fillEllipse (t - 7.0f, cy - 7.0f + 1.5f, 14.0f, 14.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (t - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setColour (thumb);
    g.fillEllipse (t - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

void TonquilLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics& g, int w, int h,
                                                     int, int, const juce::Image*, bool)
{
    g.setColour (accentColour);
    // Fills the whole bar with the accent; no title text or icon is drawn here.
    g.fillRect (0, 0, w, h);
}

int TonquilLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    auto& bar = button.getTabbedButtonBar();

    // Before layout the bar is 0 wide, so tabs ask for a fixed 120; after that they share the
    // bar's width equally, and jmax avoids dividing by zero tabs.
    if (bar.getWidth() <= 0)
        return 120;

    return bar.getWidth() / juce::jmax (1, bar.getNumTabs());
}

juce::Font TonquilLookAndFeel::getTabButtonFont (juce::TabBarButton&, float)
{
    return getMonoFont (12.0f, true);
}

void TonquilLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto area = button.getActiveArea();
    const auto background = button.getTabBackgroundColour();

    g.setColour (background);
    g.fillRect (area);

    // A 1 px rule along the bottom of each tab.
    g.setColour (lineColour (button));
    g.fillRect (area.withTop (area.getBottom() - 1));

    // Disabled 0.3, selected or hovered 1.0, otherwise 0.7.
    const auto alpha = ! button.isEnabled() ? 0.3f : (button.getToggleState() || isMouseOver ? 1.0f : 0.7f);
    g.setColour (contrastColour (background).withMultipliedAlpha (alpha));
    g.setFont (getTabButtonFont (button, (float) area.getHeight()));
    g.drawText (button.getButtonText().trim(), area, juce::Justification::centred, true);
}

//==============================================================================
juce::Colour getAccentColour (const juce::Component& component)
{
    if (auto* lf = dynamic_cast<TonquilLookAndFeel*> (&component.getLookAndFeel()))
        return lf->accentColour;

    // Matches accentColour's default value.
    return paperColour;
}

float perceivedBrightness (juce::Colour colour)
{
    const auto r = colour.getRed() / 255.0f;
    const auto g = colour.getGreen() / 255.0f;
    const auto b = colour.getBlue() / 255.0f;
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour contrastColour (juce::Colour colour)
{
    // Pure green gives sqrt(0.691) ≈ 0.83, so ink; pure blue gives sqrt(0.068) ≈ 0.26, so white.
    return perceivedBrightness (colour) > 0.5f ? inkColour : juce::Colours::white;
}

juce::Colour secondaryTextColour (juce::Colour c)
{
    // On white, ink moves 45 % of the way towards white.
    return contrastColour (c).interpolatedWith (c, 0.45f);
}

juce::Colour lineColour (const juce::Component& component)
{
    return contrastColour (getAccentColour (component)).withAlpha (0.16f);
}

juce::Colour panelColour (const juce::Component& component)
{
    const auto accent = getAccentColour (component);
    // A bright accent gets a slightly darker panel, and a dark accent a slightly lighter one.
    return accent.interpolatedWith (contrastColour (accent), 0.08f);
}

const SlotColours& getSlotColours (int index)
{
    static const SlotColours table[] {
        { juce::Colour (0xfff49a9a), juce::Colour (0xfffde3e3), juce::Colour (0xffa8404c), juce::Colour (0xff5a1f28) },
        { juce::Colour (0xff9bb88a), juce::Colour (0xffe5edd9), juce::Colour (0xff4f7140), juce::Colour (0xff2c4521) },
        { juce::Colour (0xffe6c769), juce::Colour (0xfffaecbf), juce::Colour (0xff9c7611), juce::Colour (0xff5a4308) },
        { juce::Colour (0xffb8a4dc), juce::Colour (0xffebe2f6), juce::Colour (0xff6a4faa), juce::Colour (0xff3e2b6f) },
    };

    // Out-of-range indices clamp: −1 gives row 0 and 7 gives row 3.
    return table[juce::jlimit (0, 3, index)];
}

void drawRoundIconButtonBackground (juce::Graphics& g, juce::Button& button, juce::Rectangle<float>& bounds,
                                    bool highlighted, bool down)
{
    // Sets the out-parameter first, so the caller gets the same bounds it can draw its glyph in.
    bounds = insetBounds (button);
    // Half the shorter side: a square button is a circle and a wide one is a pill.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;

    // A foreign look-and-feel gives white here, where getAccentColour would give paper.
    auto fill = accentOrWhite (button);

    // Smaller darkening than the text buttons, and hover darkens instead of brightening.
    if (down)
        fill = fill.darker (0.07f);
    else if (highlighted)
        fill = fill.darker (0.03f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (lineColour (button));
    g.drawRoundedRectangle (bounds, radius, 1.0f);
}

} // namespace qm::tonquil
