#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qm::tonquil
{

/** A change gesture on one parameter, held open from a press to its release: a host in touch or latch
    mode records the changes in between as one edit. A second begin while one is open is ignored, so a
    click that comes during a drag adds no nested gesture; the gesture ends when its holder goes. */
class ChangeGesture
{
public:
    ChangeGesture() = default;
    ~ChangeGesture();

    /** Opens the gesture on `parameter` (nothing for null or while one is open). */
    void begin (juce::AudioProcessorParameter* parameter);

    /** Closes the open gesture, if any. */
    void end();

    bool isOpen() const noexcept { return open != nullptr; }
    bool isOpenOn (const juce::AudioProcessorParameter* parameter) const noexcept { return open != nullptr && open == parameter; }

private:
    juce::AudioProcessorParameter* open = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ChangeGesture)
};

/** Runs `change` inside a gesture on `parameter`: inside the one already open on it, else inside one of
    its own (begin, change, end), as a click, a double click or a wheel step makes it. */
template <typename Change>
void changeAsGesture (const ChangeGesture& held, juce::AudioProcessorParameter* parameter, Change&& change)
{
    ChangeGesture own;

    if (! held.isOpenOn (parameter))
        own.begin (parameter);

    change();
}

} // namespace qm::tonquil
