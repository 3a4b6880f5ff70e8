/*
 * A least-recently-used cache of sample buffers, guarded by one mutex. The list keeps keys from
 * most to least recently used, and each map entry holds its key's list iterator, so get moves a
 * key to the front without searching. After each insertion, put evicts from the back of the list
 * until the byte total fits the budget.
 */
#include "SampleCache.h"

namespace qm::tonquil
{

SampleBuffer::Ptr SampleCache::get (const std::string& key)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = entries.find (key);

    if (found == entries.end())
        return nullptr;

    // splice relinks the node in place, so the iterator stored in the entry stays valid.
    lruOrder.splice (lruOrder.begin(), lruOrder, found->second.lruPosition);
    return found->second.buffer;
}

void SampleCache::put (const std::string& key, SampleBuffer::Ptr buffer)
{
    if (buffer == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (lock);

    // A present key keeps its first buffer, and the new one is dropped.
    if (entries.count (key) != 0)
        return;

    lruOrder.push_front (key);
    const auto bytes = (size_t) buffer->audio.getNumChannels() * (size_t) buffer->audio.getNumSamples() * sizeof (float);
    entries.emplace (key, Entry { std::move (buffer), bytes, lruOrder.begin() });
    bytesInUse += bytes;
    // A buffer larger than the whole budget empties the cache: the older entries go first, then
    // the new one.
    evictToBudget();
}

void SampleCache::evictToBudget()
{
    while (bytesInUse > byteBudget && ! lruOrder.empty())
    {
        const auto found = entries.find (lruOrder.back());

        if (found != entries.end())
        {
            bytesInUse -= found->second.bytes;
            entries.erase (found);
        }

        lruOrder.pop_back();
    }
}

void SampleCache::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
    lruOrder.clear();
    bytesInUse = 0;
}

size_t SampleCache::getBytesInUse() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return bytesInUse;
}

size_t SampleCache::getNumEntries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.size();
}

std::string makeSampleCacheKey (const juce::String& filePath, double sampleRate)
{
    return (filePath + "@" + juce::String (sampleRate)).toStdString();
}

} // namespace qm::tonquil
