// The audio thread's discipline: processBlock allocates nothing and never waits for the preview lock.
//
// Every form of the global operator new and delete is replaced by a counting version, and so (on glibc,
// outside sanitizer builds) are malloc and its relatives, which JUCE's HeapBlock uses for audio buffers.
// They count only on a thread whose flag is set, so the rest of the program runs as usual.

#include "processor/TonquilProcessor.h"
#include "render/OfflineRenderer.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <thread>

// The C allocator is replaced too, for buffers that JUCE takes straight from malloc; the sanitizers bring
// their own. Where it is replaced, operator new and delete are counted through it.
#if defined (__GLIBC__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define TONQUIL_COUNT_MALLOC 1
#else
 #define TONQUIL_COUNT_MALLOC 0
#endif

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationCount { 0 };
std::atomic<long> releaseCount { 0 };

void noteAllocation() noexcept
{
    if (countingThisThread)
        allocationCount.fetch_add (1);
}

void noteRelease (void* pointer) noexcept
{
    if (countingThisThread && pointer != nullptr)
        releaseCount.fetch_add (1);
}

void* allocate (std::size_t size)
{
    if (! TONQUIL_COUNT_MALLOC)
        noteAllocation();

    if (auto* pointer = std::malloc (size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! TONQUIL_COUNT_MALLOC)
        noteAllocation();
    const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));
    void* pointer = nullptr;

    if (posix_memalign (&pointer, align, size == 0 ? 1 : size) == 0)
        return pointer;

    throw std::bad_alloc();
}

void release (void* pointer) noexcept
{
    if (! TONQUIL_COUNT_MALLOC)
        noteRelease (pointer);
    std::free (pointer);
}

/** Counts allocations and releases on this thread for its lifetime. */
struct CountingScope
{
    CountingScope()
    {
        allocationCount = 0;
        releaseCount = 0;
        countingThisThread = true;
    }

    ~CountingScope() { countingThisThread = false; }

    long allocations() const { return allocationCount.load(); }
    long releases() const { return releaseCount.load(); }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { try { return allocateAligned (size, alignment); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { try { return allocateAligned (size, alignment); } catch (...) { return nullptr; } }

void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }

#if TONQUIL_COUNT_MALLOC
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* pointer, std::size_t size) { noteAllocation(); return __libc_realloc (pointer, size); }
    void free (void* pointer) { noteRelease (pointer); __libc_free (pointer); }

    void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();

        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

using namespace qm::tonquil;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void set (TonquilProcessor& processor, const juce::String& id, float value)
{
    processor.parameters.getRawParameterValue (id)->store (value);
}

/** Four slots with samples and every effect on: drive, bit crush, bend, attack, start delay, band-pass,
    the steepest band split and the transient emphasis. */
void setUpEverything (TonquilProcessor& processor)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        SampleBuffer::Ptr sample = new SampleBuffer();
        sample->audio = qm::tonquil::test::makeNoise (2.0, rate, 2, 0.5f, slot + 1);
        sample->sampleRate = rate;
        processor.slotEngines[slot].setSampleBuffer (sample);

        const auto id = [slot] (const char* suffix) { return slotParameterId (slot, suffix); };
        set (processor, id ("sat"), 0.6f);
        set (processor, id ("bits"), 0.4f);
        set (processor, id ("bend_up"), 14.0f);
        set (processor, id ("bend_down"), 5.0f);
        set (processor, id ("btime"), 300.0f);
        set (processor, id ("atk"), 3.0f);
        set (processor, id ("dly"), 2.0f);
    }

    set (processor, "slot3_bp_freq", 2500.0f);
    set (processor, "slot3_bp_width", 0.5f);
    set (processor, "bits_enable", 1.0f);
    set (processor, "xover_slope", 2.0f);
    set (processor, "trans_attack", 100.0f);
    set (processor, "master_pitch", 3.0f);
}
} // namespace

TEST (AudioThreadDiscipline, TheCounterSeesAllocations)
{
    const CountingScope counting;
    auto number = std::make_unique<int> (1);
    juce::AudioBuffer<float> buffer (2, 512); // JUCE's HeapBlock

    EXPECT_GE (counting.allocations(), TONQUIL_COUNT_MALLOC ? 2 : 1);
}

TEST (AudioThreadDiscipline, LiveBlocksAllocateNothing)
{
    TonquilProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    setUpEverything (processor);

    juce::AudioBuffer<float> preview (2, 3 * (int) rate);
    preview.clear();
    processor.setPreviewBuffer (preview);
    processor.previewGain = 1.7f;
    processor.startPreviewPlayback();

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096); // as hosts do: the keyboard's notes are added into the host's buffer

    // The transport is read from the host's play head on every block.
    struct PlayingHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            return info;
        }
    } playHead;

    processor.setPlayHead (&playHead);

    long allocations = 0, releases = 0;

    // 700 blocks run whole captures (3 s) with their end scans, and the whole preview.
    for (int b = 0; b < 700; ++b)
    {
        midi.clear();

        if (b % 40 == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 100);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
        }

        if (b % 40 == 20)
            processor.playNote (64);

        if (b == 300)
            set (processor, "slot1_solo", 1.0f);

        const int numSamples = b % 7 == 3 ? 100 : blockSize;
        out.setSize (2, numSamples, false, false, true);

        {
            const CountingScope counting;
            processor.processBlock (out, midi);
            allocations += counting.allocations();
            releases += counting.releases();
        }
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (releases, 0);
    EXPECT_FALSE (processor.previewPlaying.load());
    EXPECT_GT (processor.displayLength.load(), 1);
    EXPECT_TRUE (processor.hostPlaying.load());
    processor.setPlayHead (nullptr);
}

// Everything a render allocates it allocates once per render (parameter look-ups by ID), never per block:
// a 3 s render allocates exactly as often as a render of one block.
TEST (AudioThreadDiscipline, OfflineRenderAllocatesNothingPerBlock)
{
    TonquilProcessor processor;
    setUpEverything (processor);

    OfflineRenderer renderer;
    juce::AudioBuffer<float> oneBlock, threeSeconds;

    auto countRender = [&] (juce::AudioBuffer<float>& out, int numSamples)
    {
        renderer.render (processor, out, rate, numSamples); // sizes out and prepares the renderer

        const CountingScope counting;
        renderer.render (processor, out, rate, numSamples);
        return counting.allocations();
    };

    const auto perBlock = countRender (oneBlock, OfflineRenderer::blockSize);
    EXPECT_EQ (countRender (threeSeconds, 3 * (int) rate), perBlock);
}

TEST (AudioThreadDiscipline, ABusyPreviewLockSkipsThePreviewWithoutWaiting)
{
    TonquilProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.setPreviewBuffer (qm::tonquil::test::makeNoise (1.0, rate, 2));
    processor.startPreviewPlayback();

    std::promise<void> held, done;
    auto doneSignal = done.get_future();

    // If processBlock waited for the lock, the holder lets go after a while and the preview would then
    // have advanced: the test fails instead of hanging.
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (processor.previewLock);
        held.set_value();
        doneSignal.wait_for (std::chrono::seconds (10));
    });

    held.get_future().wait();

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (out, midi);

    EXPECT_EQ (processor.previewPosition.load(), 0);
    EXPECT_TRUE (processor.previewPlaying.load());
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);

    done.set_value();
    holder.join();

    processor.processBlock (out, midi);
    EXPECT_EQ (processor.previewPosition.load(), blockSize);
    EXPECT_GT (out.getMagnitude (0, blockSize), 0.0f);
}
