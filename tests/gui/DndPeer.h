#pragma once

#include "GuiTestSupport.h"
#include "RealPointer.h"

namespace qm::tonquil::test
{

/** A window of the drag-and-drop peer program, in a process of its own: the source of a file drag or the
    target of a drop. JUCE's X11 drag source grabs the pointer with owner events on, so a drag between two
    windows of one process never reaches the second: the other side has to be another program. */
class DndPeer
{
public:
    /** Starts the peer as a drag source of `file` (or, when `file` is empty, as a drop target) with its window
        at `screenBounds`, and waits until the window shows. */
    DndPeer (juce::Rectangle<int> screenBounds, const juce::String& file = {});
    ~DndPeer();

    bool isReady() const { return ready; }

    /** What the peer reported after "ready": "started", dropped file paths, "done". */
    juce::StringArray getReport() const;

    /** Waits (running the message loop) until the peer reports "done". */
    bool waitUntilDone (int timeoutMs = 5000);

private:
    TempFolder folder;
    juce::File reportFile;
    juce::ChildProcess process;
    bool ready = false;
};

/** Moves the real pointer from one screen point to another in small steps with the button held, letting the
    message loop run between them as a hand would, and releases it there. */
void dragWithRealPointer (RealPointer& pointer, juce::Point<int> from, juce::Point<int> to);

} // namespace qm::tonquil::test
