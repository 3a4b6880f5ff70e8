#pragma once

#include "SampleBuffer.h"

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qm::tonquil
{

/** Least-recently-used store of decoded samples, bounded by the bytes of their float data. */
class SampleCache
{
public:
    struct Entry
    {
        SampleBuffer::Ptr buffer;
        size_t bytes = 0;
        std::list<std::string>::iterator lruPosition;
    };

    SampleCache() = default;

    /** A new reference to the cached buffer (made most recently used), or null. */
    SampleBuffer::Ptr get (const std::string& key);

    /** Stores a buffer under a key not yet present; a null buffer or a present key changes nothing. */
    void put (const std::string& key, SampleBuffer::Ptr buffer);

    void clear();

    size_t getBytesInUse() const;
    size_t getNumEntries() const;

    static constexpr size_t defaultByteBudget = 268435456; // 256 MiB

private:
    void evictToBudget(); // lock held

    mutable std::mutex lock;
    std::list<std::string> lruOrder; // front = most recently used
    std::unordered_map<std::string, Entry> entries;
    size_t bytesInUse = 0;
    const size_t byteBudget = defaultByteBudget;

    JUCE_DECLARE_NON_COPYABLE (SampleCache)
};

/** The cache key of a file decoded at a rate: path, "@", rate. */
std::string makeSampleCacheKey (const juce::String& filePath, double sampleRate);

} // namespace qm::tonquil
