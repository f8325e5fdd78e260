#include "quarn/files/BridgeTimer.h"

#include <chrono>

BridgeTimer::~BridgeTimer()
{
    Stop();
    // A timer that a tick of its own stopped still has its thread to collect. (A tick must not
    // delete its own timer: the thread is let go then, to end without joining itself.)
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void BridgeTimer::Start()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_)
        return;
    // A timer that a tick of its own stopped has a thread left to collect.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = std::thread([this] { Loop_(); });
}

void BridgeTimer::Stop()
{
    if (thread_.get_id() == std::this_thread::get_id()) {
        // From a tick: the loop ends after it, and the thread is collected later.
        running_ = false;
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = false;
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void BridgeTimer::TimerProc_(BridgeTimer* timer)
{
    if (timer && timer->listener_)
        timer->listener_->OnTimer();
}

void BridgeTimer::Loop_()
{
    std::mutex sleep;
    std::unique_lock<std::mutex> lock(sleep);
    while (running_) {
        TimerProc_(this);
        wake_.wait_for(lock, std::chrono::milliseconds(kTickMilliseconds), [this] { return !running_; });
    }
}
