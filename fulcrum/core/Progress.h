#pragma once
// Progress of long operations: each CProgress is one level of a stack of nested levels (the
// default progress thread). Every change is sent as an event to the listener chain; a
// listener's non-zero answer (a cancel request) travels back to the code that advanced.
//
// Events (the value of the record sent; Par0 is the innermost open level, Par1 the outermost):
//   0 first level opens   1 a level opens   2 a level advanced   3 message changed
//   4 became cancellable  5 became not cancellable   6 a level closes   7 outermost closed

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Timer.h"

#include <cstdint>

enum : int32_t {
    kProgressFirstOpen = 0,
    kProgressOpen = 1,
    kProgressAdvance = 2,
    kProgressMessage = 3,
    kProgressCancellable = 4,
    kProgressNotCancellable = 5,
    kProgressClose = 6,
    kProgressLastClose = 7,
};

class CProgress : public CBaseObject {
public:
    // Opens a level; 0 expected steps count as 1. The last argument is not used.
    CProgress(uint32_t expectedSteps, const char* message, unsigned char cancellable, unsigned char = 0);
    // Completes and closes the level.
    ~CProgress() override;
    // Copies every field and leaves the stack alone.
    CProgress(const CProgress& other);
    CProgress& operator=(const CProgress& other);

    // Advances by steps (capped at the remaining ones); the listeners' answer, 0 when the
    // level was complete or steps is 0.
    int32_t Advance(const char* message, uint32_t steps);
    int32_t AdvanceAll(const char* message) { return Advance(message, LeftoverSteps()); }
    int32_t SetMessage(const char* message);
    int32_t SetCancellable(unsigned char cancellable);

    static constexpr uint32_t kMessageSize = 64;

    uint32_t Level() const { return level_; }
    const char* Message() const { return message_; }
    uint32_t ExpectedSteps() const { return expected_; }
    uint32_t CompletedSteps() const { return completed_; }
    uint32_t LeftoverSteps() const { return expected_ - completed_; }
    float StepSize() const { return stepSize_; }
    float Position() const { return position_; }
    unsigned char CanCancel() const { return cancellable_; }
    intptr_t UserData0() const { return userData_[0]; }
    intptr_t UserData1() const { return userData_[1]; }
    intptr_t UserData2() const { return userData_[2]; }
    intptr_t UserData3() const { return userData_[3]; }
    void SetUserData0(intptr_t v) { userData_[0] = v; }
    void SetUserData1(intptr_t v) { userData_[1] = v; }
    void SetUserData2(intptr_t v) { userData_[2] = v; }
    void SetUserData3(intptr_t v) { userData_[3] = v; }
    uint32_t ElapsedSeconds() const { return timer_.DeltaSeconds(); }
    uint32_t ElapsedTicks() const { return timer_.DeltaTicks(); }
    uint32_t ElapsedMilliSeconds() const { return timer_.DeltaMilliSeconds(); }

    // The default progress thread: a stack with room for levels entries and the listener
    // chain. On failure neither exists and the answer is false.
    static unsigned char InitializeDefaultThread(uint32_t levels, const CDynParms& chainParms);
    static unsigned char TerminateDefaultThread();
    // Valid and at least one level open.
    static unsigned char ThreadActive();
    // Open levels minus 1; call only while a level is open.
    static uint32_t ActiveLevel();
    static const CProgress* Get(uint32_t index);
    // The outermost level's position, 0 with no level open.
    static float ThreadPosition();
    static int32_t RefreshMessage() { return TLCFSend(kProgressMessage); }

    static unsigned char SubscribeToTLCF(intptr_t identity, CCFProc listener);
    static unsigned char IsTLCFSubscriber(intptr_t identity);
    static unsigned char RemoveFromTLCF(intptr_t identity);
    static CCmFunction& ThreadListenersCF() { return *tlcf; }
    static int32_t TLCFSend(int32_t event);

    static CDynTable<CProgress*>* thar;
    static CCmFunction* tlcf;

protected:
    static unsigned char ThreadValid();
    static CCFEntry* TLCFIdToEntry(intptr_t identity);

private:
    static void FreeThread_();
    void StoreMessage(const char* message);
    // Recomputes the positions of the open levels, innermost first.
    void UpdatePositions();
    // This level's place in the stack, or -1 when it is not there.
    int64_t StackIndex() const;

    uint32_t level_ = 0;
    char message_[kMessageSize] = {};
    uint32_t expected_ = 1;
    uint32_t completed_ = 0;
    float stepSize_ = 1.0f;
    float position_ = 0.0f;
    intptr_t userData_[4] = {};
    CTimer timer_;
    unsigned char cancellable_ = 0;
};
