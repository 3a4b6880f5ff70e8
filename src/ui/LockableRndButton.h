#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qm::tonquil
{

/** The padlock glyph: a rounded body under a half-ellipse shackle. */
void drawPadlock (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);

/** A button of the randomise row that can carry a lock parameter: a right click toggles the lock, and a
    locked button ignores the left button and shows a padlock. */
class LockableRndButton : public juce::TextButton
{
public:
    explicit LockableRndButton (const juce::String& buttonText);
    ~LockableRndButton() override;

    /** An ID that names no parameter leaves the button without a lock. */
    void attachLockParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    bool isLocked() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::String lockParameterId;
    std::atomic<float>* lockValue = nullptr;

private:
    // Set by a press that the button swallows (a right click, or any press while locked), so that the
    // drag and release of the same gesture neither press nor click it.
    bool swallowingGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockableRndButton)
};

} // namespace qm::tonquil
