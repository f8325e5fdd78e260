#pragma once
// One deferred call of the application system queue: a procedure and a copy of the
// parameters it was posted with.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/CmFunction.h"

#include <cstdint>

using CSysQueueProc = int32_t (*)(CCFEntryParms&);

class CSysQueueEntry : public CBaseObject {
public:
    CSysQueueEntry() = default;
    CSysQueueEntry(CSysQueueProc proc, const CCFEntryParms& data) : proc_(proc), data_(data) {}
    CSysQueueEntry(const CSysQueueEntry& other) : CBaseObject(), proc_(other.proc_), data_(other.data_) {}
    CSysQueueEntry& operator=(const CSysQueueEntry& other)
    {
        proc_ = other.proc_;
        data_ = other.data_;
        return *this;
    }

    CSysQueueProc Procedure() const { return proc_; }
    CCFEntryParms& Data() { return data_; }
    const CCFEntryParms& Data() const { return data_; }
    void SetProcedure(CSysQueueProc proc) { proc_ = proc; }
    void SetData(const CCFEntryParms& data) { data_ = data; }

private:
    CSysQueueProc proc_ = nullptr;
    CCFEntryParms data_;
};
