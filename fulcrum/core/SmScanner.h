#pragma once
// Cursors over spooled blocks: each holds its block for as long as it exists (through a
// CHolder) and is valid only when that hold succeeded.

#include "fulcrum/core/Navigator.h"
#include "fulcrum/core/Scanner.h"
#include "fulcrum/core/SpoolMem.h"

#include <cstdint>

class CSmScanner : public CScanner {
public:
    CSmScanner(CSpoolMem* block, uint32_t bytesPerUnit, const CiRange* range = nullptr, bool changed = false,
               bool write = false, CHolder::ErrorProcT errorProc = nullptr);

    bool IsValid() const { return holder_.IsValid() && CScanner::IsValid(); }
    CSpoolMem* SpoolMem() const { return holder_.SpoolMem(); }
    CHolder& Holder() { return holder_; }

private:
    CHolder holder_;
};

class CSmNavigator : public CNavigator {
public:
    CSmNavigator(CSpoolMem* block, uint32_t bytesPerUnit, uint32_t unitsPerRow, const CiRect* rect = nullptr,
                 uint32_t bytesPerRow = 0, bool changed = false, bool write = false,
                 CHolder::ErrorProcT errorProc = nullptr);

    bool IsValid() const { return holder_.IsValid() && CNavigator::IsValid(); }
    CSpoolMem* SpoolMem() const { return holder_.SpoolMem(); }
    CHolder& Holder() { return holder_; }

private:
    CHolder holder_;
};
