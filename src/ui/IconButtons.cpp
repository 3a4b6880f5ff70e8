/*
 * Draws the plug-in's round icon buttons. Each paintButton first calls
 * drawRoundIconButtonBackground with an empty rectangle r, reads r afterwards as the area for its
 * glyph, and paints a glyph scaled to it in iconGlyphColour. The diskette and export glyphs are
 * free functions; SaveOverButton reuses the diskette at a smaller scale under a round-arrow badge.
 * The helpers supply sizing, angle conversion and stroke style, and every constructor turns
 * keyboard focus off.
 */
#include "IconButtons.h"

#include "TonquilLookAndFeel.h"

namespace qm::tonquil
{

namespace
{
    // The cut-outs of a glyph read as holes when painted in the button's own fill, which is white where a
    // foreign look-and-feel is in charge.
    juce::Colour buttonFill (const juce::Button& button)
    {
        // dynamic_cast yields null under any other look-and-feel, which falls through to white.
        if (auto* lf = dynamic_cast<TonquilLookAndFeel*> (&button.getLookAndFeel()))
            return lf->accentColour;

        return juce::Colours::white;
    }

    juce::Rectangle<float> glyphBox (juce::Rectangle<float> r)
    {
        // Insets 30% of the height on all sides: a 60 by 40 rectangle gives a 36 by 16 box at 12,
        // 12; jmax stops a wide inset from giving negative sizes.
        const auto inset = 0.3f * r.getHeight();
        return { r.getX() + inset, r.getY() + inset,
                 juce::jmax (0.0f, r.getWidth() - 2.0f * inset), juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
    }

    // The glyphs are drawn in a square of the box's smaller side, centred in it.
    juce::Rectangle<float> glyphSquare (juce::Rectangle<float> box)
    {
        const auto s = juce::jmin (box.getWidth(), box.getHeight());
        return box.withSizeKeepingCentre (s, s);
    }

    // Angles here run clockwise on screen from the positive x axis; JUCE's arcs count from twelve o'clock.
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        // Screen y grows downward, so a positive angle turns clockwise.
        return centre + juce::Point<float> (radius * std::cos (angle), radius * std::sin (angle));
    }

    float toArcAngle (float angle)
    {
        // Angle 0, the positive x axis, becomes a quarter turn, where JUCE's arcs put three
        // o'clock.
        return angle + juce::MathConstants<float>::halfPi;
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    void setNoKeyboardFocus (juce::Button& button)
    {
        // The window's arrow keys and note keys stay with the editor.
        button.setWantsKeyboardFocus (false);
    }
} // namespace

//==============================================================================
juce::Colour iconGlyphColour (const juce::Button& button, bool highlighted)
{
    // Disabled wins over highlighted: a disabled button under the mouse still gets alpha 0.3.
    const auto alpha = ! button.isEnabled() ? 0.3f : (highlighted ? 1.0f : 0.85f);
    return contrastColour (getAccentColour (button)).withAlpha (alpha);
}

void drawDisketteGlyph (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour glyph, juce::Colour cutOut)
{
    const auto square = glyphSquare (box);
    const auto s = square.getWidth();
    const auto left = square.getX();
    const auto top = square.getY();

    // The body is the square with its top-right corner cut off diagonally, from 74% along the top
    // to 26% down the right side.
    juce::Path body;
    body.startNewSubPath (left, top);
    body.lineTo (left + 0.74f * s, top);
    body.lineTo (left + s, top + 0.26f * s);
    body.lineTo (left + s, top + s);
    body.lineTo (left, top + s);
    body.closeSubPath();
    g.setColour (glyph);
    g.fillPath (body);

    const auto shutterW = 0.42f * s;
    const auto shutterH = 0.3f * s;
    // Later fills paint over earlier ones, so the shutter cut-out, the glyph-coloured slot inside
    // it and the lower label cut-out must be drawn in this order.
    g.setColour (cutOut);
    g.fillRect (left + 0.16f * s, top, shutterW, shutterH);

    g.setColour (glyph);
    g.fillRect (left + 0.16f * s + 0.62f * shutterW, top + 0.18f * shutterH, 0.16f * shutterW, 0.62f * shutterH);

    g.setColour (cutOut);
    g.fillRect (left + 0.18f * s, top + 0.54f * s, 0.64f * s, 0.34f * s);
}

void drawExportGlyph (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour glyph)
{
    const auto square = glyphSquare (box);
    const auto s = square.getWidth();
    const auto left = square.getX();
    const auto top = square.getY();
    const auto cx = box.getCentreX();
    const auto t = 0.12f * s;

    g.setColour (glyph);

    juce::Path tray;
    // An open tray from 46% to 94% of the height; square caps extend its ends by half the
    // thickness.
    tray.startNewSubPath (left + 0.1f * s, top + 0.46f * s);
    tray.lineTo (left + 0.1f * s, top + 0.94f * s);
    tray.lineTo (left + 0.9f * s, top + 0.94f * s);
    tray.lineTo (left + 0.9f * s, top + 0.46f * s);
    g.strokePath (tray, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    // The shaft runs from 60% down the square up to 4%, the point where the head's two strokes
    // meet.
    g.drawLine (cx, top + 0.6f * s, cx, top + 0.04f * s, t);

    juce::Path head;
    head.startNewSubPath (cx - 0.22f * s, top + 0.26f * s);
    head.lineTo (cx, top + 0.04f * s);
    head.lineTo (cx + 0.22f * s, top + 0.26f * s);
    g.strokePath (head, roundStroke (t));
}

//==============================================================================
CogwheelButton::CogwheelButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    setNoKeyboardFocus (*this);
}

void CogwheelButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> r;
    drawRoundIconButtonBackground (g, *this, r, highlighted, down);

    const auto centre = r.getCentre();
    // The outer radius is half of the smaller side less 46% of the height: a 40 by 40 area gives
    // (40 - 18.4) / 2 = 10.8, and a root of 8.424.
    const auto outer = (juce::jmin (r.getWidth(), r.getHeight()) - 0.46f * r.getHeight()) / 2.0f;
    const auto root = 0.78f * outer;
    constexpr float rootHalfAngle = 0.11231194f;
    constexpr float tipHalfAngle = 0.20420352f;
    constexpr int numTeeth = 8;
    const auto step = juce::MathConstants<float>::twoPi / (float) numTeeth;

    juce::Path gear;
    // Starting at the root just before tooth 0 lets the last arc end where the path began.
    gear.startNewSubPath (onCircle (centre, root, -rootHalfAngle));

    for (int k = 0; k < numTeeth; ++k)
    {
        const auto angle = (float) k * step;
        // Each tooth climbs from the root to the tip, crosses the tip, drops back to the root,
        // then follows the root circle to the next tooth.
        gear.lineTo (onCircle (centre, outer, angle - tipHalfAngle));
        gear.lineTo (onCircle (centre, outer, angle + tipHalfAngle));
        gear.lineTo (onCircle (centre, root, angle + rootHalfAngle));
        gear.addCentredArc (centre.x, centre.y, root, root, 0.0f,
                            toArcAngle (angle + rootHalfAngle), toArcAngle (angle + step - rootHalfAngle));
    }

    gear.closeSubPath();
    // With even-odd winding, the circle of diameter outer cuts a hole whatever its direction.
    gear.addEllipse (centre.x - outer / 2.0f, centre.y - outer / 2.0f, outer, outer);
    gear.setUsingNonZeroWinding (false);

    g.setColour (iconGlyphColour (*this, highlighted));
    g.fillPath (gear);
}

//==============================================================================
DisketteButton::DisketteButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    setNoKeyboardFocus (*this);
}

void DisketteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> r;
    drawRoundIconButtonBackground (g, *this, r, highlighted, down);
    drawDisketteGlyph (g, glyphBox (r), iconGlyphColour (*this, highlighted), buttonFill (*this));
}

//==============================================================================
SaveOverButton::SaveOverButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    setNoKeyboardFocus (*this);
}

void SaveOverButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> r;
    drawRoundIconButtonBackground (g, *this, r, highlighted, down);

    const auto box = glyphBox (r);
    // The diskette shrinks to 86% of the box's smaller side to leave room for the badge.
    const auto s = 0.86f * juce::jmin (box.getWidth(), box.getHeight());
    const auto square = box.withSizeKeepingCentre (s, s);
    const auto glyph = iconGlyphColour (*this, highlighted);
    const auto fill = buttonFill (*this);

    drawDisketteGlyph (g, square, glyph, fill);

    // A round-arrow badge over the bottom-right corner, open on its right side.
    const auto b = 0.3f * s;
    // The badge centre sits 0.35 b inside the corner with radius b, so the disc reaches past the
    // square; its fill-coloured disc masks the diskette under it.
    const juce::Point<float> badge { square.getRight() - 0.35f * b, square.getBottom() - 0.35f * b };
    g.setColour (fill);
    g.fillEllipse (badge.x - b, badge.y - b, 2.0f * b, 2.0f * b);

    const auto arcRadius = 0.58f * b;
    const auto quarterPi = juce::MathConstants<float>::pi / 4.0f;
    juce::Path arc;
    // The arc runs clockwise from 45 to 315 degrees from the x axis, leaving a quarter-turn gap
    // centred on the right; the true argument starts it as a new subpath.
    arc.addCentredArc (badge.x, badge.y, arcRadius, arcRadius, 0.0f,
                       toArcAngle (quarterPi), toArcAngle (7.0f * quarterPi), true);
    g.setColour (glyph);
    g.strokePath (arc, roundStroke (0.34f * b));

    // The arrowhead sits at the arc's 45-degree end, below right of the centre on screen, and
    // points to the right.
    const auto p = onCircle (badge, arcRadius, quarterPi);
    juce::Path head;
    head.addTriangle (p.x, p.y - 0.45f * b, p.x, p.y + 0.25f * b, p.x + 0.55f * b, p.y - 0.1f * b);
    g.fillPath (head);
}

//==============================================================================
ExportButton::ExportButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    setNoKeyboardFocus (*this);
}

void ExportButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> r;
    drawRoundIconButtonBackground (g, *this, r, highlighted, down);
    drawExportGlyph (g, glyphBox (r), iconGlyphColour (*this, highlighted));
}

//==============================================================================
ChevronButton::ChevronButton (int chevronDirection) : juce::Button ("Chevron"), direction (chevronDirection)
{
    setNoKeyboardFocus (*this);
}

void ChevronButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> r;
    drawRoundIconButtonBackground (g, *this, r, highlighted, down);

    const auto cx = r.getCentreX();
    const auto cy = r.getCentreY();
    // The chevron spans 2e, 52% of the height; d flips its tip to the side it points to.
    const auto e = 0.26f * r.getHeight();
    const auto d = (float) direction;
    // Nudged towards where it points, so that it looks centred.
    const auto x0 = cx + 0.12f * e * (direction > 0 ? 1.0f : -1.0f);

    juce::Path chevron;
    chevron.startNewSubPath (x0 - d * e / 2.0f, cy - e);
    chevron.lineTo (x0 + d * e / 2.0f, cy);
    chevron.lineTo (x0 - d * e / 2.0f, cy + e);

    g.setColour (iconGlyphColour (*this, highlighted));
    // The stroke is at least 1.6 units thick, so a small button keeps a visible line.
    g.strokePath (chevron, roundStroke (juce::jmax (0.28f * e, 1.6f)));
}

} // namespace qm::tonquil
