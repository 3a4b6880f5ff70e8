#include "LockableRndButton.h"

#include <utility>

namespace qm::tonquil
{

void drawPadlock (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto cx = x + w / 2.0f;

    g.setColour (colour);
    g.fillRoundedRectangle (cx - 0.42f * w, y + 0.4f * h, 0.84f * w, 0.6f * h, 2.0f);

    // The shackle: the upper half of an ellipse whose centre sits just inside the body's top edge, so
    // that its ends disappear into the body.
    juce::Path shackle;
    shackle.addCentredArc (cx, y + 0.4f * h - 0.5f, 0.84f * w * 0.65f * 0.5f, 0.55f * 0.55f * h, 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
LockableRndButton::LockableRndButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    // The look-and-feel then paints only a faint press and hover tint over the segmented bar.
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    // A focused locked button would still run its action on Return, and the window's arrow keys must
    // stay with the window.
    setWantsKeyboardFocus (false);
}

LockableRndButton::~LockableRndButton() = default;

void LockableRndButton::attachLockParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    parameters = &tree;
    lockParameterId = parameterId;
    lockValue = tree.getRawParameterValue (parameterId);
}

bool LockableRndButton::isLocked() const noexcept
{
    return lockValue != nullptr && lockValue->load() >= 0.5f;
}

void LockableRndButton::mouseDown (const juce::MouseEvent& e)
{
    const bool togglesLock = e.mods.isRightButtonDown() && parameters != nullptr && lockParameterId.isNotEmpty();
    swallowingGesture = togglesLock || isLocked();

    if (togglesLock)
    {
        if (auto* lock = parameters->getParameter (lockParameterId))
        {
            lock->beginChangeGesture();
            lock->setValueNotifyingHost (isLocked() ? 0.0f : 1.0f);
            lock->endChangeGesture();
        }

        repaint();
    }

    if (! swallowingGesture)
        juce::TextButton::mouseDown (e);
}

void LockableRndButton::mouseDrag (const juce::MouseEvent& e)
{
    // Button::mouseDrag would put a swallowed press down again, and the release would then click.
    if (! swallowingGesture)
        juce::TextButton::mouseDrag (e);
}

void LockableRndButton::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (swallowingGesture, false))
        return;

    juce::TextButton::mouseUp (e);
}

void LockableRndButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    if (! isLocked())
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A veil in the window's paper colour dims the text under the padlock.
    g.setColour (juce::Colour (0x8cfbf6ec));
    g.fillRect (0.0f, 0.0f, w, h);

    const auto side = juce::jmin (h * 0.5f, 13.0f);
    drawPadlock (g, { w / 2.0f - side / 2.0f, 3.0f, side, side }, juce::Colour (0xffa8404c));
}

} // namespace qm::tonquil
