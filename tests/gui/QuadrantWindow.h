#pragma once

#include "GuiTestSupport.h"
#include "RawScreen.h"

#include <array>

namespace qm::tonquil::test
{

/** A window of four known colours, one per quadrant, on the desktop at (400, 300): screen readings are
    checked against it. One colour is black, which a pick must report as opaque black, never as 0. */
struct QuadrantWindow : public juce::Component
{
    static constexpr int left = 400, top = 300, size = 200;
    // Top left, top right, bottom left, bottom right.
    static constexpr std::array<juce::uint32, 4> colours { 0xffd02010, 0xff0abc0e, 0xff000000, 0xff3050e0 };

    QuadrantWindow()
    {
        setOpaque (true);
        setSize (size, size);
        showOnDesktop (*this);
        setTopLeftPosition (left, top);
        // Shown when the screen holds it.
        runMessageLoopUntil ([] { return RawScreen::read (centreOf (3).x, centreOf (3).y, 1, 1)
                                             == std::vector<std::uint32_t> { colours[3] }; }, 5000);
    }

    /** The centre of quadrant `index` on the screen. */
    static juce::Point<int> centreOf (size_t index)
    {
        return { left + size / 4 + (int) (index % 2) * size / 2, top + size / 4 + (int) (index / 2) * size / 2 };
    }

    void paint (juce::Graphics& g) override
    {
        const auto half = size / 2;

        for (size_t i = 0; i < colours.size(); ++i)
        {
            g.setColour (juce::Colour (colours[i]));
            g.fillRect ((int) (i % 2) * half, (int) (i / 2) * half, half, half);
        }
    }
};

} // namespace qm::tonquil::test
