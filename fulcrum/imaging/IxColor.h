#pragma once
// Indexed colour lists: numbered 32-bit colours in an 'ixco' block, possibly in several
// platform variants, given as CImVector pixels.
//
// Block layout (big-endian; the colours stay so in memory and are converted when read):
//   0   4 bytes  "ixco"
//   4   4 bytes  "0100"
//   8  15 bytes  not used here
//   23  1 byte   platforms: variant blocks beyond the first
//   24  4 x n    colours 0xAARRGGBB, bytes alpha, red, green, blue

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

class CResourceEnv;
class CSubscriber;
class CIxCoHolder;

class CIxColor : public CBaseObject {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kPlatformsOffset = 23;

    // Opens the 'ixco' list of that identity or name (the name when not null) in env, or in the
    // application's environment when env lacks it, and selects index (kNone: none).
    CIxColor(CResourceEnv& env, int32_t identity, uint32_t index);
    CIxColor(CResourceEnv& env, const char* name, uint32_t index);
    CIxColor(CResourceEnv& env, int32_t identity, const char* name, uint32_t index);
    // A list over a block that it takes over (deleted with the list).
    CIxColor(CSubscriber* block, uint32_t index);
    CIxColor(const CIxColor&) = delete;
    CIxColor& operator=(const CIxColor&) = delete;
    ~CIxColor() override;

    // Result 0 and the block valid.
    bool IsValid() const;
    int32_t Result() const { return result_; }
    CSubscriber* Subscriber() const { return block_; }
    uint32_t Index() const { return current_; }
    uint32_t Entries() const { return entries_(); }
    uint8_t Platforms() const { return platforms_; }

    // kNone selects none (colour 0); a failure keeps the current colour.
    [[nodiscard]] int32_t SetIndex(uint32_t n);
    CImVector Color() const { return color_; }
    // Colour n of this platform's variant; 0 when there is none.
    CImVector Color(uint32_t n) const;

    // The storage procedure of colour list blocks: checks the header after reading; the lists
    // are never written back.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);

protected:
    CIxColor() = default;

    [[nodiscard]] int32_t Open_(uint32_t index);
    [[nodiscard]] int32_t Validate() const;
    [[nodiscard]] int32_t GetColor(uint32_t n, CImVector* color) const;
    uint32_t entries_() const { return count_ / (uint32_t(platforms_) + 1); }
    uint32_t index_(uint32_t n) const { return platforms_ ? n + entries_() : n; }

    CSubscriber* block_ = nullptr;
    uint32_t current_ = kNone;
    CImVector color_ = 0u;
    int32_t result_ = 0;
    uint8_t platforms_ = 0;
    // The number of colours of all variants.
    uint32_t count_ = 0;
    // The block is the list's own, not a shared resource.
    bool ownsBlock_ = false;

    friend class CIxCoHolder;
};

// Holds a colour list's block for its lifetime.
class CIxCoHolder : public CHolder {
public:
    explicit CIxCoHolder(const CIxColor* list);
    CIxCoHolder(const CIxCoHolder&) = delete;
    CIxCoHolder& operator=(const CIxCoHolder&) = delete;

    int32_t Result() const { return result_; }

private:
    const CIxColor* list_;
    int32_t result_;
};
