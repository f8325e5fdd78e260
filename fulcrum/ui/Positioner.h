#pragma once
// A layout rule: places a rectangle inside a container by a fraction of the container's size
// plus a fixed offset in pixels, for the position and the size on each axis, aligned on a
// fraction of the rectangle's own size. Components the rule does not fix follow the rectangle
// proposed to it. All arithmetic is single precision.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>
#include <iosfwd>

class CResourceEnv;

// The stored form of a positioner: 68 bytes, big-endian, floats IEEE single precision.
struct SPositionerRecord {
    static constexpr uint32_t kSize = 68;
    static constexpr uint32_t kFixXSize = 0x1;
    static constexpr uint32_t kFixYSize = 0x2;
    static constexpr uint32_t kFixXPos = 0x4;
    static constexpr uint32_t kFixYPos = 0x8;

    uint32_t signature = 0; // 0: "posi"
    uint32_t version = 0;   // 4: "0100"; bytes 8 to 23 are not read
    float dPos[2] = {};     // 24: position as fractions of the container's size, x then y
    float sPos[2] = {};     // 32: position offset, pixels
    float dSize[2] = {};    // 40: size as fractions of the container's size
    float sSize[2] = {};    // 48: size offset, pixels
    float align[2] = {};    // 56: fraction of the own size placed at the position
    uint32_t flags = 0;     // 64: the kFix bits; other bits not read

    // 2 for a wrong length, signature or version; reads the record's fields otherwise.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SPositionerRecord& record);
    // Writes the 68 bytes, the unread ones zero.
    static void Write(const SPositionerRecord& record, uint8_t (&bytes)[kSize]);
    // The record's storage procedure: after reading (5) and before and after writing (6, 7),
    // checks the record in place and swaps its eleven words from offset 24 between big-endian
    // and the machine's order. false, with error set to 2, for a malformed record.
    static bool Storage(int32_t message, uint8_t* bytes, uint32_t size, int32_t& error);
};

std::ostream& operator<<(std::ostream& out, const SPositionerRecord& record);

class CPositioner : public CBaseObject {
public:
    CPositioner() = default;
    CPositioner(const C2Vector& dPos, const C2iVector& sPos, const C2Vector& dSize, const C2iVector& sSize,
                const C2Vector& align, bool fixXSize, bool fixYSize, bool fixXPos, bool fixYPos);
    CPositioner(const C2Vector& dPos, const C2Vector& sPos, const C2Vector& dSize, const C2Vector& sSize,
                const C2Vector& align, bool fixXSize, bool fixYSize, bool fixXPos, bool fixYPos);
    CPositioner(const CPositioner&) = default;
    CPositioner& operator=(const CPositioner&) = default;

    const C2Vector& DPos() const { return dPos_; }
    const C2Vector& SPos() const { return sPos_; }
    const C2Vector& DSize() const { return dSize_; }
    const C2Vector& SSize() const { return sSize_; }
    const C2Vector& Align() const { return align_; }
    C2iVector SiPos() const { return C2iVector_(sPos_); }
    C2iVector SiSize() const { return C2iVector_(sSize_); }
    bool FixXSize() const { return fixXSize_; }
    bool FixYSize() const { return fixYSize_; }
    bool FixXPos() const { return fixXPos_; }
    bool FixYPos() const { return fixYPos_; }
    void SetDPos(const C2Vector& v) { dPos_ = v; }
    void SetSPos(const C2Vector& v) { sPos_ = v; }
    void SetSPos(const C2iVector& v) { sPos_ = C2Vector_(v); }
    void SetDSize(const C2Vector& v) { dSize_ = v; }
    void SetSSize(const C2Vector& v) { sSize_ = v; }
    void SetSSize(const C2iVector& v) { sSize_ = C2Vector_(v); }
    void SetAlign(const C2Vector& v) { align_ = v; }
    void SetFixXSize(bool on) { fixXSize_ = on; }
    void SetFixYSize(bool on) { fixYSize_ = on; }
    void SetFixXPos(bool on) { fixXPos_ = on; }
    void SetFixYPos(bool on) { fixYPos_ = on; }

    // The rule applied to the container.
    CRect Position(const CRect& container) const;
    CiRect Position(const CiRect& container) const;
    // Takes the free components from proposed (keeping them in the positioner), then applies
    // the rule.
    CRect Position(const CRect& container, const CRect& proposed);
    CiRect Position(const CiRect& container, const CiRect& proposed);

    // Takes the values of a stored record.
    void SetupFromRecord(const SPositionerRecord& record);
    // Takes the values of the 'posi' record found by name when one is given, else by
    // identity: 0, the environment's code, or 2 for a malformed record.
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A new positioner set up from a record, owned by the caller; none on failure.
    [[nodiscard]] static int32_t CreateFromRes(CPositioner*& positioner, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CPositioner*& positioner, CResourceEnv& env, const char* name);

protected:
    static CRect CRect_(const CiRect& r);
    static C2Vector C2Vector_(const C2iVector& v);
    // Nearest integer, halves upward; values beyond the integer range saturate, NaN gives 0.
    static CiRect CiRect_(const CRect& r);
    static C2iVector C2iVector_(const C2Vector& v);

private:
    C2Vector dPos_;
    C2Vector sPos_;
    C2Vector dSize_;
    C2Vector sSize_;
    C2Vector align_;
    bool fixXSize_ = false;
    bool fixYSize_ = false;
    bool fixXPos_ = false;
    bool fixYPos_ = false;
};
