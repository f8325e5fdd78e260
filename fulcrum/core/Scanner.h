#pragma once
// A cursor that walks a memory block as a one-dimensional run of units. Every movement and
// address comes in three forms: the plain name wraps around the run, the name ending in _
// clamps to it and the name ending in _f does no check.

#include "fulcrum/core/BaseRecord.h"

#include <cstddef>
#include <cstdint>

class CMemBlock;
class CiRange;

class CScanner : public CBaseObject {
public:
    // The range selects units from its low bound up to, not including, its high bound;
    // without one the scanner covers the whole block. A null block leaves it invalid.
    CScanner(CMemBlock* block, uint32_t bytesPerUnit, const CiRange* range = nullptr);
    CScanner(const CScanner& other);
    CScanner& operator=(const CScanner& other);
    ~CScanner() override;

    CMemBlock* MemBlock() const { return block_; }
    uint32_t BytesPerUnit() const { return bytesPerUnit_; }
    int32_t TotalUnits() const { return total_; }
    int32_t Total() const { return total_; }
    uint32_t TotalBytes() const { return uint32_t(total_) * bytesPerUnit_; }
    int32_t Pos() const { return pos_; }
    int32_t Limit() const { return total_ - 1; }
    char* B_() const { return base_; }
    bool IsValid() const;

    void Home() { pos_ = 0; }
    void End() { pos_ = total_ > 0 ? total_ - 1 : 0; }
    void GoAbs(int32_t i) { pos_ = Map_(i); }
    void GoAbs_f(int32_t i) { pos_ = i; }
    void GoRel(int32_t d) { pos_ = Offset(d); }
    void GoRel_(int32_t d) { pos_ = Offset_(d); }
    void GoRel_f(int32_t d) { pos_ += d; }

    // One place on: true when it moved inside the run. At the edge the plain forms wrap to
    // the other end and the forms ending in _ stay.
    bool Left();
    bool Right();
    bool Left_();
    bool Right_();

    int32_t Map(int32_t i) const;
    int32_t Map_(int32_t i) const;
    int32_t Offset(int32_t d) const;
    int32_t Offset_(int32_t d) const;
    int32_t Offset_f(int32_t d) const { return pos_ + d; }

    char* At() const { return AtAbs(base_, pos_); }
    char* AtRel(int32_t d) const { return AtAbs(base_, Offset(d)); }
    char* AtRel_(int32_t d) const { return AtAbs(base_, Offset_(d)); }
    char* AtRel_f(int32_t d) const { return AtAbs(base_, pos_ + d); }
    char* AtAbs(int32_t i) const { return AtAbs(base_, i); }

    // The same addressing applied to a parallel buffer.
    char* At(char* base) const { return AtAbs(base, pos_); }
    char* AtRel(char* base, int32_t d) const { return AtAbs(base, Offset(d)); }
    char* AtRel_(char* base, int32_t d) const { return AtAbs(base, Offset_(d)); }
    char* AtRel_f(char* base, int32_t d) const { return AtAbs(base, pos_ + d); }
    char* AtAbs(char* base, int32_t i) const { return base + ptrdiff_t(i) * ptrdiff_t(bytesPerUnit_); }

private:
    CMemBlock* block_ = nullptr;
    char* base_ = nullptr;
    uint32_t bytesPerUnit_ = 0;
    int32_t total_ = 0;
    int32_t pos_ = 0;
    bool valid_ = false;
};
