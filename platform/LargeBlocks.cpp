#include "platform/LargeBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23  // Linux 5.14 and later; older systems answer EINVAL
#endif

namespace platform {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kPageBytes = 4096;

std::size_t RoundUpTo(std::size_t n, std::size_t unit)
{
    return (n + unit - 1) / unit * unit;
}

} // namespace

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePageBytes)
        return nullptr;
    const std::size_t length = RoundUpTo(bytes, kPageBytes);
    // Mapped one huge page longer, then trimmed to a start on a huge-page boundary.
    const std::size_t mapped = length + kHugePageBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUpTo(start, kHugePageBytes);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::size_t tail = mapped - (aligned - start) - length;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, length, MADV_HUGEPAGE);  // a hint: ordinary pages serve as well
#endif
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes)
{
    if (block)
        munmap(block, RoundUpTo(bytes, kPageBytes));
}

namespace {

// Gives advice to the pages that lie wholly within [start, start + bytes).
void AdviseWholePages(void* start, std::size_t bytes, int advice)
{
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    if (!start || bytes > UINTPTR_MAX - from)
        return;
    const std::uintptr_t first = RoundUpTo(from, kPageBytes);
    const std::uintptr_t end = (from + bytes) / kPageBytes * kPageBytes;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, advice);
}

} // namespace

void AdviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    if (!start || bytes < kHugePageAdviceBytes || bytes > UINTPTR_MAX - from)
        return;
    const std::uintptr_t first = RoundUpTo(from, kHugePageBytes);
    const std::uintptr_t end = (from + bytes) / kHugePageBytes * kHugePageBytes;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
#endif
}

void ReleaseLargeBlockPages(void* start, std::size_t bytes) { AdviseWholePages(start, bytes, MADV_DONTNEED); }

void UseSmallPagesInLargeBlock([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef MADV_NOHUGEPAGE
    AdviseWholePages(start, bytes, MADV_NOHUGEPAGE);
#else
#endif
}

namespace {

// One thread that makes pages resident for WarmPagesAhead, with a short queue of requests in a
// ring. Made at the first request and kept for the process's life (never destroyed, so that a
// table freed during the process's exit still finds it). A process forked from this one has no
// such thread: it neither queues nor waits.
class CPageWarmer {
public:
    static CPageWarmer* Get()
    {
        // Asked from a block's release too, where a failed allocation must not throw.
        static CPageWarmer* warmer = new (std::nothrow) CPageWarmer;
        return warmer && warmer->owner_ == getpid() ? warmer : nullptr;
    }

    void Request(std::uintptr_t from, std::uintptr_t to)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unsupported_ || count_ == kSlots)
            return;
        if (!started_) {
            started_ = true;
            try {
                std::thread([this] { Run_(); }).detach();
            } catch (...) {
                unsupported_ = true;
                return;
            }
        }
        slots_[(first_ + count_) % kSlots] = {from, to};
        ++count_;
        wake_.notify_one();
    }

    void Forget(std::uintptr_t from, std::uintptr_t to)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!started_)
            return;
        unsigned kept = 0;
        for (unsigned i = 0; i < count_; ++i) {
            const SRange r = slots_[(first_ + i) % kSlots];
            if (r.to <= from || r.from >= to)
                slots_[(first_ + kept++) % kSlots] = r;
        }
        count_ = kept;
        done_.wait(lock, [&] { return busy_.to <= from || busy_.from >= to; });
    }

private:
    struct SRange {
        std::uintptr_t from = 0, to = 0;
    };
    static constexpr unsigned kSlots = 32;

    CPageWarmer() : owner_(getpid()) {}

    void Run_()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return count_ > 0; });
            busy_ = slots_[first_];
            first_ = (first_ + 1) % kSlots;
            --count_;
            lock.unlock();
            // Memory given back meanwhile answers ENOMEM and is left alone.
            const bool refused = madvise(reinterpret_cast<void*>(busy_.from), busy_.to - busy_.from,
                                         MADV_POPULATE_WRITE) != 0 && errno == EINVAL;
            lock.lock();
            busy_ = {};
            if (refused) {
                unsupported_ = true;
                count_ = 0;
            }
            done_.notify_all();
        }
    }

    const pid_t owner_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    SRange slots_[kSlots];
    unsigned first_ = 0, count_ = 0;
    SRange busy_;
    bool started_ = false, unsupported_ = false;
};

// Hands the whole pages that hold [start, start + bytes) to the warmer, to warm or to forget.
void ToPageWarmer([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes, [[maybe_unused]] bool forget)
{
#ifdef MADV_POPULATE_WRITE
    const auto s = reinterpret_cast<std::uintptr_t>(start);
    if (!start || bytes == 0 || bytes > UINTPTR_MAX - s - kPageBytes)
        return;
    CPageWarmer* warmer = CPageWarmer::Get();
    if (!warmer)
        return;
    const std::uintptr_t from = s / kPageBytes * kPageBytes, to = RoundUpTo(s + bytes, kPageBytes);
    if (forget)
        warmer->Forget(from, to);
    else
        warmer->Request(from, to);
#endif
}

} // namespace

void WarmPagesAhead(void* start, std::size_t bytes) { ToPageWarmer(start, bytes, false); }

void ForgetWarmPages(void* start, std::size_t bytes) { ToPageWarmer(start, bytes, true); }

} // namespace platform
