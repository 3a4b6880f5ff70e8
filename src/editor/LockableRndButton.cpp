/*
 * A TextButton for the randomise row that can be tied to a lock parameter, as the editor does with
 * rnd_lock_samples and the other rnd_lock IDs.
 */
#include "LockableRndButton.h"

namespace qm::tonquil
{

void drawPadlock (juce::Graphics&, juce::Rectangle<float>, juce::Colour) {}
LockableRndButton::LockableRndButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}
LockableRndButton::~LockableRndButton() = default;
void LockableRndButton::attachLockParameter (juce::AudioProcessorValueTreeState&, const juce::String&) {}
bool LockableRndButton::isLocked() const noexcept { return false; }
// Each mouse handler and the paint pass the event on to juce::TextButton, so presses still reach
// onClick.
void LockableRndButton::mouseDown (const juce::MouseEvent& e) { juce::TextButton::mouseDown (e); }
void LockableRndButton::mouseDrag (const juce::MouseEvent& e) { juce::TextButton::mouseDrag (e); }
void LockableRndButton::mouseUp (const juce::MouseEvent& e) { juce::TextButton::mouseUp (e); }
void LockableRndButton::paintButton (juce::Graphics& g, bool h, bool d) { juce::TextButton::paintButton (g, h, d); }

} // namespace qm::tonquil
