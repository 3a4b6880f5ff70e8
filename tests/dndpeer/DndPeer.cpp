// A second program for the window tests' real drag-and-drop: one window, in a process of its own, that is
// either the source of a file drag or the target of a drop. (JUCE's X11 drag source grabs the pointer with
// owner events on, so a drag between two windows of one process never leaves the first one.)
//
//   tonquil_dnd_peer source X Y W H REPORT FILE   drags FILE once the mouse is dragged in the window
//   tonquil_dnd_peer target X Y W H REPORT        accepts a drop of files
//
// It writes "ready" to the REPORT file once the window shows, then one line per dropped file (target) or
// "pressed" and "started" when the mouse went down and the drag began (source), and "done" when its work is
// over. It quits after 30 seconds at most.

#include "support/XErrorHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void report (const juce::File& file, const juce::String& line)
{
    file.appendText (line + "\n");
}

struct PeerWindow : public juce::Component, public juce::FileDragAndDropTarget
{
    PeerWindow (bool isSource, juce::File reportFile, juce::String fileToDrag)
        : source (isSource), reportTo (std::move (reportFile)), file (std::move (fileToDrag))
    {
    }

    void paint (juce::Graphics& g) override { g.fillAll (source ? juce::Colours::darkgrey : juce::Colours::grey); }

    void mouseDown (const juce::MouseEvent&) override
    {
        if (source && ! started)
            report (reportTo, "pressed");
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! source || started || e.getDistanceFromDragStart() <= 6)
            return;

        started = true;
        report (reportTo, "started");
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file }, false, this, [this]
        {
            report (reportTo, "done");
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return ! source; }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        for (auto& f : files)
            report (reportTo, f);

        report (reportTo, "done");
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const bool source;
    const juce::File reportTo;
    const juce::String file;
    bool started = false;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 7)
        return 2;

    const juce::String mode (argv[1]);
    const juce::Rectangle<int> bounds (std::atoi (argv[2]), std::atoi (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]));
    const juce::File reportFile (juce::String::fromUTF8 (argv[6]));
    const auto fileToDrag = argc > 7 ? juce::String::fromUTF8 (argv[7]) : juce::String();

    juce::ScopedJuceInitialiser_GUI juce;
    qm::tonquil::test::installTolerantXErrorHandler();

    PeerWindow window (mode == "source", reportFile, fileToDrag);
    window.setBounds (bounds);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    juce::Timer::callAfterDelay (100, [&] { report (reportFile, "ready"); });
    juce::Timer::callAfterDelay (30000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
