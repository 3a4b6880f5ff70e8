#pragma once

#include <cstdint>
#include <vector>

namespace qm::tonquil::test
{

/** The screen read through a connection to the display of its own, apart from JUCE: what the screen shows,
    to compare the plug-in's own reading with. */
struct RawScreen
{
    /** The root window's size; 0 x 0 without a display. */
    static void getSize (int& width, int& height);

    /** The pixels of a rectangle that lies within the screen, row by row from the top, as 0xffRRGGBB;
        empty when they cannot be read. */
    static std::vector<std::uint32_t> read (int x, int y, int width, int height);
};

} // namespace qm::tonquil::test
