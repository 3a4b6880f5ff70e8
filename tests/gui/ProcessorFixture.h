#pragma once

#include "GuiTestSupport.h"
#include "processor/TonquilProcessor.h"
#include "processor/UserSettings.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{

/** A processor for the window's parts, with its settings file in a temporary folder. */
class ProcessorFixture : public ::testing::Test
{
protected:
    ProcessorFixture()
    {
        setSettingsBaseFolderForTesting (temp.folder);
        processor = std::make_unique<TonquilProcessor>();
    }

    ~ProcessorFixture() override
    {
        processor.reset();
        pumpMessages (20);
        setSettingsBaseFolderForTesting ({});
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }

    /** A change as a host makes it, in the parameter's own units. */
    void setFromHost (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    TempFolder temp;
    std::unique_ptr<TonquilProcessor> processor;
};

/** A top-level component in a look-and-feel, to put a part of the window on the desktop. */
struct LookAndFeelWindow : public juce::Component
{
    LookAndFeelWindow (juce::LookAndFeel& lf, int w, int h)
    {
        setLookAndFeel (&lf);
        setSize (w, h);
    }

    ~LookAndFeelWindow() override { setLookAndFeel (nullptr); }
};

} // namespace qm::tonquil::test
