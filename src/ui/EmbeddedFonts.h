#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qm::tonquil
{

/** The window's typefaces, parsed once per process from the font files compiled into the plug-in and
    shared read-only by every editor. A slot whose data is missing stays null. */
struct EmbeddedFonts
{
    enum Slot
    {
        sansRegular,  // Montserrat Regular
        sansBold,     // Montserrat Bold
        sansBlack,    // Montserrat ExtraBold
        sansUltra,    // Montserrat Black
        monoRegular,  // IBM Plex Mono Regular
        monoBold,     // IBM Plex Mono Bold
        numSlots
    };

    const juce::Typeface::Ptr& operator[] (int slot) const { return typefaces[(size_t) slot]; }

    // Destroyed in reverse slot order at unload.
    std::array<juce::Typeface::Ptr, numSlots> typefaces;
};

/** Built on first use, from any thread. */
const EmbeddedFonts& getEmbeddedFonts();

/** IBM Plex Mono, bold or regular. */
juce::Font getMonoFont (float height, bool bold);

/** The sans face in its regular weight: the plug-in's default typeface. */
juce::Font getSansFont (float height);

/** The heaviest sans face: titles, the product name, the intensity. */
juce::Font getTitleFont (float height);

/** The sans face in black (the text buttons) or bold. */
juce::Font getHeavyFont (float height, bool black);

} // namespace qm::tonquil
