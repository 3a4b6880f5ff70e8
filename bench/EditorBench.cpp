// Cost of the window: opening it with its first paint, a full software paint at the default and the
// largest size, the paint of its busiest parts (the waveform of a 3-second, 48 kHz stereo sample, a slot
// panel, the band-pass view), writing the drag-out file, and the message thread's CPU while an open window
// with four loaded slots sits idle. Prints a Markdown table; asserts nothing. Run it with a display
// (scripts/with-xvfb.sh) to measure the idle window on the desktop; without one, it idles off-screen.
// Targets: open and first paint <= 150 ms; a full paint <= 16 ms at 1092 x 808; the waveform <= 1 ms at
// the default size and <= 3 ms at the largest; a slot panel <= 1 ms; the band-pass view <= 0.3 ms; the
// drag file <= 20 ms; idle <= 2 % of one core.
// The working loop: from a knob change to the new preview handed to the processor <= 150 ms at the 95th
// percentile; the render itself <= 10 ms at 48 kHz and <= 20 ms at 96 kHz; an export <= 150 ms.
// The preset library, 10,000 presets in 100 categories: the browser opens or switches category in
// <= 300 ms; the window's flat preset list costs <= 300 ms at opening; a chevron step with slot folders of
// 1,000 files each is reported (the state restore rescans the folders on the message thread).

#include "editor/TonquilEditor.h"
#include "presets/PresetBrowser.h"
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

/** One part of the window painted with its children at the canvas's scale in a window of that width,
    median of 41 (after one paint that warms the caches). */
double partPaint (juce::Component& part, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) part.getWidth() * scale),
                       juce::roundToInt ((float) part.getHeight() * scale), true);
    std::vector<double> times;

    for (int i = 0; i < 42; ++i)
    {
        const auto start = Clock::now();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        part.paintEntireComponent (g, true);

        if (i > 0)
            times.push_back (millisecondsSince (start));
    }

    return median (times);
}

/** Two seconds of a decaying tone, named so that every category's folder takes it. */
void writeSample (const juce::File& file, double frequency)
{
    juce::AudioBuffer<float> audio (2, 88200);

    for (int k = 0; k < audio.getNumSamples(); ++k)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, k, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * k / 44100.0)
                                            * std::exp (-k / 20000.0)));

    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Milliseconds of one call, median of `runs`. */
template <typename Function>
double timeMedian (int runs, Function&& function)
{
    std::vector<double> times;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        function();
        times.push_back (millisecondsSince (start));
    }

    return median (times);
}

void benchmarkPresetLibrary (const juce::File& base)
{
    TonquilProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Four slot folders of 1,000 small files each, given to the slots; the library's presets hold this state.
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto folder = base.getChildFile ("big" + juce::String (slot));

        for (int i = 0; i < 1000; ++i)
            writeSample (folder.getChildFile ("kick_" + juce::String (i) + ".wav"), 60.0 + i % 50);

        processor.setSlotFolder (slot, folder.getFullPathName());
    }

    for (int i = 0; i < 1000 && processor.getSlotFile (3).isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto stateText = state.toBase64Encoding();

    PresetManager library (getUserDataFolder().getChildFile ("Presets"));

    for (int c = 0; c < 100; ++c)
        for (int p = 0; p < 100; ++p)
            library.savePreset ({ "Preset " + juce::String (p), "Category " + juce::String (c), stateText });

    const auto browserOpen = timeMedian (5, [&]
    {
        PresetBrowser browser (library, "CATEGORY 50");
        browser.setSize (520, 420);
    });

    PresetBrowser browser (library, "CATEGORY 50");
    browser.setSize (520, 420);
    int row = 1;
    const auto categorySwitch = timeMedian (11, [&] { browser.categoryList.selectRow (row++); });

    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<TonquilEditor&> (*holder);
    const auto presetList = timeMedian (5, [&] { editor.rebuildPresetList(); });
    const auto chevronStep = timeMedian (5, [&] { editor.stepPreset (editor.currentPresetIndex + 1); });
    holder.reset();

    std::printf ("| preset browser opening, 10,000 presets in 100 categories (median of 5) | %.1f ms | <= 300 ms |\n", browserOpen);
    std::printf ("| browser switching category (median of 11) | %.1f ms | <= 300 ms |\n", categorySwitch);
    std::printf ("| the window's flat preset list at opening (median of 5) | %.1f ms | <= 300 ms |\n", presetList);
    std::printf ("| chevron step, 4 slot folders of 1,000 files rescanned (median of 5) | %.0f ms | reported |\n", chevronStep);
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

        // Four slots with samples, as a musician's window holds them.
        const auto samples = settingsBase.getChildFile ("samples");
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto folder = samples.getChildFile ("slot" + juce::String (slot));
            writeSample (folder.getChildFile (slot == 3 ? "perc_shaker.wav" : "kick_deep.wav"), 60.0 + 40.0 * slot);
            processor.setSlotFolder (slot, folder.getFullPathName());
        }

        for (int i = 0; i < 400 && ! [&] { for (int slot = 0; slot < 4; ++slot) if (processor.getSlotFile (slot).isEmpty()) return false; return true; }(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        std::unique_ptr<juce::AudioProcessorEditor> editorHolder (processor.createEditorIfNeeded());
        auto& editor = dynamic_cast<TonquilEditor&> (*editorHolder);
        const auto paintDefault = fullPaint (editor, 1092, 808);
        const auto paintLargest = fullPaint (editor, 2400, 1776);

        // A 3-second stereo render, as the preview gives the waveform.
        juce::AudioBuffer<float> rendered (2, 144000);
        juce::Random random (3);
        for (int k = 0; k < rendered.getNumSamples(); ++k)
            for (int c = 0; c < 2; ++c)
                rendered.setSample (c, k, (float) (std::sin (k * 0.01) * std::exp (-k / 30000.0)) * (0.8f + 0.2f * random.nextFloat()));

        editor.waveformView.setSample (rendered, 48000.0);
        const auto defaultScale = 808.0f / 1036.0f;
        const auto largestScale = 1776.0f / 1036.0f;
        const auto waveDefault = partPaint (editor.waveformView, defaultScale);
        const auto waveLargest = partPaint (editor.waveformView, largestScale);
        const auto panelDefault = partPaint (*editor.slotPanels[0], defaultScale);
        const auto bandpassDefault = partPaint (*editor.slotPanels[3]->bandpassView, defaultScale);

        const auto dragFolder = settingsBase.getChildFile ("drag");
        WaveformView::setDragFolderForTesting (dragFolder);
        editor.waveformView.zoom = 1.0f;
        std::vector<double> dragWrites;
        for (int i = 0; i < 11; ++i)
        {
            const auto start = Clock::now();
            editor.waveformView.writeDragFile();
            dragWrites.push_back (millisecondsSince (start));
        }
        WaveformView::setDragFolderForTesting ({});

        // The working loop, with the window's real timer.
        std::vector<double> changeToPreview;
        auto* volume = processor.parameters.getParameter ("slot0_vol");

        for (int i = 0; i < 40; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
            const auto renders = editor.previewRenders;
            const auto start = Clock::now();
            volume->setValueNotifyingHost ((float) (i % 10) / 10.0f);

            while (editor.previewRenders == renders && millisecondsSince (start) < 2000.0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            changeToPreview.push_back (millisecondsSince (start));
        }

        std::sort (changeToPreview.begin(), changeToPreview.end());
        const auto changeToPreview95 = changeToPreview[(size_t) (0.95 * (double) (changeToPreview.size() - 1))];

        const auto renderAt = [&] (double rate)
        {
            processor.hostSampleRate = rate;
            editor.renderPreview(); // warm at this rate
            std::vector<double> times;

            for (int i = 0; i < 21; ++i)
            {
                const auto start = Clock::now();
                editor.renderPreview();
                times.push_back (millisecondsSince (start));
            }

            return median (times);
        };

        const auto render48 = renderAt (48000.0);
        const auto render96 = renderAt (96000.0);
        processor.hostSampleRate = 48000.0;

        const auto exportFolder = settingsBase.getChildFile ("exports");
        exportFolder.createDirectory();
        processor.setExportFolder (exportFolder.getFullPathName());
        editor.waveformView.zoom = 1.0f;
        std::vector<double> exports;

        for (int i = 0; i < 11; ++i)
        {
            const auto start = Clock::now();
            editor.exportSample();
            exports.push_back (millisecondsSince (start));
        }

        editor.setSize (1092, 808);
        const bool onDesktop = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

        if (onDesktop)
        {
            qm::tonquil::test::installTolerantXErrorHandler();
            editor.addToDesktop (0);
            editor.setVisible (true);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // first ticks and repaints

        // The blocking loop, as a host runs it (runDispatchLoopUntil polls, which would measure itself).
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = Clock::now();
        juce::Timer::callAfterDelay (10000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        const auto idleShare = (threadCpuSeconds() - cpuBefore) / (millisecondsSince (wallBefore) / 1000.0);

        editorHolder.reset();

        std::printf ("| window figure | result | target |\n|---|---|---|\n");
        std::printf ("| open and first paint (warm, median of 11) | %.1f ms | <= 150 ms |\n", median (opens));
        std::printf ("| full software paint at 1092 x 808 (median of 21) | %.2f ms | <= 16 ms |\n", paintDefault);
        std::printf ("| full software paint at 2400 x 1776 (median of 21) | %.2f ms | |\n", paintLargest);
        std::printf ("| waveform of a 3 s, 48 kHz stereo sample, at 1092 x 808 (median of 41) | %.2f ms | <= 1 ms |\n", waveDefault);
        std::printf ("| the same at 2400 x 1776 | %.2f ms | <= 3 ms |\n", waveLargest);
        std::printf ("| a slot panel with its controls, at 1092 x 808 | %.2f ms | <= 1 ms |\n", panelDefault);
        std::printf ("| the band-pass view, at 1092 x 808 | %.3f ms | <= 0.3 ms |\n", bandpassDefault);
        std::printf ("| writing the drag file of the whole 3 s sample (median of 11) | %.1f ms | <= 20 ms |\n", median (dragWrites));
        std::printf ("| knob change to new preview handed over (95th percentile of 40) | %.0f ms | <= 150 ms |\n", changeToPreview95);
        std::printf ("| preview render, 3 s at 48 kHz (median of 21) | %.1f ms | <= 10 ms |\n", render48);
        std::printf ("| preview render, 3 s at 96 kHz (median of 21) | %.1f ms | <= 20 ms |\n", render96);
        std::printf ("| export of the whole 3 s as 24-bit WAV, click to file (median of 11) | %.1f ms | <= 150 ms |\n", median (exports));
        benchmarkPresetLibrary (settingsBase.getChildFile ("library"));
        std::printf ("| message thread, four loaded slots, idle for 10 s (%s) | %.2f %% of one core | <= 2 %% |\n",
                     onDesktop ? "on the desktop" : "off-screen", idleShare * 100.0);
    }

    setSettingsBaseFolderForTesting ({});
    settingsBase.deleteRecursively();
    return 0;
}
