#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qm::tonquil
{

/** A rounded label that shows its text in capitals and reports every press. */
class PillLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (const juce::MouseEvent&)> onClick;
};

} // namespace qm::tonquil
