/*
 * Paints the canvas: a cached background of the accent colour under a tiled dot pattern, two
 * horizontal rules, the product title at the bottom right and the maker line spread over the
 * title's width. drawBackground rebuilds its image only when the combined scale or the accent
 * changes, then draws it shrunk back to window coordinates. getTitleArea is static, so the same
 * rectangle serves paint and callers outside it.
 */
#include "Canvas.h"

#include "EditorLayout.h"
#include "ui/TonquilLookAndFeel.h"

namespace qm::tonquil
{

namespace
{
    const juce::String productTitle { "TONQUIL" };
    const juce::String makerLine { "QUILLMOOR" };
} // namespace

Canvas::Canvas()
    : tile (juce::Image::ARGB, 4, 4, true)
{
    // The tile starts fully transparent, so this single pixel is the only dot in each 4 by 4
    // repeat.
    tile.setPixelAt (1, 1, juce::Colour (0x0a5a1f28));

    // Presses on bare background go on to the editor behind it.
    setInterceptsMouseClicks (false, true);
}

Canvas::~Canvas() = default;

juce::Rectangle<float> Canvas::getTitleArea (juce::Rectangle<int> canvasBounds)
{
    const auto width = getTitleFont (layout::titleHeight).getStringWidthFloat (productTitle);
    const auto x = ((float) canvasBounds.getWidth() - layout::titleRightInset) - width;
    const auto y = ((float) canvasBounds.getHeight() - 60.0f) - 11.2f;
    return { x, y, width, 61.6f };
}

void Canvas::drawBackground (juce::Graphics& g, float canvasScale)
{
    const auto accent = getAccentColour (*this);
    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Canvas scale times device pixel ratio: a canvas at 0.78 on a 2x screen gives 1.56, so the
    // image has 1.56 pixels per canvas unit.
    const auto scale = canvasScale * physicalScale;

    // The image is the cache; any change to the scale or the accent invalidates it.
    if (background.isNull() || scale != backgroundScale || accent != backgroundAccent)
    {
        backgroundScale = scale;
        backgroundAccent = accent;
        // Opaque RGB is enough because the accent fills every pixel; jmax keeps a zero-sized
        // component from asking for an empty image.
        background = juce::Image (juce::Image::RGB,
                                  juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                                  juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), false);

        juce::Graphics painter (background);
        // Drawing in canvas units keeps the dots 4 units apart at every scale.
        painter.addTransform (juce::AffineTransform::scale (scale));
        painter.fillAll (accent);
        painter.setTiledImageFill (tile, 0, 0, 1.0f);
        painter.fillAll();
    }

    // At the screen's own resolution this is a plain copy of pixels.
    g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / physicalScale));
}

void Canvas::paint (juce::Graphics& g)
{
    const auto accent = getAccentColour (*this);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (lineColour (*this));
    g.fillRect (0.0f, (float) layout::upperRuleY, w, 1.0f);
    g.fillRect (0.0f, h - 186.0f, w, 1.0f);

    const auto title = getTitleArea (getLocalBounds());
    g.setColour (contrastColour (accent));
    g.setFont (getTitleFont (layout::titleHeight));
    g.drawText (productTitle, title, juce::Justification::centredRight, true);

    // The maker line is spaced out, one character at a time, to span the title's width just above it.
    const auto font = getHeavyFont (15.4f, false);
    const int n = makerLine.length();
    float sum = 0.0f;

    for (int i = 0; i < n; ++i)
        sum += font.getStringWidthFloat (juce::String::charToString (makerLine[i]));

    // There are n-1 gaps; the jmax guards a one-character line, and a negative gap is clamped to
    // 0. For example, a width of 200 and glyphs of 120 over 9 characters give 10.
    const auto gap = juce::jmax ((title.getWidth() - sum) / (float) juce::jmax (n - 1, 1), 0.0f);
    auto x = title.getX();

    g.setColour (secondaryTextColour (accent));
    g.setFont (font);

    for (int i = 0; i < n; ++i)
    {
        const auto character = juce::String::charToString (makerLine[i]);
        g.drawText (character, juce::Rectangle<float> (x, (h - 60.0f) - 18.2f, 42.0f, 22.4f),
                    juce::Justification::centredLeft, false);
        // Each glyph plus one gap, so the last character ends at the title's right edge.
        x += font.getStringWidthFloat (character) + gap;
    }
}

} // namespace qm::tonquil
