#include "fulcrum/core/FcThread.h"

#include "platform/Thread.h"

#include <stdexcept>

CFcThread::CFcThread(Procedure procedure)
{
    if (!procedure)
        throw std::invalid_argument("CFcThread::CFcThread : fct == NULL");
    body_ = new CFcThread(procedure, SBodyTag{});
}

CFcThread::CFcThread(Procedure procedure, SBodyTag) : procedure_(procedure)
{
}

CFcThread::~CFcThread()
{
    CFcThread* body = body_;
    body_ = nullptr;
    if (!body)
        return;
    uint8_t before = body->flags_.fetch_or(kDetached, std::memory_order_acq_rel);
    if (!(before & kRunning))
        delete body;
}

void CFcThread::run(void* argument, Priority priority)
{
    if (!body_ || (body_->flags_.load(std::memory_order_acquire) & kRunning))
        return;
    body_->argument_ = argument;
    body_->flags_.fetch_or(kRunning, std::memory_order_acq_rel);

    platform::ThreadPriority osPriority = platform::ThreadPriority::BelowNormal;
    if (priority == kIdle)
        osPriority = platform::ThreadPriority::Idle;
    else if (priority == kNormal)
        osPriority = platform::ThreadPriority::Normal;
    else if (priority == kAboveNormal)
        osPriority = platform::ThreadPriority::AboveNormal;

    if (!platform::StartDetachedThread(StartRoutine, body_, osPriority))
        body_->flags_.fetch_and(uint8_t(~kRunning), std::memory_order_acq_rel);
}

bool CFcThread::isRunning() const
{
    return body_ && (body_->flags_.load(std::memory_order_acquire) & kRunning);
}

void CFcThread::sleep(uint32_t milliseconds)
{
    platform::SleepMilliseconds(milliseconds);
}

void CFcThread::doEvents()
{
    platform::SleepMilliseconds(1);
}

void CFcThread::StartRoutine(void* body)
{
    ThreadEntryPoint(body);
}

uint32_t CFcThread::ThreadEntryPoint(void* pVoid)
{
    if (!pVoid)
        throw std::invalid_argument("CFcThread::ThreadEntryPoint : pVoid == NULL");
    auto* body = static_cast<CFcThread*>(pVoid);
    body->procedure_(body->argument_);
    uint8_t before = body->flags_.fetch_and(uint8_t(~kRunning), std::memory_order_acq_rel);
    if (before & kDetached)
        delete body;
    return 0;
}
