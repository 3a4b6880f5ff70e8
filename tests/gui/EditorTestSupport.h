#pragma once

#include "GuiTestSupport.h"
#include "editor/TonquilEditor.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{

/** A processor with its settings in a private folder, and its window on the desktop. */
struct EditorWindowTest : public ::testing::Test
{
    void SetUp() override
    {
        setSettingsBaseFolderForTesting (settingsBase.folder);
        processor = std::make_unique<TonquilProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        pumpMessages (20);
        setSettingsBaseFolderForTesting ({});
    }

    TonquilEditor& openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        showOnDesktop (*editor);
        return window();
    }

    TonquilEditor& window() { return *dynamic_cast<TonquilEditor*> (editor.get()); }

    float parameterValue (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setParameter (const juce::String& id, float realValue) { processor->setParameterReal (id, realValue); }

    TempFolder settingsBase;
    std::unique_ptr<TonquilProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace qm::tonquil::test
