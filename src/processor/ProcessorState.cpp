#include "TonquilProcessor.h"

#include "StateXmlCheck.h"
#include "StoredPath.h"

#include <cmath>

namespace qm::tonquil
{
namespace
{
    // What copyXmlToBinary puts in front of the text: "VC2!" read as a little-endian number.
    constexpr juce::uint32 stateBlobMagic = 0x21324356;

    const juce::Identifier stateType { "TonquilState" };
    const juce::Identifier customTagId { "customTag" };
    const juce::Identifier slotsType { "Slots" };
    const juce::Identifier slotType { "Slot" };
    const juce::Identifier indexId { "index" };
    const juce::Identifier folderId { "folder" };
    const juce::Identifier fileId { "file" };
    const juce::Identifier bandId { "band" };
    const juce::Identifier exportSettingsType { "ExportSettings" };
    const juce::Identifier formatId { "format" };
    const juce::Identifier bitDepthId { "bitDepth" };
    const juce::Identifier rateId { "rate" };
    const juce::Identifier parameterValueId { "value" };

    // Reads the blob as getXmlFromBinary does (more than 8 bytes, the magic, a text length above 0, at
    // most the bytes present), but checks the text before it is parsed.
    std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlobMagic)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                                   juce::jmin (sizeInBytes - 8, textLength));

        if (! isStateXmlSafeToParse (text))
            return {};

        return juce::parseXML (text);
    }

    // A value that reads as NaN would pass every range clamp and reach the audio thread; without it the
    // parameter takes its default, as for a missing value.
    juce::ValueTree withoutNaNValues (const juce::ValueTree& parameterState)
    {
        auto copy = parameterState.createCopy();

        for (auto parameter : copy)
            if (parameter.hasProperty (parameterValueId) && std::isnan ((double) parameter[parameterValueId]))
                parameter.removeProperty (parameterValueId, nullptr);

        return copy;
    }
} // namespace

//==============================================================================
void TonquilProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state (stateType);
    state.setProperty (customTagId, getCustomTag(), nullptr);
    state.appendChild (parameters.copyState(), nullptr);

    juce::ValueTree slots (slotsType);
    juce::ValueTree exportSettings (exportSettingsType);

    {
        const juce::ScopedLock sl (stateTextLock);

        for (int i = 0; i < 4; ++i)
        {
            juce::ValueTree slot (slotType);
            slot.setProperty (indexId, i, nullptr)
                .setProperty (folderId, slotStates[i].folder, nullptr)
                .setProperty (fileId, slotStates[i].file, nullptr)
                .setProperty (bandId, slotStates[i].band.load(), nullptr);
            slots.appendChild (slot, nullptr);
        }

        exportSettings.setProperty (folderId, settings.exportFolder, nullptr)
            .setProperty (formatId, settings.format, nullptr)
            .setProperty (bitDepthId, settings.bitDepth, nullptr)
            .setProperty (rateId, settings.rate, nullptr);
    }

    state.appendChild (slots, nullptr);
    state.appendChild (exportSettings, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TonquilProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host has no use for the answer: a refused state leaves the plug-in as it was.
    applyStateInformation (data, sizeInBytes);
}

bool TonquilProcessor::applyStateInformation (const void* data, int sizeInBytes)
{
    const RestoringStateGuard guard (restoringState);

    const auto xml = parseStateBlob (data, sizeInBytes);

    if (xml == nullptr)
        return false;

    const auto state = juce::ValueTree::fromXml (*xml);

    if (! state.isValid() || ! state.hasType (stateType))
        return false;

    const auto parameterTreeType = parameters.state.getType();

    for (const auto& child : state)
        if (child.hasType (parameterTreeType))
            parameters.replaceState (withoutNaNValues (child));

    for (const auto& slot : state.getChildWithName (slotsType))
    {
        const int index = slot.getProperty (indexId, -1);

        if (! juce::isPositiveAndBelow (index, 4))
            continue;

        setSlotStateFolderAndFile (index, slot[folderId].toString(), slot[fileId].toString());

        if (slot.hasProperty (bandId))
            slotStates[index].band.store (juce::jlimit (0, 3, (int) slot[bandId]));
    }

    slotStates[3].band.store (3);

    {
        const juce::ScopedLock sl (stateTextLock);
        customTag = state[customTagId].toString();
    }

    if (const auto exportSettings = state.getChildWithName (exportSettingsType); exportSettings.isValid())
    {
        // A deep copy: the posted closure must share nothing with the tree that this thread lets go.
        ExportSettingsClosure closure { this, exportSettings.createCopy() };

        if (juce::MessageManager::existsAndIsCurrentThread())
            applyExportSettings (closure);
        else
            juce::MessageManager::callAsync ([closure]() mutable { applyExportSettings (closure); });
    }

    // Each folder is scanned without any lock held; only installing the result, and what reads the pool
    // afterwards, excludes the message thread's pool work.
    for (int i = 0; i < 4; ++i)
    {
        auto& pool = slotEngines[i].pool;
        const auto folder = storedPathAsFullPath (getSlotFolder (i));
        const auto file = storedPathAsFullPath (getSlotFile (i));

        juce::StringArray files;
        juce::Array<double> durations;
        scanSampleFolder (folder, pool.formatManager, files, durations, nullptr, nullptr);

        // Only a full path is ever stored; the file stays in the state even when it cannot be found now.
        setSlotStateFile (i, file);

        {
            const juce::ScopedLock pl (poolLock);
            const auto category = getCategory();
            pool.setContents (folder, std::move (files), std::move (durations));
            pool.filterForCategory (category, category == 8 || i == 3, i == 3);
            pool.selectFile (file);
        }

        loadSlotCurrentFile (i);
    }

    return true;
}

void TonquilProcessor::applyExportSettings (ExportSettingsClosure& closure)
{
    auto* processor = closure.processor.get();

    if (processor == nullptr)
        return;

    const auto& values = closure.exportSettings;

    if (values.hasProperty (folderId))
        processor->setExportFolder (values[folderId].toString());

    {
        // getStateInformation reads these on the host's thread.
        const juce::ScopedLock sl (processor->stateTextLock);
        auto& settings = processor->settings;

        if (values.hasProperty (formatId))
            settings.format = values[formatId];

        if (values.hasProperty (bitDepthId))
            settings.bitDepth = values[bitDepthId];

        if (values.hasProperty (rateId))
            settings.rate = values[rateId];
    }

    saveSettings (processor->settings);
}

} // namespace qm::tonquil
