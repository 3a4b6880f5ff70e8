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

    void paint (juce::Graphics&) override;

    /** Where the product title is drawn, in canvas units; the web link lies over it. */
    static juce::Rectangle<float> getTitleArea (juce::Rectangle<int> canvasBounds);

    // A faint dot every 4 units, drawn as a tiled fill.
    juce::Image tile;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};

} // namespace qm::tonquil
