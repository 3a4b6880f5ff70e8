#include "DndPeer.h"
#include "EditorTestSupport.h"

namespace qm::tonquil::test
{

// Real X11 drag-and-drop, end to end: the X server's own pointer, driven through XTest, carries files
// between the window and another program's window.
using RealDragAndDrop = EditorWindowTest;

TEST_F (RealDragAndDrop, AFolderDroppedOnASlotLoads)
{
    RealPointer pointer;
    ASSERT_TRUE (pointer.isAvailable());
    TempFolder samples;
    const auto folder = samples.getChild ("my kicks");
    writeToneFile (folder.getChildFile ("kick_01.wav"), 60.0, 0.3);
    writeToneFile (folder.getChildFile ("kick_02.wav"), 70.0, 0.3);

    auto& w = openEditor();
    editor->setSize (1400, 1036);
    pumpMessages (50);

    DndPeer source ({ 1700, 300, 300, 300 }, folder.getFullPathName());
    ASSERT_TRUE (source.isReady());

    auto& panel = *w.slotPanels[1];
    const auto dropPoint = panel.localPointToGlobal (juce::Point<int> (panel.getWidth() / 2, 130));
    dragWithRealPointer (pointer, { 1850, 450 }, dropPoint,
                         [&] { return source.getReport().contains ("pressed"); },
                         [&] { return source.getReport().contains ("started"); }, *editor);

    EXPECT_TRUE (source.waitUntilDone()) << source.getReport().joinIntoString (" | ");
    ASSERT_TRUE (waitWaking (pointer, *editor, [&] { return processor->getSlotFile (1).isNotEmpty()
                                                         && panel.getDisplayedState().fileName.isNotEmpty(); }));
    EXPECT_EQ (processor->getSlotFolder (1), folder.getFullPathName());
    EXPECT_TRUE (juce::File (processor->getSlotFile (1)).isAChildOf (folder));
    EXPECT_TRUE (panel.getDisplayedState().fileName.startsWith ("KICK_0"));
}

TEST_F (RealDragAndDrop, TheOutputSampleDragsOutAsAReadableWav)
{
    RealPointer pointer;
    ASSERT_TRUE (pointer.isAvailable());
    TempFolder dragFolder;
    WaveformView::setDragFolderForTesting (dragFolder.getChild ("drag folder"));

    auto& w = openEditor();
    editor->setSize (1400, 1036);

    // The window's first render replaces the output sample when it arrives; wait for it, so that the sample
    // set below is the one that is dragged out.
    for (int i = 0; i < 250 && w.previewRenders == 0; ++i)
        pumpMessages (20);
    ASSERT_GT (w.previewRenders, 0);

    const auto tone = makeTone (220.0, 3.0, 48000.0, 2);
    w.waveformView.setSample (tone, 48000.0);
    w.waveformView.zoom = 1.0f;

    DndPeer target ({ 1700, 300, 300, 300 });
    ASSERT_TRUE (target.isReady());

    // Press in the waveform below its zoom strip, then carry the file over to the other program.
    const auto area = w.waveformView.getLayout().waveform;
    const auto start = w.waveformView.localPointToGlobal (juce::Point<int> (area.getCentreX(), area.getBottom() - 10));
    auto& view = w.waveformView;
    dragWithRealPointer (pointer, start, { 1850, 450 },
                         [&] { return view.isMouseButtonDown(); },
                         [&] { return view.dragStarted; }, *editor);

    ASSERT_TRUE (target.waitUntilDone());
    const auto report = target.getReport();
    ASSERT_EQ (report.size(), 2);
    const juce::File dropped (report[0]);
    EXPECT_TRUE (dropped.isAChildOf (dragFolder.folder));

    const auto readBack = readAudioFile (dropped);
    ASSERT_TRUE (readBack.ok);
    EXPECT_EQ (readBack.bitsPerSample, 24u);
    EXPECT_EQ (readBack.audio.getNumSamples(), tone.getNumSamples() - w.waveformView.cropStart);
    EXPECT_NEAR (readBack.audio.getSample (0, 1000), tone.getSample (0, w.waveformView.cropStart + 1000), 1.0e-6);

    WaveformView::setDragFolderForTesting ({});
}

} // namespace qm::tonquil::test
