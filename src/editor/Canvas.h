#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm::tonquil
{

/** The window's fixed design surface: every visible widget lives on it, and it is scaled as a whole to
    the window. It paints the background, the rules, the product title and the maker line. */
class Canvas : public juce::Component
{
public:
    Canvas();
    ~Canvas() override;

    /** The rules, the product title and the maker line. */
    void paint (juce::Graphics&) override;

    /** The canvas's background (the accent under the tile's dots), drawn by the window underneath the
        scaled canvas: the tiled fill is rendered once per size and accent into an image at the screen's
        resolution and then only copied, since resampling the tile on every repaint costs most of a full
        paint. `canvasScale` is the canvas's scale in the window, `g` draws in window coordinates. */
    void drawBackground (juce::Graphics& g, float canvasScale);

    /** Where the product title is drawn, in canvas units; the web link lies over it. */
    static juce::Rectangle<float> getTitleArea (juce::Rectangle<int> canvasBounds);

    // A faint dot every 4 units, drawn as a tiled fill.
    juce::Image tile;

private:
    juce::Image background;
    juce::Colour backgroundAccent;
    float backgroundScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};

} // namespace qm::tonquil
