#pragma once
// The periodic timer of the figure-posing link: every 10 ms it calls its listener's OnTimer on a
// thread of its own, one tick at a time. Stopping waits for a tick that is running, so that a
// stopped timer reaches its listener no more.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Told on every tick of a timer; by default it does nothing.
class TimerListener {
public:
    virtual ~TimerListener() = default;
    virtual void OnTimer() {}
};

class BridgeTimer {
public:
    static constexpr uint32_t kTickMilliseconds = 10;

    explicit BridgeTimer(TimerListener* listener) : listener_(listener) {}
    // Stops the timer first.
    ~BridgeTimer();
    BridgeTimer(const BridgeTimer&) = delete;
    BridgeTimer& operator=(const BridgeTimer&) = delete;

    // Starts ticking; nothing when the timer runs already.
    void Start();
    // Stops ticking and waits for a running tick (a tick that stops its own timer does not wait
    // for itself); nothing when the timer is not running.
    void Stop();
    bool Running() const { return running_; }
    TimerListener* Listener() const { return listener_; }

private:
    // The timer's procedure: the listener's tick when the timer and its listener exist.
    static void TimerProc_(BridgeTimer* timer);
    void Loop_();

    std::atomic<bool> running_{false};
    TimerListener* listener_;
    std::thread thread_;  // the running timer
    std::mutex mutex_;
    std::condition_variable wake_;
};
