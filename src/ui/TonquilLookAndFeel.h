#pragma once

#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil
{

/** Draws JUCE's widgets in the window's accent colour: the accent fills windows, buttons, menus and
    title bars; text and lines take near-black or white, whichever reads on the accent. */
class TonquilLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TonquilLookAndFeel();

    /** Re-derives the text colours from accentColour. Repaints nothing: the owner follows it with a
        look-and-feel change and a repaint. */
    void applyColourScheme();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;

    /** The tab in its own colour with its text in getTabButtonFont: JUCE's own tab ignores that font. */
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    juce::Colour accentColour { 0xfffbf6ec };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonquilLookAndFeel)
};

//==============================================================================
/** One row of the slot colour table. */
struct SlotColours
{
    juce::Colour base, light, dark, darkest;
};

/** The accent of the component's look-and-feel; 0xfffbf6ec when that is not a TonquilLookAndFeel. */
juce::Colour getAccentColour (const juce::Component&);

/** sqrt (0.241 r² + 0.691 g² + 0.068 b²) of the channels scaled to 0..1; alpha plays no part. */
float perceivedBrightness (juce::Colour);

/** Near-black 0xff2b2723 on a bright colour, white on a dark one. */
juce::Colour contrastColour (juce::Colour);

/** Minor texts on a background c: its contrast colour 45 % of the way towards c. */
juce::Colour secondaryTextColour (juce::Colour c);

/** Rules, outlines and frames: the contrast colour of the component's accent at alpha 0.16. */
juce::Colour lineColour (const juce::Component&);

/** Panels, boxes and text fields: the accent 8 % of the way towards its contrast colour. */
juce::Colour panelColour (const juce::Component&);

/** The colours of slot `index`, clamped to 0..3. */
const SlotColours& getSlotColours (int index);

/** Paints the round background that the icon buttons share and returns its bounds in `bounds`, for the
    caller's glyph. */
void drawRoundIconButtonBackground (juce::Graphics&, juce::Button&, juce::Rectangle<float>& bounds,
                                    bool highlighted, bool down);

} // namespace qm::tonquil
