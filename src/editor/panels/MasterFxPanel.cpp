/*
 * Builds and lays out the master section: one knob per row of a fixed table, plus the BITCRUSH
 * toggle chip, each bound to its parameter in the value tree state, on a rounded panel with a
 * title. The constructor creates every child once. resized places the chip at the header's right
 * end and stacks the knobs below it. It hands out height from the content area's budget, so when
 * the panel is short the later rows shrink instead of spilling out.
 */
#include "MasterFxPanel.h"

namespace qm::tonquil
{

namespace
{
    const juce::Colour knobBackground { 0xfffbf6ec };
    const juce::Colour chipOffColour { 0xffffffff };
    const juce::Colour chipOnColour { 0xffa8404c };

    // Holds one knob's parameter id, its label, the colour row passed to getSlotColours, and its
    // tooltip.
    struct KnobRow
    {
        const char* parameterId;
        const char* label;
        int colourRow;
        const char* tooltip;
    };

    const KnobRow knobRows[] {
        { "master_decay", "DCY", 0, "Master decay time of the new sample." },
        { "master_pitch", "TUN", 1, "Master tuning, stacks on slot tuning." },
        { "trans_attack", "ATK", 2, "Transient shaper - adds 'punch' to the new sample." },
    };

    constexpr int margin = 18;
    constexpr int top = 15;
    constexpr int headerHeight = 24;
    constexpr int chipWidth = 104;
    constexpr int chipHeight = 22;
    constexpr int headerGap = 14;
    constexpr int knobHeight = 33;
    constexpr int knobGap = 8;
    constexpr float cornerSize = 16.0f;
    constexpr float outlineThickness = 1.2f;
} // namespace

MasterFxPanel::MasterFxPanel (juce::AudioProcessorValueTreeState& parameters)
{
    // Knobs are added in table order, which is also the order resized stacks them from top to
    // bottom.
    for (const auto& row : knobRows)
    {
        auto* knob = knobs.add (std::make_unique<Knob> (parameters, row.parameterId, row.label,
                                                        getSlotColours (row.colourRow), row.tooltip, knobBackground));
        addAndMakeVisible (knob);
    }

    bitcrushChip = std::make_unique<ToggleChip> (parameters, "bits_enable", "BITCRUSH", "BITCRUSH - master on/off.",
                                                 chipOffColour, chipOnColour);
    addAndMakeVisible (*bitcrushChip);
}

// Members go in reverse order: the chip (its attachment before its button), then the knobs.
MasterFxPanel::~MasterFxPanel() = default;

void MasterFxPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    auto* lf = dynamic_cast<TonquilLookAndFeel*> (&getLookAndFeel());
    const auto accent = lf != nullptr ? lf->accentColour : juce::Colours::white;

    g.setColour (accent);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    g.setColour (lineColour (*this));
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f),
                            cornerSize, outlineThickness);

    const auto contentWidth = juce::jmax (0, getWidth() - 2 * margin);
    const auto contentHeight = juce::jmax (0, getHeight() - 2 * top);
    g.setColour (contrastColour (accent));
    g.setFont (getTitleFont (15.0f));
    g.drawText ("MASTER FX", margin, top, contentWidth, juce::jmin (headerHeight, contentHeight),
                juce::Justification::centredLeft, true);
}

void MasterFxPanel::resized()
{
    const auto a = juce::jmax (0, getWidth() - 2 * margin);
    const auto b = juce::jmax (0, getHeight() - 2 * top);
    const auto hh = juce::jmin (b, headerHeight);

    // The chip keeps its size and is centred on the header's right end, even when that end is narrower.
    const auto chipArea = juce::jmin (a, chipWidth);
    // The chip keeps its size in both cases. With a content width of 300 it sits flush right at x
    // = 18 + 300 − 104 = 214. With a content width of 60 it is centred on those 60 units and
    // overhangs each side by 22, starting at x = −4.
    bitcrushChip->setBounds (margin + a - chipArea + (chipArea - chipWidth) / 2, top + (hh - chipHeight) / 2,
                             chipWidth, chipHeight);

    auto y = top + hh;
    auto left = b - hh;

    // Hands out at most what remains of the content height and advances y by that amount, so later
    // rows shrink toward zero rather than overflow. Example at height 150: 96 units remain after
    // the header, the gap takes 14, a knob 33, a gap 8 and a knob 33, leaving 8. The last gap
    // takes those 8, and the third knob gets 0.
    const auto take = [&] (int wanted)
    {
        const auto amount = juce::jmin (wanted, left);
        y += amount;
        left -= amount;
        return amount;
    };

    take (headerGap);

    for (int i = 0; i < knobs.size(); ++i)
    {
        const auto knobTop = y;
        const auto knobHeightHere = take (knobHeight);
        knobs[i]->setBounds (margin, knobTop, a, knobHeightHere);

        // No gap follows the last knob.
        if (i < knobs.size() - 1)
            take (knobGap);
    }
}

} // namespace qm::tonquil
