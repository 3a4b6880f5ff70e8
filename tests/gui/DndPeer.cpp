#include "DndPeer.h"

namespace qm::tonquil::test
{

DndPeer::DndPeer (juce::Rectangle<int> screenBounds, const juce::String& file)
    : reportFile (folder.getChild ("report.txt"))
{
    juce::StringArray arguments { TONQUIL_DND_PEER, file.isEmpty() ? "target" : "source",
                                  juce::String (screenBounds.getX()), juce::String (screenBounds.getY()),
                                  juce::String (screenBounds.getWidth()), juce::String (screenBounds.getHeight()),
                                  reportFile.getFullPathName() };
    if (file.isNotEmpty())
        arguments.add (file);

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
    auto lines = juce::StringArray::fromLines (reportFile.loadFileAsString().trimEnd());
    lines.removeString ("ready");
    return lines;
}

bool DndPeer::waitUntilDone (int timeoutMs)
{
    return runMessageLoopUntil ([this] { return getReport().contains ("done"); }, timeoutMs);
}

void dragWithRealPointer (RealPointer& pointer, juce::Point<int> from, juce::Point<int> to)
{
    pointer.moveTo (from.x, from.y);
    pumpMessages (80);
    pointer.pressLeft();
    pumpMessages (80);

    constexpr int steps = 24;

    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        pointer.moveTo (p.x, p.y);
        pumpMessages (30);
    }

    pumpMessages (150);
    pointer.releaseLeft();
    pumpMessages (150);
}

} // namespace qm::tonquil::test
