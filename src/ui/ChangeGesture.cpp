/*
 * Holds at most one parameter's gesture open: begin opens it, and end or the destructor closes it.
 */
#include "ChangeGesture.h"

#include <utility>

namespace qm::tonquil
{

ChangeGesture::~ChangeGesture()
{
    end();
}

void ChangeGesture::begin (juce::AudioProcessorParameter* parameter)
{
    if (parameter == nullptr || open != nullptr)
        return;

    open = parameter;
    open->beginChangeGesture();
}

void ChangeGesture::end()
{
    // std::exchange clears the pointer first, so a second end does nothing.
    if (auto* parameter = std::exchange (open, nullptr))
        parameter->endChangeGesture();
}

} // namespace qm::tonquil
