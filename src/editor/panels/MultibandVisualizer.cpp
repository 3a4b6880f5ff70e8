/*
 * Draws the three-band crossover display and edits "xover_low" and "xover_high" by dragging, with
 * a combo box bound to "xover_slope". Every paint reads the crossover parameters afresh and maps
 * them onto a logarithmic plot whose rectangle resized sets. It then draws a Gaussian bump per
 * band, the band names, the x1 and x2 handles and their frequencies. Parameter changes trigger
 * repaints through ParameterAttachments. Slot and category changes are caught only when
 * refreshIfSlotsChanged is called, which compares against snapshots first taken in the
 * constructor. A press picks the nearer handle, opens a gesture and moves the handle at once, and
 * the release closes the gesture.
 */
#include "MultibandVisualizer.h"
#include "ui/EmbeddedFonts.h"
#include "ui/TonquilLookAndFeel.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    constexpr int margin = 18;
    constexpr int top = 15;
    constexpr int headerHeight = 24;
    constexpr int menuWidth = 104;
    constexpr int menuHeight = 24;
    constexpr int plotGap = 8;
    constexpr int titleWidth = 118;
    constexpr float cornerSize = 16.0f;
    constexpr float outlineThickness = 1.2f;

    // Three decades, so the axis ends at 20 × 1000 = 20 kHz and the mappings divide by log(1000).
    constexpr float lowestHz = 20.0f;
    constexpr float axisDecades = 1000.0f; // 20 Hz to 20 kHz

    // These are the clamp ranges for each dragged handle and the values a double-click restores.
    // The low and high ranges overlap between 1 and 2 kHz.
    constexpr float lowMinHz = 100.0f, lowMaxHz = 2000.0f, lowResetHz = 500.0f;
    constexpr float highMinHz = 1000.0f, highMaxHz = 12000.0f, highResetHz = 4000.0f;

    constexpr float bandAlpha = 0.55f;
    // The peak of each bump as a share of the plot height, and the horizontal step between its
    // points.
    constexpr float bumpHeight = 0.92f;
    constexpr float bumpStep = 3.0f;
    const juce::Colour lowBandColour { 0xffe6c769 };
    const juce::Colour midBandColour { 0xff9bb88a };
    const juce::Colour highBandColour { 0xfff49a9a };

    const char* const crossoverIds[] { "xover_low", "xover_high", "xover_slope" };

    juce::Colour panelAccent (const juce::Component& c)
    {
        auto* lf = dynamic_cast<TonquilLookAndFeel*> (&c.getLookAndFeel());
        return lf != nullptr ? lf->accentColour : juce::Colours::white;
    }
} // namespace

MultibandVisualizer::MultibandVisualizer (TonquilProcessor& p) : processor (p)
{
    // Item ids are i + 1 because a ComboBox reserves id 0 for no selection. Empty choice names are
    // left out.
    if (auto* slope = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("xover_slope")))
        for (int i = 0; i < slope->choices.size(); ++i)
            if (slope->choices[i].isNotEmpty())
                slopeBox.addItem (slope->choices[i], i + 1);

    // The window's arrow and note keys stay with the editor.
    slopeBox.setWantsKeyboardFocus (false);
    slopeBox.getProperties().set ("big", true);
    slopeBox.setTooltip ("Crossover slope: 12 / 24 / 48 dB per octave.");
    addAndMakeVisible (slopeBox);

    // The attachment is made only when the parameter exists.
    if (processor.parameters.getParameter ("xover_slope") != nullptr)
        slopeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            processor.parameters, "xover_slope", slopeBox);

    setTooltip ("Drag the x1 / x2 handles to set the crossover frequencies. "
                "Double-click a handle to reset (500 Hz / 4 kHz).");

    // One attachment is made per existing crossover parameter. Each callback only repaints, since
    // paint reads the values itself.
    for (const auto* id : crossoverIds)
        if (auto* parameter = processor.parameters.getParameter (id))
            repaintAttachments.add (std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); }));

    // Taking the snapshots now means the first refreshIfSlotsChanged repaints only for a change
    // made since construction.
    seenSlotsVersion = processor.slotsVersion.load();

    for (int i = 0; i < 3; ++i)
        seenBands[i] = processor.slotStates[i].band.load();

    seenCategory = processor.getCategory();
}

MultibandVisualizer::~MultibandVisualizer()
{
    // Stops the parameter callbacks, and any still pending, before anything else goes.
    repaintAttachments.clear();
    slopeAttachment.reset();
}

//==============================================================================
void MultibandVisualizer::refreshIfSlotsChanged()
{
    bool changed = false;

    // Every value is recorded even after a change has been found, so all the snapshots stay
    // current for the next call.
    const auto update = [&changed] (int& seen, int now)
    {
        changed = changed || seen != now;
        seen = now;
    };

    update (seenSlotsVersion, processor.slotsVersion.load());

    for (int i = 0; i < 3; ++i)
        update (seenBands[i], processor.slotStates[i].band.load());

    update (seenCategory, processor.getCategory());

    if (changed)
        repaint();
}

float MultibandVisualizer::frequencyToX (float hz) const
{
    // Example with a plot 600 wide at x 18: 2 kHz gives log(100)/log(1000) = 2/3, so x = 18 + 400
    // = 418. There is no clamp, so values outside 20 Hz to 20 kHz land outside the plot.
    return std::log (hz / lowestHz) / std::log (axisDecades) * (float) plotArea.getWidth() + (float) plotArea.getX();
}

float MultibandVisualizer::xToFrequency (float x) const
{
    // The proportion is clamped, so an x left of the plot gives 20 Hz and one right of it gives 20
    // kHz. The plot's midpoint gives 20 × 1000^0.5 ≈ 632 Hz.
    const auto proportion = juce::jlimit (0.0f, 1.0f, (x - (float) plotArea.getX()) / (float) plotArea.getWidth());
    return lowestHz * std::pow (axisDecades, proportion);
}

juce::RangedAudioParameter* MultibandVisualizer::getLowParameter() const
{
    return processor.parameters.getParameter ("xover_low");
}

juce::RangedAudioParameter* MultibandVisualizer::getHighParameter() const
{
    return processor.parameters.getParameter ("xover_high");
}

float MultibandVisualizer::getParameterHz (const juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    // The normalised value is clamped to 0..1, converted to Hz, then snapped to the range's legal
    // steps.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
}

void MultibandVisualizer::setParameterHz (juce::RangedAudioParameter* parameter, float hz)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Snapping before normalising keeps the value sent to the host on a legal step.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (hz)));
}

juce::String MultibandVisualizer::getBandLabel (int band) const
{
    const auto& names = getCategoryBands (processor.getCategory());
    const char* const bandNames[] { names.lowBand, names.midBand, names.highBand };
    // The band is clamped only for the name lookup. The slot search below compares the unclamped
    // value.
    juce::String label (bandNames[juce::jlimit (0, 2, band)]);

    // Only the first matching slot is named: if slots 1 and 3 both play the band, the label ends
    // in "  S1".
    for (int s = 0; s < 3; ++s)
    {
        if (processor.slotStates[s].band.load() == band)
        {
            label << "  S" << (s + 1);
            break;
        }
    }

    return label;
}

juce::String MultibandVisualizer::formatFrequency (float hz)
{
    // The kHz switch is decided on the unrounded value, so 999.6 reads "1000Hz".
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + "Hz";

    // 1500 gives "1.50", which is trimmed to "1.5". 12000 gives "12.0", which is trimmed to "12."
    // and then to "12". The trim stops at the dot, so integer zeros such as those in "20" survive.
    auto text = juce::String ((double) hz / 1000.0, hz < 10000.0f ? 2 : 1)
                    .trimCharactersAtEnd ("0");

    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    return text + "kHz";
}

//==============================================================================
int MultibandVisualizer::nearerHandle (int x) const
{
    auto* low = getLowParameter();
    auto* high = getHighParameter();

    if (low == nullptr || high == nullptr)
        return -1;

    const auto x1 = frequencyToX (getParameterHz (low));
    const auto x2 = frequencyToX (getParameterHz (high));
    // Distances are compared in x rather than in Hz, so the pick matches what is seen on the
    // logarithmic axis.
    return std::abs ((float) x - x2) < std::abs ((float) x - x1) ? 1 : 0;
}

void MultibandVisualizer::mouseDown (const juce::MouseEvent& e)
{
    const auto handle = nearerHandle (e.x);

    if (handle < 0)
        return;

    // activeHandle stays set after release. mouseDrag reads it, and the next press replaces it.
    activeHandle = handle;
    gesture.begin (handle == 0 ? getLowParameter() : getHighParameter());

    // A click moves the nearer handle to the click.
    mouseDrag (e);
}

void MultibandVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    // The mapping divides by the plot's width.
    if (activeHandle < 0 || plotArea.getWidth() <= 0)
        return;

    // The drag's x goes through the clamped mapping, then the handle's own clamp range, then the
    // parameter's legal steps.
    const auto hz = xToFrequency ((float) e.x);

    // The handles are not kept apart: the band split orders the two frequencies itself.
    if (activeHandle == 0)
        setParameterHz (getLowParameter(), juce::jlimit (lowMinHz, lowMaxHz, hz));
    else
        setParameterHz (getHighParameter(), juce::jlimit (highMinHz, highMaxHz, hz));

    // Repaints at once. The attachment callback may repaint again when the change comes back.
    repaint();
}

void MultibandVisualizer::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
}

void MultibandVisualizer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto handle = nearerHandle (e.x);

    if (handle < 0)
        return;

    // The change comes back through the attachments, which repaint.
    auto* parameter = handle == 0 ? getLowParameter() : getHighParameter();
    // The lambda captures the handle to choose the reset value: 500 Hz for x1 and 4 kHz for x2.
    changeAsGesture (gesture, parameter, [parameter, handle] { setParameterHz (parameter, handle == 0 ? lowResetHz : highResetHz); });
}

//==============================================================================
void MultibandVisualizer::resized()
{
    const auto innerW = juce::jmax (0, getWidth() - 2 * margin);
    const auto innerH = juce::jmax (0, getHeight() - 2 * top);
    const auto hh = juce::jmin (innerH, headerHeight);

    // The menu keeps its 104 width. It sits flush right in the header when it fits, and otherwise
    // is centred on the narrower area, overhanging both sides.
    const auto menuArea = juce::jmin (innerW, menuWidth);
    slopeBox.setBounds (margin + innerW - menuArea + (menuArea - menuWidth) / 2, top + (hh - menuHeight) / 2,
                        menuWidth, menuHeight);

    // The gap shrinks when space is short, so the plot height never drops below zero. Example at
    // height 100: the content is 70 high, the header takes 24 and the gap 8, leaving a plot 38
    // high starting at y 47.
    const auto gap = juce::jmin (innerH - hh, plotGap);
    plotArea = { margin, top + hh + gap, innerW, innerH - hh - gap };
}

void MultibandVisualizer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto accent = panelAccent (*this);
    const auto line = lineColour (*this);
    const auto contrast = contrastColour (accent);

    g.setColour (accent);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    g.setColour (line);
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f),
                            cornerSize, outlineThickness);

    const auto innerW = juce::jmax (0, getWidth() - 2 * margin);
    const auto innerH = juce::jmax (0, getHeight() - 2 * top);
    g.setColour (contrast);
    g.setFont (getTitleFont (15.0f));
    g.drawText ("MULTIBAND", margin, top, juce::jmin (innerW, titleWidth), juce::jmin (innerH, headerHeight),
                juce::Justification::centredLeft, true);

    const auto plot = plotArea.toFloat();

    // Grid lines run from 100 Hz to 20 kHz, with the range check dropping 30 to 90 kHz. They are
    // truncated to whole units so each stays one unit wide.
    if (plot.getHeight() > 0.0f)
    {
        g.setColour (line);

        for (float decade : { 100.0f, 1000.0f, 10000.0f })
        {
            for (int j = 1; j <= 9; ++j)
            {
                const auto f = (float) j * decade;

                if (f >= lowestHz && f <= lowestHz * axisDecades)
                    g.fillRect ((float) (int) frequencyToX (f), plot.getY(), 1.0f, plot.getHeight());
            }
        }
    }

    auto* low = getLowParameter();
    auto* high = getHighParameter();

    // Without both crossovers there is nothing to place on the axis.
    if (low == nullptr || high == nullptr)
        return;

    const auto lowHz = getParameterHz (low);
    const auto highHz = getParameterHz (high);
    const auto x1 = frequencyToX (lowHz);
    const auto x2 = frequencyToX (highHz);

    // Each band's centre is the midpoint of its region: left edge to x1, x1 to x2, and x2 to the
    // right edge. Spreads scale with the region widths, with the mid band narrower at 0.7.
    const float centres[] { (plot.getX() + x1) / 2.0f, (x1 + x2) / 2.0f, (x2 + plot.getRight()) / 2.0f };
    drawBand (g, centres[0], (x1 - plot.getX()) * 0.9f, lowBandColour);
    drawBand (g, centres[1], (x2 - x1) * 0.7f, midBandColour);
    drawBand (g, centres[2], (plot.getRight() - x2) * 0.9f, highBandColour);

    g.setColour (contrast);
    g.setFont (getMonoFont (13.0f, true));

    for (int band = 0; band < 3; ++band)
        drawBandName (g, band, centres[band]);

    // Handles are drawn after the bumps and names so they stay on top. The frequency labels go
    // last, at the plot's bottom.
    drawHandle (g, x1, "x1", contrast);
    drawHandle (g, x2, "x2", contrast);

    g.setColour (contrast);
    g.setFont (getMonoFont (12.0f, true));
    drawFrequencyLabel (g, x1, lowHz);
    drawFrequencyLabel (g, x2, highHz);
}

void MultibandVisualizer::drawBand (juce::Graphics& g, float centre, float spread, juce::Colour colour) const
{
    const auto plot = plotArea.toFloat();
    // A spread of zero or less, as when x2 lies left of x1, falls back to 1. This gives a narrow
    // spike rather than a division by zero.
    const auto divisor = juce::jmax (spread, 1.0f);

    juce::Path bump;
    bump.preallocateSpace (3 * ((int) (plot.getWidth() / bumpStep) + 4));
    // The path starts and ends on the plot's bottom, so closing it fills the area under the bump.
    bump.startNewSubPath (plot.getX(), plot.getBottom());

    for (auto px = plot.getX(); px <= plot.getRight(); px += bumpStep)
    {
        // exp(−u²) is a Gaussian: 1 at the centre and about 0.37 one spread away, where the bump
        // stands 0.92 × 0.37 ≈ 34% of the plot's height.
        const auto u = (px - centre) / divisor;
        bump.lineTo (px, plot.getBottom() - bumpHeight * plot.getHeight() * std::exp (-u * u));
    }

    bump.lineTo (plot.getRight(), plot.getBottom());
    bump.closeSubPath();

    g.setColour (colour.withAlpha (bandAlpha));
    g.fillPath (bump);
}

void MultibandVisualizer::drawBandName (juce::Graphics& g, int band, float centre) const
{
    const auto plot = plotArea.toFloat();
    // The label box is 100 wide, centred on the band at 46% of the plot's height, and gets an
    // ellipsis when the label is longer.
    g.drawText (getBandLabel (band), juce::Rectangle<float> (centre - 50.0f, plot.getY() + 0.46f * plot.getHeight(), 100.0f, 18.0f),
                juce::Justification::centred, true);
}

void MultibandVisualizer::drawHandle (juce::Graphics& g, float x, const juce::String& name, juce::Colour colour) const
{
    const auto plot = plotArea.toFloat();

    if (plot.getHeight() > 0.0f)
    {
        g.setColour (colour.withAlpha (bandAlpha));
        // Uses the same truncation to whole units as the grid, keeping the handle line one unit
        // wide.
        g.fillRect ((float) (int) x, plot.getY(), 1.0f, plot.getHeight());
    }

    g.setColour (colour);
    // A 16-unit disc at the plot's top, with the handle's name written over it in the colour from
    // getAccentColour.
    g.fillEllipse (x - 8.0f, plot.getY() + 1.0f, 16.0f, 16.0f);

    g.setColour (getAccentColour (*this));
    g.setFont (getMonoFont (11.0f, true));
    g.drawText (name, juce::Rectangle<float> (x - 10.0f, plot.getY() + 1.0f, 20.0f, 16.0f), juce::Justification::centred, true);
}

void MultibandVisualizer::drawFrequencyLabel (juce::Graphics& g, float x, float hz) const
{
    // The label box is 76 wide, centred under the handle line and sitting just above the plot's
    // bottom edge.
    g.drawText (formatFrequency (hz), juce::Rectangle<float> (x - 38.0f, plotArea.toFloat().getBottom() - 17.0f, 76.0f, 16.0f),
                juce::Justification::centred, true);
}

} // namespace qm::tonquil
