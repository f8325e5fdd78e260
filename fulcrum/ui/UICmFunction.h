#pragma once
// The command function that joins a set of windows. Each window is a member; a message sent on
// the function is offered to the members in turn until one answers, and a posted message waits
// in a queue until the application's idle step sends it.

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/ui/UIMessage.h"

#include <cstdint>

class CMemPool;

class CUICmFunction : public CCmFunction {
public:
    // A member's procedure: (identity, message, the member's own data) -> 0 to go on.
    using TUIProc = int32_t (*)(intptr_t identity, const CUIMessage* message, CCFEntryData* data);

    // One waiting message with its own copies of its texts; longer texts are cut at 127 bytes.
    class CUIMessagePosted {
    public:
        explicit CUIMessagePosted(const CUIMessage& message);
        CUIMessagePosted(const CUIMessagePosted& other);
        CUIMessagePosted& operator=(const CUIMessagePosted& other);

        // The message; its texts refer to this entry's buffers. The queue moves its entries
        // as raw bytes, so the references are set again on every access.
        const CUIMessage& Message() const
        {
            Point_();
            return message_;
        }

    private:
        static constexpr int kTextSize = 128;
        void Point_() const;

        mutable CUIMessage message_;
        char name_[kTextSize];
        char class_[kTextSize];
        char group_[kTextSize];
    };

    explicit CUICmFunction(const CDynParms& growth = CDynParms(0, 16), CMemPool* pool = nullptr);
    CUICmFunction(const CUICmFunction& other);
    CUICmFunction& operator=(const CUICmFunction& other);
    ~CUICmFunction() override;

    // Appends a member; false when the table cannot grow. An existing member of the same
    // identity stays.
    bool AddMember(intptr_t identity, TUIProc proc);
    // Removes the first member of that identity; false when there is none.
    bool RemoveMember(intptr_t identity);
    CCFEntry* UICFIdToEntry(intptr_t identity) const;

    // Offers the message to the members in table order; the first non-zero answer, or 0.
    virtual int32_t SendUIMessage(const CUIMessage* message);
    // Queues a copy of the message: 0, or 9 when the queue cannot grow. Also kept in err_.
    int32_t PostMessageA(const CUIMessage& message);
    // Sends the queued messages, oldest first, including those that handlers post meanwhile;
    // an answer other than 0 and 26 stops and leaves the rest queued. Sleeps 1 ms when the
    // queue is empty.
    int32_t SendQueueMsgs();
    uint32_t QueuedMessages() const { return queue_.Used(); }

    uint32_t Modality() const { return modality_; }
    void IncreaseModality() { ++modality_; }
    void DecreaseModality() { --modality_; }

    // Raised each time a window of the function is shown for a new edit; a window that recorded
    // an older value knows a newer show happened since.
    uint32_t Counter() const { return counter_; }
    uint32_t IncrementCounter() { return ++counter_; }

private:
    uint32_t modality_ = 0;
    uint32_t counter_ = 0;
    CDynTable<CUIMessagePosted> queue_;
    // The queued messages already handed out by the send in progress.
    uint32_t sendPosition_ = 0;
};
