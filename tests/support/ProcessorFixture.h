#pragma once

#include "processor/TonquilProcessor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace qm::tonquil::test
{

/** A processor prepared at 44.1 kHz with 512-sample blocks, for tests that drive the loading chain with
    the message loop running. After the processor goes, its posted steps get a chance to run and find
    their weak reference empty. */
struct PreparedProcessorTest : public ::testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<TonquilProcessor>();
        processor->prepareToPlay (44100.0, 512);
    }

    void TearDown() override
    {
        processor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    TempFolder temp;
    std::unique_ptr<TonquilProcessor> processor;
};

} // namespace qm::tonquil::test
