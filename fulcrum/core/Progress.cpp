/*
 * Keeps a stack of open progress levels and reports each change to a listener chain. A level
 * pushes itself when constructed and removes itself when destroyed; in between, Advance raises its
 * step count, recomputes the positions of the stack and returns the listeners' answer. The stack
 * (thar) and the chain (tlcf) are static and shared by all levels, and InitializeDefaultThread
 * must create them before levels can nest or send events. Without them a level still counts its
 * own steps.
 */
#include "fulcrum/core/Progress.h"

#include <algorithm>
#include <cstring>

// Both are null until InitializeDefaultThread and again after FreeThread_, which deletes them. The
// stack holds plain pointers and does not own the levels.
CDynTable<CProgress*>* CProgress::thar = nullptr;
CCmFunction* CProgress::tlcf = nullptr;

CProgress::CProgress(uint32_t expectedSteps, const char* message, unsigned char cancellable, unsigned char)
{
    // At least one step keeps the division below defined.
    expected_ = expectedSteps ? expectedSteps : 1;
    stepSize_ = 1.0f / float(expected_);
    timer_.RememberSeconds();
    timer_.RememberTicks();
    timer_.RememberMilliSeconds();

    CProgress* self = this;
    // The level must be on the stack before the first event, because TLCFSend sends nothing while
    // the stack is empty and names the top entry as the innermost level.
    if (ThreadValid()) {
        level_ = thar->Used();
        // A level that finds no room still counts its own steps.
        thar->Grow(&self, 1);
    }
    if (level_ == 0)
        TLCFSend(kProgressFirstOpen);
    TLCFSend(kProgressOpen);
    if (message) {
        StoreMessage(message);
        TLCFSend(kProgressMessage);
    }
    cancellable_ = cancellable;
    TLCFSend(cancellable ? kProgressCancellable : kProgressNotCancellable);
}

CProgress::~CProgress()
{
    // Completes the level so that listeners see it at 1.0 before it closes; a level already
    // complete has 0 steps left and sends no advance event.
    Advance(nullptr, LeftoverSteps());
    TLCFSend(kProgressClose);
    if (level_ == 0)
        TLCFSend(kProgressLastClose);
    // Normally the entry at the level's own index; a level closed out of order moved the
    // later ones down, so the entry is looked up by what it points to.
    const int64_t index = StackIndex();
    // Removal comes last, since the closing events hand listeners pointers to levels still on the
    // stack.
    if (index >= 0)
        thar->Remove(uint32_t(index), 1);
}

CProgress::CProgress(const CProgress& other) : CBaseObject()
{
    *this = other;
}

CProgress& CProgress::operator=(const CProgress& other)
{
    // level_ is copied too, but a copy is not on the stack: StackIndex compares addresses and does
    // not find it there.
    level_ = other.level_;
    std::memcpy(message_, other.message_, sizeof(message_));
    expected_ = other.expected_;
    completed_ = other.completed_;
    stepSize_ = other.stepSize_;
    position_ = other.position_;
    std::copy(std::begin(other.userData_), std::end(other.userData_), userData_);
    timer_ = other.timer_;
    cancellable_ = other.cancellable_;
    return *this;
}

void CProgress::StoreMessage(const char* message)
{
    // Copies at most 63 characters; strncpy adds no terminator to a longer text, so the last byte
    // is set by hand. The message must not be null.
    std::strncpy(message_, message, kMessageSize - 1);
    message_[kMessageSize - 1] = '\0';
}

int64_t CProgress::StackIndex() const
{
    if (!ThreadValid())
        return -1;
    const uint32_t used = thar->Used();
    // Tries the expected place first. If levels A, B, C are open and B closes first, C moves from
    // index 2 to 1 while its level_ stays 2, and the search below finds it.
    if (level_ < used && *(*thar)[level_] == this)
        return level_;
    for (uint32_t i = used; i-- > 0;) {
        if (*(*thar)[i] == this)
            return i;
    }
    return -1;
}

int32_t CProgress::Advance(const char* message, uint32_t steps)
{
    // A complete level returns before the message is looked at, so a text passed with such a call
    // is neither stored nor sent.
    if (completed_ == expected_ || steps == 0)
        return 0;
    if (message) {
        StoreMessage(message);
        TLCFSend(kProgressMessage);
    }
    // The sum is taken in 64 bits so it cannot wrap before the cap: 8 of 10 steps plus 5 gives 10.
    // LeftoverSteps relies on completed_ never exceeding expected_.
    completed_ = uint32_t(std::min<uint64_t>(expected_, uint64_t(completed_) + steps));
    UpdatePositions();
    // Only the answer to the advance event is returned; the one to the message event above is
    // dropped.
    return TLCFSend(kProgressAdvance);
}

void CProgress::UpdatePositions()
{
    // A level's position is its finished steps plus the inner level's fraction of one step. A
    // complete level is exactly 1, free of rounding and of any inner share.
    auto position = [](const CProgress& p, float inner) {
        return p.completed_ == p.expected_ ? 1.0f : p.stepSize_ * float(p.completed_) + p.stepSize_ * inner;
    };
    // A level outside the stack updates only itself and leaves the open levels as they are.
    if (StackIndex() < 0) {
        position_ = position(*this, 0.0f);
        return;
    }
    CIterator walk;
    if (!thar->BeginScan(walk))
        return;
    float inner = 0.0f;
    // Runs from the innermost level outwards, as each level needs the position just found for the
    // one inside it. With the inner at 1 of 2 steps and the outer at 1 of 4, the inner is 0.5 and
    // the outer 0.25 + 0.25 * 0.5 = 0.375.
    for (uint32_t i = thar->Used(); i-- > 0;) {
        CProgress& level = **(*thar)[i];
        level.position_ = position(level, inner);
        inner = level.position_;
    }
    thar->EndScan(walk);
}

int32_t CProgress::SetMessage(const char* message)
{
    if (!message)
        return 0;
    StoreMessage(message);
    return TLCFSend(kProgressMessage);
}

int32_t CProgress::SetCancellable(unsigned char cancellable)
{
    cancellable_ = cancellable;
    return TLCFSend(cancellable ? kProgressCancellable : kProgressNotCancellable);
}

unsigned char CProgress::InitializeDefaultThread(uint32_t levels, const CDynParms& chainParms)
{
    // An earlier stack and chain are discarded first, so listeners must subscribe again after a
    // new initialization.
    FreeThread_();
    thar = new CDynTable<CProgress*>(CDynParms(levels, 1));
    tlcf = new CCmFunction(chainParms);
    if (ThreadValid())
        return true;
    // Drops both even if just one failed, so the rest of the class finds either a working pair or
    // none.
    FreeThread_();
    return false;
}

unsigned char CProgress::TerminateDefaultThread()
{
    if (!ThreadValid())
        return false;
    FreeThread_();
    return true;
}

void CProgress::FreeThread_()
{
    delete thar;
    delete tlcf;
    // Clearing the pointers makes ThreadValid false, so levels destroyed later send nothing and do
    // not touch the deleted table.
    thar = nullptr;
    tlcf = nullptr;
}

unsigned char CProgress::ThreadValid()
{
    return thar && tlcf && thar->IsValid() && tlcf->IsValid();
}

unsigned char CProgress::ThreadActive()
{
    return ThreadValid() && thar->Used() > 0;
}

uint32_t CProgress::ActiveLevel()
{
    return thar->Used() - 1;
}

const CProgress* CProgress::Get(uint32_t index)
{
    // Makes no check of its own: the stack must exist and index must be below the number of open
    // levels.
    return *(*thar)[index];
}

float CProgress::ThreadPosition()
{
    return ThreadActive() ? (*(*thar)[0])->position_ : 0.0f;
}

unsigned char CProgress::SubscribeToTLCF(intptr_t identity, CCFProc listener)
{
    if (!tlcf)
        return false;
    const CCFEntry member(identity, listener, 0, 0);
    return tlcf->AddMember(&member);
}

CCFEntry* CProgress::TLCFIdToEntry(intptr_t identity)
{
    return tlcf ? tlcf->IdToEntry(identity) : nullptr;
}

unsigned char CProgress::IsTLCFSubscriber(intptr_t identity)
{
    return TLCFIdToEntry(identity) != nullptr;
}

unsigned char CProgress::RemoveFromTLCF(intptr_t identity)
{
    CCFEntry* member = TLCFIdToEntry(identity);
    return member && tlcf->RemoveMember(member);
}

int32_t CProgress::TLCFSend(int32_t event)
{
    if (!ThreadActive())
        return 0;
    // The innermost level is the top of the stack, not necessarily the level that changed: when an
    // outer level advances while an inner one is open, Par0 still points to the inner one.
    const CCFEntryParms parms(0, event, reinterpret_cast<intptr_t>(*(*thar)[thar->Used() - 1]),
                              reinterpret_cast<intptr_t>(*(*thar)[0]));
    return tlcf->Execute(&parms);
}
