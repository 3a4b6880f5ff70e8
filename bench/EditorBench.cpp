// Cost of the window: opening it with its first paint, a full software paint at the default and the
// largest size, and the message thread's CPU while an open window sits idle. Prints a Markdown table;
// asserts nothing. Run it with a display (scripts/with-xvfb.sh) to measure the idle window on the desktop;
// without one, the window idles off-screen.
// Targets: open and first paint <= 150 ms; a full paint <= 16 ms at 1092 x 808; idle <= 2 % of one core.

#include "processor/TonquilProcessor.h"
#include "processor/UserSettings.h"
#include "support/XErrorHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace qm::tonquil;

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6;
}

void paintWhole (juce::Component& window)
{
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    juce::Graphics g (image);
    window.paintEntireComponent (g, true);
}

double openAndFirstPaint (TonquilProcessor& processor)
{
    const auto start = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    paintWhole (*editor);
    const auto elapsed = millisecondsSince (start);
    editor.reset();
    return elapsed;
}

double fullPaint (juce::Component& window, int width, int height)
{
    window.setSize (width, height);
    paintWhole (window); // warm the glyph caches at this scale

    std::vector<double> times;

    for (int i = 0; i < 21; ++i)
    {
        const auto start = Clock::now();
        paintWhole (window);
        times.push_back (millisecondsSince (start));
    }

    return median (times);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto settingsBase = juce::File::createTempFile ("tonquil-bench");
    settingsBase.createDirectory();
    setSettingsBaseFolderForTesting (settingsBase);

    {
        TonquilProcessor processor;
        processor.prepareToPlay (48000.0, 256);

        openAndFirstPaint (processor); // cold: typefaces, glyphs, look-and-feel

        std::vector<double> opens;
        for (int i = 0; i < 11; ++i)
            opens.push_back (openAndFirstPaint (processor));

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        const auto paintDefault = fullPaint (*editor, 1092, 808);
        const auto paintLargest = fullPaint (*editor, 2400, 1776);

        editor->setSize (1092, 808);
        const bool onDesktop = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

        if (onDesktop)
        {
            qm::tonquil::test::installTolerantXErrorHandler();
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // first ticks and repaints

        // The blocking loop, as a host runs it (runDispatchLoopUntil polls, which would measure itself).
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = Clock::now();
        juce::Timer::callAfterDelay (10000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        const auto idleShare = (threadCpuSeconds() - cpuBefore) / (millisecondsSince (wallBefore) / 1000.0);

        editor.reset();

        std::printf ("| window figure | result | target |\n|---|---|---|\n");
        std::printf ("| open and first paint (warm, median of 11) | %.1f ms | <= 150 ms |\n", median (opens));
        std::printf ("| full software paint at 1092 x 808 (median of 21) | %.2f ms | <= 16 ms |\n", paintDefault);
        std::printf ("| full software paint at 2400 x 1776 (median of 21) | %.2f ms | |\n", paintLargest);
        std::printf ("| message thread while idle for 10 s (%s) | %.2f %% of one core | <= 2 %% |\n",
                     onDesktop ? "on the desktop" : "off-screen", idleShare * 100.0);
    }

    setSettingsBaseFolderForTesting ({});
    settingsBase.deleteRecursively();
    return 0;
}
