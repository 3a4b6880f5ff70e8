#include "RndSegmentGroup.h"
#include "TonquilLookAndFeel.h"

namespace qm::tonquil
{

namespace
{
    // The end caps and the first and last items are this wide.
    constexpr int capWidth = 64;
    const juce::Colour capColour { 0xfff49a9a };
    // Control points this far from the corner make a cubic close to a quarter ellipse.
    constexpr float curveFactor = 0.45f;
} // namespace

RndSegmentGroup::RndSegmentGroup() = default;
RndSegmentGroup::~RndSegmentGroup() = default;

void RndSegmentGroup::setItems (juce::Component& first, juce::Array<juce::Component*> middle, juce::Component& last)
{
    firstItem = &first;
    middleItems = std::move (middle);
    lastItem = &last;

    addAndMakeVisible (first);

    for (auto* item : middleItems)
        addAndMakeVisible (item);

    addAndMakeVisible (last);
    resized();
}

void RndSegmentGroup::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto c = (float) juce::jmax (0, h - 1);
    const auto d = c / 2.0f;
    const auto e = (float) juce::jmax (0, w - 1);
    const auto capEdge = (float) capWidth + 0.5f;

    const juce::Rectangle<float> pill { 0.5f, 0.5f, e, c };
    auto* lf = dynamic_cast<TonquilLookAndFeel*> (&getLookAndFeel());
    g.setColour (lf != nullptr ? lf->accentColour : juce::Colours::white);
    g.fillRoundedRectangle (pill, d);

    // The caps follow the pill's rounded ends and stop with a square edge where the middle items begin.
    const auto gx = juce::jmin (32.0f, d);
    const auto top = 0.5f;
    const auto bottom = c + 0.5f;

    juce::Path leftCap;
    leftCap.startNewSubPath (0.5f, d + 0.5f);
    leftCap.cubicTo (0.5f, curveFactor * d + 0.5f, curveFactor * gx + 0.5f, top, gx + 0.5f, top);
    leftCap.lineTo (capEdge, top);
    leftCap.lineTo (capEdge, bottom);
    leftCap.lineTo (gx + 0.5f, bottom);
    leftCap.cubicTo (curveFactor * gx + 0.5f, bottom, 0.5f, bottom - curveFactor * d, 0.5f, bottom - d);
    leftCap.closeSubPath();

    const auto r = e + 0.5f;
    juce::Path rightCap;
    rightCap.startNewSubPath (r - (float) capWidth, top);
    rightCap.lineTo (r - gx, top);
    rightCap.cubicTo (r - curveFactor * gx, top, r, curveFactor * d + 0.5f, r, d + 0.5f);
    rightCap.lineTo (r, bottom - d);
    rightCap.cubicTo (r, bottom - curveFactor * d, r - curveFactor * gx, bottom, r - gx, bottom);
    rightCap.lineTo (r - (float) capWidth, bottom);
    rightCap.closeSubPath();

    g.setColour (capColour);
    g.fillPath (leftCap);
    g.fillPath (rightCap);

    const auto line = lineColour (*this);
    g.setColour (line);
    g.drawRoundedRectangle (pill, d, 1.0f);

    // Spread evenly between the caps rather than following the integer layout exactly: the item widths
    // differ by at most the remainder, which a separator a pixel off does not show.
    if (c > 8.0f)
    {
        const int n = juce::jmax (1, middleItems.size());

        for (int i = 0; i <= n; ++i)
        {
            const auto x = (int) ((float) capWidth + (float) (i * (w - 2 * capWidth)) / (float) n);
            g.fillRect ((float) x, 4.5f, 1.0f, c - 8.0f);
        }
    }
}

void RndSegmentGroup::resized()
{
    if (firstItem == nullptr || lastItem == nullptr || middleItems.isEmpty())
        return;

    const int w = getWidth();
    const int h = getHeight();
    const int firstWidth = juce::jmin (w, capWidth);
    const int lastWidth = juce::jmin (w - firstWidth, capWidth);

    firstItem->setBounds (0, 0, firstWidth, h);
    lastItem->setBounds (w - lastWidth, 0, lastWidth, h);

    const int n = middleItems.size();
    const int share = (w - firstWidth - lastWidth) / n;
    int x = firstWidth;

    for (int i = 0; i < n; ++i)
    {
        const int remaining = w - lastWidth - x;
        // The last item takes the remainder of the division.
        const int width = i == n - 1 ? remaining : juce::jmin (remaining, share);
        middleItems.getReference (i)->setBounds (x, 0, width, h);
        x += width;
    }
}

} // namespace qm::tonquil
