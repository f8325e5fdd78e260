#pragma once
// SIxImRecord: one 40-byte record of an indexed image list ('ixim'), naming an image resource
// and how it is to be loaded.
//   0   4 bytes  identity of the image resource, signed, big-endian
//   4  32 bytes  name of the image resource, NUL-terminated when shorter than 32 bytes
//   36  4 bytes  flags, big-endian (kNamesImage, kByName, kShared, kLocal)

#include <cstdint>
#include <iosfwd>

struct SIxImRecord {
    static constexpr uint32_t kSize = 40;
    static constexpr uint32_t kNameSize = 32;

    enum EFlags : uint32_t {
        kNamesImage = 1, // else an empty place
        kByName = 2,     // look the image up by name, else by identity
        kShared = 4,     // shared with other users
        kLocal = 8,      // a private copy (when not shared)
    };

    int32_t identity = 0;
    // Always terminated here, even when the stored name fills its 32 bytes.
    char name[kNameSize + 1] = {};
    uint32_t flags = 0;

    bool NamesImage() const { return (flags & kNamesImage) != 0; }
    bool ByName() const { return (flags & kByName) != 0; }
    bool Shared() const { return (flags & kShared) != 0; }
    bool Local() const { return (flags & kLocal) != 0; }

    // False when fewer than kSize bytes remain.
    [[nodiscard]] static bool Read(const uint8_t* bytes, uint64_t available, SIxImRecord& record);
    // Writes kSize bytes; the name is cut to 32 bytes.
    void Write(uint8_t* bytes) const;
};

bool operator==(const SIxImRecord& a, const SIxImRecord& b);
std::ostream& operator<<(std::ostream& out, const SIxImRecord& record);
