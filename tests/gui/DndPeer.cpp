/*
 * Runs the drag-and-drop peer program in a process of its own and learns what it did by reading a
 * report file that the peer writes, one line per event. The constructor passes the peer its role,
 * its window bounds and the report path, then runs the message loop for up to 10 s until the
 * report begins with "ready". getReport, waitFor and waitUntilDone re-read that file while the
 * message loop runs. dragWithRealPointer moves the real pointer in steps, and between steps
 * waitWaking wakes our own window so that its events keep arriving.
 */
#include "DndPeer.h"

namespace qm::tonquil::test
{

DndPeer::DndPeer (juce::Rectangle<int> screenBounds, const juce::String& file)
    : reportFile (folder.getChild ("report.txt"))
{
    // The arguments go in a fixed order: the program, the role ("source" when a file is given,
    // else "target"), x, y, width, height and the report path, with the file appended last only
    // for a source.
    juce::StringArray arguments { TONQUIL_DND_PEER, file.isEmpty() ? "target" : "source",
                                  juce::String (screenBounds.getX()), juce::String (screenBounds.getY()),
                                  juce::String (screenBounds.getWidth()), juce::String (screenBounds.getHeight()),
                                  reportFile.getFullPathName() };
    if (file.isNotEmpty())
        arguments.add (file);

    // ready stays false if the process cannot start or the report never begins with "ready" within
    // 10000 ms.
    if (process.start (arguments, 0))
        ready = runMessageLoopUntil ([this] { return reportFile.loadFileAsString().startsWith ("ready"); }, 10000);
}

DndPeer::~DndPeer()
{
    if (process.isRunning())
        process.kill();
}

juce::StringArray DndPeer::getReport() const
{
    // Trailing whitespace is trimmed before splitting.
    auto lines = juce::StringArray::fromLines (reportFile.loadFileAsString().trimEnd());
    // removeString takes out every "ready" line, so the caller sees only the events that follow
    // it.
    lines.removeString ("ready");
    return lines;
}

bool DndPeer::waitUntilDone (int timeoutMs)
{
    return waitFor ("done", timeoutMs);
}

bool DndPeer::waitFor (const juce::String& line, int timeoutMs)
{
    return runMessageLoopUntil ([this, line] { return getReport().contains (line); }, timeoutMs);
}

namespace
{
    unsigned long windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        // Gives 0 while the component has no peer yet; otherwise the native handle is cast through
        // a pointer-sized integer to unsigned long.
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }
} // namespace

bool waitWaking (RealPointer& pointer, juce::Component& ourWindow, const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // Once the deadline has passed, the condition is checked one last time, so a result that
        // turned true late still counts.
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        // Each round wakes the window and then runs the message loop for up to 40 ms, so a wait of
        // 30 ms still wakes the window at least once.
        pointer.wake (windowOf (ourWindow));
        runMessageLoopUntil (condition, 40);
    }

    return true;
}

void dragWithRealPointer (RealPointer& pointer, juce::Point<int> from, juce::Point<int> to,
                          const std::function<bool()>& pressed, const std::function<bool()>& started,
                          juce::Component& ourWindow)
{
    pointer.moveTo (from.x, from.y);
    pumpMessages (80);

    // The button is pressed at most five times. If `pressed` never holds, the drag goes on anyway.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        pointer.pressLeft();

        if (waitWaking (pointer, ourWindow, pressed, 1000))
            break;

        // The button is released before the next try, so that each try is a fresh press.
        pointer.releaseLeft();
        pumpMessages (200);
    }

    constexpr int steps = 24;

    for (int i = 1; i <= steps; ++i)
    {
        // Integer steps from `from` to `to`: with from (0, 0), to (240, 0) and 24 steps, step 1
        // lands at (10, 0) and step 24 at (240, 0).
        const auto p = from + (to - from) * i / steps;
        pointer.moveTo (p.x, p.y);
        // Because the condition is always false, this only waits about 30 ms while waking the
        // window.
        waitWaking (pointer, ourWindow, [] { return false; }, 30);

        // After the second step, waits up to 3 s for the drag to report that it has started.
        if (i == 2)
            waitWaking (pointer, ourWindow, started, 3000);
    }

    // A pause before and after the release lets the peer see the pointer settle at `to` and then
    // see the drop.
    waitWaking (pointer, ourWindow, [] { return false; }, 150);
    pointer.releaseLeft();
    waitWaking (pointer, ourWindow, [] { return false; }, 150);
}

} // namespace qm::tonquil::test
