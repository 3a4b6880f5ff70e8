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

    /** What the peer reported after "ready": "pressed", "started", dropped file paths, "done". */
    juce::StringArray getReport() const;

    /** Waits (running the message loop) until the peer has reported `line`. */
    bool waitFor (const juce::String& line, int timeoutMs = 5000);

    /** Waits (running the message loop) until the peer reports "done". */
    bool waitUntilDone (int timeoutMs = 5000);

private:
    TempFolder folder;
    juce::File reportFile;
    juce::ChildProcess process;
    bool ready = false;
};

/** Presses the real pointer at `from`, moves it to `to` in small steps with the button held, letting the
    message loop run between them as a hand would, and releases it there. A loaded machine may show a new
    window late or take a while over the first events, so the press is repeated until `pressed` holds, and
    the first steps wait until `started` (the drag has begun) holds, each for a few seconds at most. */
void dragWithRealPointer (RealPointer& pointer, juce::Point<int> from, juce::Point<int> to,
                          const std::function<bool()>& pressed, const std::function<bool()>& started,
                          juce::Component& ourWindow);

/** Runs the message loop until `condition` holds, waking `ourWindow` (see RealPointer::wake) as it waits. */
bool waitWaking (RealPointer& pointer, juce::Component& ourWindow, const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace qm::tonquil::test
