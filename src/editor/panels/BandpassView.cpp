/*
 * Draws a slot's band-pass response over a logarithmic 20 Hz to 20 kHz plot and edits its
 * "bp_freq" and "bp_width" parameters with the mouse. A 33 ms timer polls both parameters and
 * repaints only when either differs from what it last saw. paint rebuilds the cached curve, fill
 * and stroke only when the values or the view's bounds have changed. mouseDown opens one gesture
 * per parameter, mouseDrag writes the centre from x and the width from vertical travel, and
 * mouseUp closes both gestures. Parameter values are read and written through their normalisable
 * ranges and snapped to legal values.
 */
#include "BandpassView.h"
#include "processor/TonquilProcessor.h"
#include "ui/TonquilLookAndFeel.h"

#include <cmath>

namespace qm::tonquil
{

namespace
{
    // The plot's inset from the view's edges.
    constexpr float plotX = 6.0f;
    // getPlotWidth and getPlotHeight subtract twice these insets (12 and 16), so the plot keeps
    // equal margins on opposite sides.
    constexpr float plotY = 8.0f;

    // The axis spans exactly three decades, which is why the mappings divide by log(1000). These
    // bounds also clamp dragged frequencies.
    constexpr float minimumHz = 20.0f;
    constexpr float maximumHz = 20000.0f;
    // Shown when a parameter is missing, and written back by a double-click.
    constexpr float resetHz = 1000.0f;
    constexpr float resetOctaves = 1.0f;

    // One curve point per this many units of width.
    constexpr float curveStep = 1.5f;
    // The share of the plot's height that the curve's peak reaches, where the response magnitude
    // is 1.
    constexpr float curveHeightShare = 0.92f;

    const juce::Colour fillColour { 0xfff49a9a };
    const juce::Colour curveColour { 0xffa8404c };

    // The normalised value is clamped to 0..1 before conversion, so even a stray value maps inside
    // the range. The result is then snapped to the nearest legal step.
    float getRealValue (const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
    }

    // Snapping comes before normalising, so the value sent to the host lies on a legal step. A
    // null parameter is ignored, which lets callers pass a lookup result straight in.
    void setRealValue (juce::RangedAudioParameter* parameter, float value)
    {
        if (parameter == nullptr)
            return;

        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
} // namespace

BandpassView::BandpassView (TonquilProcessor& p, int slot) : processor (p), slotIndex (slot)
{
    // 33 ms gives roughly thirty polls a second. The destructor stops the timer again.
    startTimer (33);
}

BandpassView::~BandpassView()
{
    stopTimer();
}

//==============================================================================
juce::RangedAudioParameter* BandpassView::getFrequencyParameter() const
{
    // Looked up on every call rather than stored, so no parameter pointer is kept between calls.
    return processor.parameters.getParameter (slotParameterId (slotIndex, "bp_freq"));
}

juce::RangedAudioParameter* BandpassView::getWidthParameter() const
{
    return processor.parameters.getParameter (slotParameterId (slotIndex, "bp_width"));
}

float BandpassView::getFrequency() const
{
    auto* parameter = getFrequencyParameter();
    return parameter != nullptr ? getRealValue (*parameter) : resetHz;
}

float BandpassView::getWidthOctaves() const
{
    auto* parameter = getWidthParameter();
    return parameter != nullptr ? getRealValue (*parameter) : resetOctaves;
}

float BandpassView::getPlotWidth() const noexcept
{
    // 12 is both horizontal insets. jmax keeps a view narrower than that at zero width instead of
    // a negative one.
    return (float) juce::jmax (0, getWidth() - 12);
}

float BandpassView::getPlotHeight() const noexcept
{
    // 16 is both vertical insets.
    return (float) juce::jmax (0, getHeight() - 16);
}

float BandpassView::frequencyToX (float hz) const
{
    const auto clamped = juce::jlimit (minimumHz, maximumHz, hz);
    // The clamp keeps the log away from zero and keeps x inside the plot. Example with a plot 200
    // wide: 632 Hz gives log(31.6)/log(1000) = 0.5, so x = 100 + 6 = 106. 20 Hz gives 6 and 20 kHz
    // gives 206.
    return std::log (clamped / minimumHz) / std::log (1000.0f) * getPlotWidth() + plotX;
}

float BandpassView::xToFrequency (float x) const
{
    const auto plotW = getPlotWidth();

    // Without a plot every position is its left edge.
    const auto p = plotW > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plotX) / plotW) : 0.0f;
    // This is the inverse of frequencyToX: p = 0.5 gives 20 × 1000^0.5 ≈ 632 Hz.
    return minimumHz * std::pow (1000.0f, p);
}

juce::String BandpassView::formatFrequency (float hz)
{
    // Decided on the rounded value, so that a value a hair below 1000 Hz (the parameter's skewed range
    // rarely returns 1000 exactly) reads 1kHz rather than 1000Hz.
    if (juce::roundToInt (hz) < 1000)
        return juce::String (juce::roundToInt (hz)) + "Hz";

    // Two decimals are used below 10 kHz and one above. 2500 gives "2.50" and ends as "2.5kHz".
    // 999.6 also arrives here and gives "1.00", which ends as "1kHz".
    auto text = juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1);

    // The stripping stops at the decimal point, so integer zeros survive: "20.0" becomes "20." and
    // then "20".
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    return text + "kHz";
}

juce::String BandpassView::formatWidth (float octaves)
{
    return "W " + juce::String (octaves, 1) + " oct";
}

float BandpassView::qualityFactor (float octaves)
{
    // Here r = 2^octaves is the ratio of the band's edges and Q = sqrt(r) / (r − 1). One octave
    // gives 1.414 / 1 = 1.414, and two octaves give 2 / 3 ≈ 0.667. The 0.001 floor stops a zero
    // width from dividing by zero, which caps Q at 1000.
    const auto r = std::pow (2.0f, octaves);
    return std::sqrt (r) / juce::jmax (r - 1.0f, 0.001f);
}

//==============================================================================
void BandpassView::timerCallback()
{
    // Host automation shows within a tick; an unchanged filter is not painted again thirty times a second.
    const auto frequency = getFrequency();
    const auto width = getWidthOctaves();

    // The first tick compares against the -1 initial values. After that, only a real change from
    // the host or a drag triggers a repaint.
    if (frequency != shownFrequency || width != shownWidth)
    {
        shownFrequency = frequency;
        shownWidth = width;
        repaint();
    }
}

void BandpassView::mouseDown (const juce::MouseEvent& e)
{
    // The width drag is relative to this press, so its start point and width are kept. The
    // frequency follows the mouse absolutely and needs no start value.
    dragStart = e.position;
    startWidth = getWidthOctaves();
    // Each gesture opens here and closes in mouseUp, so the host sees a whole drag as one edit of
    // each parameter.
    frequencyGesture.begin (getFrequencyParameter());
    widthGesture.begin (getWidthParameter());
}

void BandpassView::mouseDrag (const juce::MouseEvent& e)
{
    // A view without a plot has no axis to map the mouse onto.
    if (getPlotWidth() <= 0.0f)
        return;

    // The centre follows the mouse's x directly. xToFrequency already clamps, and setRealValue
    // snaps the result to the parameter's own steps.
    setRealValue (getFrequencyParameter(), juce::jlimit (minimumHz, maximumHz, xToFrequency (e.position.x)));

    if (auto* widthParameter = getWidthParameter())
    {
        const auto& range = widthParameter->getNormalisableRange();
        const auto span = range.end - range.start;

        // Half the plot's height sweeps the whole range.
        const auto width = startWidth + (e.position.y - dragStart.y) / juce::jmax (getPlotHeight(), 1.0f) * span * 2.0f;
        // Example: with a span of 4 octaves and a plot 100 high, dragging 25 down adds 25 / 100 ×
        // 4 × 2 = 2 octaves. Dragging up narrows the band. The result is clamped to the range.
        setRealValue (widthParameter, juce::jlimit (range.start, range.end, width));
    }

    // Repaints at once rather than waiting for the next timer tick.
    repaint();
}

void BandpassView::mouseUp (const juce::MouseEvent&)
{
    frequencyGesture.end();
    widthGesture.end();
}

void BandpassView::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* frequency = getFrequencyParameter();
    auto* width = getWidthParameter();
    // Each reset goes to changeAsGesture with its own gesture object. The lambda captures the
    // looked-up pointer, and setRealValue ignores it if null.
    changeAsGesture (frequencyGesture, frequency, [frequency] { setRealValue (frequency, resetHz); });
    changeAsGesture (widthGesture, width, [width] { setRealValue (width, resetOctaves); });
    repaint();
}

//==============================================================================
void BandpassView::updateCurve (float frequency, float width)
{
    // Only paint calls this, and only when the plot has a width, so the divisions by plotW below
    // never see zero.
    const auto plotW = getPlotWidth();
    const auto plotH = getPlotHeight();
    const auto bottom = plotY + plotH;
    const auto q = qualityFactor (width);

    curve.clear();
    // Reserves path space ahead of the loop, scaled by its point count plus two.
    curve.preallocateSpace (3 * ((int) (plotW / curveStep) + 2));

    for (int i = 0;; ++i)
    {
        // Points are placed every 1.5 units from the left edge until one passes the right edge, so
        // the last point can fall up to 1.5 short of that edge.
        const auto x = plotX + curveStep * (float) i;

        if (x > plotX + plotW)
            break;

        const auto f = minimumHz * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, (x - plotX) / plotW));
        const auto ratio = f / frequency;
        const auto term = ratio / q;
        // This is the second-order band-pass magnitude term / sqrt((1 − ratio²)² + term²). At the
        // centre, ratio is 1 and the magnitude is exactly 1. With Q 1.414, one octave up (ratio 2,
        // term 1.414) gives 1.414 / sqrt(9 + 2) ≈ 0.43. The 0.000001 floor avoids a zero divisor.
        const auto magnitude = juce::jlimit (0.0f, 1.0f, term / juce::jmax (std::sqrt ((1.0f - ratio * ratio) * (1.0f - ratio * ratio) + term * term), 0.000001f));
        // y grows downward, so a magnitude of 1 rises 92% of the plot's height above its bottom.
        const auto y = bottom - curveHeightShare * plotH * magnitude;

        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    // The fill copies the open curve and closes it along the plot's bottom, from right to left, so
    // the area under the response is shaded.
    curveFill = curve;
    curveFill.lineTo (plotX + plotW, bottom);
    curveFill.lineTo (plotX, bottom);
    curveFill.closeSubPath();

    // Stroked once here rather than at every paint: the view repaints thirty times a second.
    juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (curveStroke, curve);

    // Recorded so paint can tell whether the cached paths still match. The bounds catch a resize,
    // which moves every point.
    curveFrequency = frequency;
    curveWidth = width;
    curveSize = getLocalBounds();
}

void BandpassView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto plotW = getPlotWidth();
    const auto plotH = getPlotHeight();

    auto* lf = dynamic_cast<TonquilLookAndFeel*> (&getLookAndFeel());
    const auto accent = lf != nullptr ? lf->accentColour : juce::Colours::white;
    const auto line = lineColour (*this);

    g.setColour (accent);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (line);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);

    // Grid lines fall at 100 to 900 Hz, 1 to 9 kHz, and 10 and 20 kHz, because the range test
    // drops 30 to 90 kHz. They use the line colour set just above and are truncated to whole units
    // for crisp one-unit lines.
    if (plotH > 0.0f)
    {
        for (const auto decade : { 100, 1000, 10000 })
        {
            for (int j = 1; j <= 9; ++j)
            {
                const auto f = (float) (j * decade);

                if (f >= minimumHz && f <= maximumHz)
                    g.fillRect ((float) (int) frequencyToX (f), plotY, 1.0f, plotH);
            }
        }
    }

    // Read afresh on each paint rather than taken from the timer's values, so a repaint after a
    // drag shows the value just written.
    const auto f0 = getFrequency();
    const auto width = getWidthOctaves();

    // With no width there is nothing to plot, and the frequency mapping would divide by zero.
    if (plotW > 0.0f)
    {
        // The -1 starting values of curveFrequency and curveWidth make the first paint build the
        // paths.
        if (f0 != curveFrequency || width != curveWidth || getLocalBounds() != curveSize)
            updateCurve (f0, width);

        g.setColour (fillColour.withAlpha (0.5f));
        g.fillPath (curveFill);
        g.setColour (curveColour);
        g.fillPath (curveStroke);
    }

    // The marker and label are drawn even with no plot width, in which case frequencyToX places
    // them on the left inset.
    const auto fx = frequencyToX (f0);

    if (plotH > 0.0f)
    {
        g.setColour (curveColour.withAlpha (0.8f));
        g.fillRect ((float) (int) fx, plotY, 1.0f, plotH);
    }

    g.setFont (getMonoFont (13.0f, true));
    g.setColour (contrastColour (accent));
    // The label box is 72 wide and centred on the marker, so near the edges it extends past the
    // plot.
    g.drawText (formatFrequency (f0), juce::Rectangle<float> (fx - 36.0f, 6.0f, 72.0f, 16.0f), juce::Justification::centred, true);

    // The width text sits in the plot's bottom-right corner, and its box shrinks to the plot when
    // the plot is smaller than 96 by 16.
    const auto textW = juce::jmin (plotW, 96.0f);
    const auto textH = juce::jmin (plotH, 16.0f);
    g.drawText (formatWidth (width), juce::Rectangle<float> (plotX + plotW - textW, plotY + plotH - textH, textW, textH),
                juce::Justification::centredRight, true);
}

} // namespace qm::tonquil
