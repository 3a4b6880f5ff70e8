#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qm::tonquil::layout
{

// The window is drawn on a fixed design surface that is scaled as a whole, so these places never change;
// they are in canvas units.
constexpr int canvasWidth = 1400;
constexpr int canvasHeight = 1036;

constexpr int initialWidth = 1092;
constexpr int initialHeight = 808;
constexpr int minimumWidth = 880;
constexpr int minimumHeight = 651;
constexpr int maximumWidth = 2400;
constexpr int maximumHeight = 1776;

inline const juce::Rectangle<int> optionsButton { 1340, 12, 44, 44 };
inline const juce::Rectangle<int> randomizeLabel { 312, 19, 776, 40 };
inline const juce::Rectangle<int> rndSegmentGroup { 312, 63, 776, 34 };
inline const juce::Rectangle<int> intensityDragger { 1099, 12, 230, 92 };
inline const juce::Rectangle<int> masterFxPanel { 14, 620, 300, 216 };
inline const juce::Rectangle<int> waveformView { 326, 620, 524, 216 };
inline const juce::Rectangle<int> multibandVisualizer { 862, 620, 524, 216 };
inline const juce::Rectangle<int> instrumentLabel { 374, 904, 240, 40 };
inline const juce::Rectangle<int> sampleTypeBox { 374, 948, 240, 34 };
inline const juce::Rectangle<int> presetBrowserLabel { 642, 904, 384, 40 };
inline const juce::Rectangle<int> presetLabel { 642, 948, 240, 34 };
inline const juce::Rectangle<int> prevPresetButton { 888, 948, 30, 34 };
inline const juce::Rectangle<int> nextPresetButton { 924, 948, 30, 34 };
inline const juce::Rectangle<int> savePresetButton { 960, 948, 30, 34 };
inline const juce::Rectangle<int> saveOverButton { 996, 948, 30, 34 };

/** Slot panel 0..3, side by side. */
inline juce::Rectangle<int> slotPanel (int slot) { return { 14 + 346 * slot, 132, 334, 478 }; }

/** The rules across the canvas. */
constexpr int upperRuleY = 116;
constexpr int lowerRuleY = canvasHeight - 186;

/** The product title sits at the bottom right, this far from the right and bottom edges. */
constexpr float titleRightInset = 24.0f;
constexpr float titleHeight = 56.0f;
constexpr int webLinkY = 953;
constexpr int webLinkHeight = 73;

} // namespace qm::tonquil::layout
