/*
 * Runs procedures on threads that are kept for reuse, and holds the priority setting for render
 * workers. Run searches under the pool lock for an idle slot of matching priority and starter
 * niceness, and starts a new thread if it finds none. The slot's Loop calls the procedure and then
 * marks the slot free, which releases Wait. Where both locks are held, the pool's is taken before
 * the slot's.
 */
#include "quarn/render/RenderThreadPool.h"

#include <atomic>
#include <new>

#include "platform/Thread.h"

namespace {

// The caller's priority: a normal-priority thread takes its creator's niceness.
std::atomic<int32_t> gRenderPoolPriority{CFcThread::kNormal};

// Priorities as CFcThread::run reads them: every value but 0, 2 and 3 is below normal.
CFcThread::Priority RenderPoolPriorityClass(CFcThread::Priority priority)
{
    switch (priority) {
    case CFcThread::kIdle:
    case CFcThread::kNormal:
    case CFcThread::kAboveNormal:
        return priority;
    default:
        return CFcThread::kBelowNormal;
    }
}

} // namespace

CFcThread::Priority RenderWorkerPriority()
{
    return CFcThread::Priority(gRenderPoolPriority.load(std::memory_order_relaxed));
}

void SetRenderWorkerPriority(CFcThread::Priority priority)
{
    // The class is mapped before storing, so readers only ever see one of the four known
    // priorities. Relaxed order is enough because no other data depends on this value.
    gRenderPoolPriority.store(RenderPoolPriorityClass(priority), std::memory_order_relaxed);
}

CRenderThreadPool& CRenderThreadPool::Shared()
{
    // Never destroyed: idle threads wait on its slots until the process ends.
    static CRenderThreadPool* pool = new CRenderThreadPool;
    return *pool;
}

void CRenderThreadPool::CSlot::Loop(void* raw)
{
    CSlot& slot = *static_cast<CSlot*>(raw);
    std::unique_lock<std::mutex> hold(slot.lock_);
    for (;;) {
        slot.wake_.wait(hold, [&slot] { return slot.procedure_ != nullptr; });
        const CFcThread::Procedure procedure = slot.procedure_;
        void* argument = slot.argument_;
        // The procedure runs unlocked; otherwise Run would block on this slot while holding the
        // pool lock, and IsBusy would stall too.
        hold.unlock();
        procedure(argument);
        hold.lock();
        // Must be cleared before the next wait, or the same work would run again.
        slot.procedure_ = nullptr;
        slot.argument_ = nullptr;
        slot.busy_ = false;
        // Loop and the callers of Wait share one condition variable, so all are woken and each
        // tests its own condition.
        slot.wake_.notify_all();
    }
}

void CRenderThreadPool::CSlot::Wait()
{
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [this] { return !busy_; });
}

bool CRenderThreadPool::CSlot::IsBusy()
{
    std::lock_guard<std::mutex> hold(lock_);
    return busy_;
}

CRenderThreadPool::CSlot* CRenderThreadPool::Run(CFcThread::Procedure procedure, void* argument,
                                                 CFcThread::Priority priority)
{
    if (!procedure)
        return nullptr;
    priority = RenderPoolPriorityClass(priority);
    const int32_t nice = platform::CurrentThreadNiceness();
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& slot : slots_) {
        if (slot->priority_ != priority || slot->starterNice_ != nice)
            continue;
        std::lock_guard<std::mutex> holdSlot(slot->lock_);
        if (slot->busy_)
            continue;
        slot->procedure_ = procedure;
        slot->argument_ = argument;
        slot->busy_ = true;
        slot->wake_.notify_all();
        return slot.get();
    }
    std::unique_ptr<CSlot> slot;
    try {
        slot = std::make_unique<CSlot>();
        slot->thread_ = std::make_unique<CFcThread>(&CSlot::Loop);
        // Room is made before the thread starts, so the push_back below cannot throw and destroy a
        // slot whose thread is already running.
        slots_.reserve(slots_.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // No slot lock is needed: no other thread knows the slot until run is called. Loop then finds
    // its first procedure already set and does not wait.
    slot->priority_ = priority;
    slot->starterNice_ = nice;
    slot->procedure_ = procedure;
    slot->argument_ = argument;
    slot->busy_ = true;
    slot->thread_->run(slot.get(), priority);
    if (!slot->thread_->isRunning())
        return nullptr;  // the thread could not be started; the slot (and its handle) go
    slots_.push_back(std::move(slot));
    return slots_.back().get();
}

size_t CRenderThreadPool::ThreadCount()
{
    std::lock_guard<std::mutex> hold(lock_);
    return slots_.size();
}
