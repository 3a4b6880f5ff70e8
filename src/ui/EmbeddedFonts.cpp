/*
 * Parses the compiled-in font data once into a function-local static table and serves fonts by
 * weight; each getter names a slot and falls back to a family and style by name when that slot's
 * typeface is null. C++ builds the static once even when several threads make the first call
 * together.
 */
#include "EmbeddedFonts.h"

#include "TonquilFontData.h"

namespace qm::tonquil
{

namespace
{
    juce::Typeface::Ptr makeTypeface (const char* data, int size)
    {
        // Null or empty data leaves the slot null, which fontFor treats as missing.
        if (data == nullptr || size <= 0)
            return {};

        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    // Without an embedded face the font names a family, which an installed font may still answer.
    juce::Font fontFor (int slot, const char* family, const char* style, float height)
    {
        if (auto& typeface = getEmbeddedFonts()[slot])
            return juce::Font (typeface).withHeight (height);

        return juce::Font (family, style, height);
    }
} // namespace

const EmbeddedFonts& getEmbeddedFonts()
{
    // Entries fill the Slot enum by position: the third, ExtraBold data, is sansBlack and the
    // fourth, Black data, is sansUltra.
    static const EmbeddedFonts fonts { {
        makeTypeface (TonquilFontData::MontserratRegular_ttf, TonquilFontData::MontserratRegular_ttfSize),
        makeTypeface (TonquilFontData::MontserratBold_ttf, TonquilFontData::MontserratBold_ttfSize),
        makeTypeface (TonquilFontData::MontserratExtraBold_ttf, TonquilFontData::MontserratExtraBold_ttfSize),
        makeTypeface (TonquilFontData::MontserratBlack_ttf, TonquilFontData::MontserratBlack_ttfSize),
        makeTypeface (TonquilFontData::IBMPlexMonoRegular_ttf, TonquilFontData::IBMPlexMonoRegular_ttfSize),
        makeTypeface (TonquilFontData::IBMPlexMonoBold_ttf, TonquilFontData::IBMPlexMonoBold_ttfSize),
    } };

    return fonts;
}

juce::Font getMonoFont (float height, bool bold)
{
    // Both weights fall back to the same family, told apart only by the style name.
    return bold ? fontFor (EmbeddedFonts::monoBold, "IBMPlexMono", "Bold", height)
                : fontFor (EmbeddedFonts::monoRegular, "IBMPlexMono", "Regular", height);
}

juce::Font getSansFont (float height)
{
    return fontFor (EmbeddedFonts::sansRegular, "Montserrat", "Regular", height);
}

juce::Font getTitleFont (float height)
{
    return fontFor (EmbeddedFonts::sansUltra, "Montserrat", "Ultra", height);
}

juce::Font getHeavyFont (float height, bool black)
{
    return black ? fontFor (EmbeddedFonts::sansBlack, "Montserrat", "Black", height)
                 : fontFor (EmbeddedFonts::sansBold, "Montserrat", "Bold", height);
}

} // namespace qm::tonquil
