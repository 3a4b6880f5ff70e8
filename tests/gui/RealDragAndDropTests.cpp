#include "DndPeer.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{
namespace
{
    struct FileDropTarget : public juce::Component, public juce::FileDragAndDropTarget
    {
        bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
        void filesDropped (const juce::StringArray& files, int, int) override { dropped = files; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }

        juce::StringArray dropped;
    };

    struct FileDragSource : public juce::Component
    {
        void mouseDrag (const juce::MouseEvent& e) override
        {
            if (! started && e.getDistanceFromDragStart() > 6)
                started = juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

        juce::StringArray files;
        bool started = false;
    };

    void showAt (juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds (bounds);
        installTolerantXErrorHandler();
        c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        c.setVisible (true);
        runMessageLoopUntil ([&] { return c.isShowing(); }, 5000);
        pumpMessages (50);
    }
} // namespace

TEST (RealDragAndDrop, FilesTravelBetweenTwoPrograms)
{
    RealPointer pointer;
    ASSERT_TRUE (pointer.isAvailable());
    const juce::String file ("/tmp/some folder/a file.wav");

    {
        DndPeer source ({ 1600, 100, 200, 200 }, file);
        ASSERT_TRUE (source.isReady());
        FileDropTarget target;
        showAt (target, { 1600, 500, 200, 200 });

        dragWithRealPointer (pointer, { 1700, 200 }, { 1700, 600 });
        runMessageLoopUntil ([&] { return ! target.dropped.isEmpty(); }, 3000);
        EXPECT_EQ (target.dropped, juce::StringArray (file));
    }

    {
        DndPeer target ({ 1600, 500, 200, 200 });
        ASSERT_TRUE (target.isReady());
        FileDragSource source;
        source.files.add (file);
        showAt (source, { 1600, 100, 200, 200 });

        dragWithRealPointer (pointer, { 1700, 200 }, { 1700, 600 });
        EXPECT_TRUE (target.waitUntilDone());
        EXPECT_EQ (target.getReport(), juce::StringArray (file, "done"));
    }
}

} // namespace qm::tonquil::test
