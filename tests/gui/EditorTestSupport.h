#pragma once

#include "ProcessorFixture.h"
#include "editor/TonquilEditor.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{

/** A processor with its settings in a private folder, and its window on the desktop. */
struct EditorWindowTest : public ProcessorFixture
{
    void TearDown() override
    {
        editor.reset();
        pumpMessages (20);
    }

    TonquilEditor& openEditor()
    {
        editor.reset(); // the processor hands out the open window again otherwise
        editor.reset (processor->createEditorIfNeeded());
        showOnDesktop (*editor);
        return window();
    }

    TonquilEditor& window() { return *dynamic_cast<TonquilEditor*> (editor.get()); }

    float parameterValue (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    /** A folder of short synthesised samples named for the Kick category, given to the slot; waits until the
        slot has loaded one. */
    void loadSlot (int slot, const juce::File& folder, int numFiles = 4, float level = 0.5f)
    {
        for (int i = 0; i < numFiles; ++i)
        {
            auto tone = makeTone (50.0 + 15.0 * i, 0.4, 44100.0, 1, 1, 0.0, level);
            writeAudioFile (folder.getChildFile ("kick_" + juce::String (i + 1) + ".wav"), tone, 44100.0);
        }

        processor->setSlotFolder (slot, folder.getFullPathName());
        ASSERT_TRUE (runMessageLoopUntil ([this, slot] { return processor->getSlotFile (slot).isNotEmpty()
                                                               && processor->slotEngines[slot].getCurrentSample() != nullptr; }, 10000));
    }

    void setParameter (const juce::String& id, float realValue) { processor->setParameterReal (id, realValue); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace qm::tonquil::test
