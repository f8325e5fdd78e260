#pragma once
// The records of the drawing element kinds ('coel', 'imel', 'txel'): fixed-length, big-endian,
// their type and the version "0100" in the first eight bytes, found under the identity or name
// of the element's own record. Also the field readers and writers they share, and the choice of
// the reference a record gives for a list, image or style it names.

#include "fulcrum/core/ResultCodes.h"

#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>
#include <vector>

class CResourceEnv;
class CShadowData;

namespace elkind {

// 0 with the record's bytes; 0 with no bytes when the environment has no such record (the
// element keeps its defaults); 2 for a record of another length, type or version; otherwise
// the environment's code.
[[nodiscard]] int32_t ReadRecord(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                                 uint32_t size, std::vector<uint8_t>& bytes);

uint32_t Get32(const uint8_t* p);
int32_t GetS32(const uint8_t* p);
float GetFloat(const uint8_t* p);
void Put32(uint8_t* p, uint32_t v);
void PutFloat(uint8_t* p, float v);
// A fixed text field of width bytes as a string that ends at its first zero, or at the end of
// the field when it has none.
std::string GetText(const uint8_t* p, uint32_t width);
// Writes text into the field, cut to width - 1 bytes and zero-filled.
void PutText(uint8_t* p, uint32_t width, const char* text);

// The identity and name under which a record is filed, whichever of the two found it.
struct SOwnRef {
    int32_t identity = 0;
    std::string name;
};
SOwnRef OwnRef(CResourceEnv& env, const char* type, int32_t identity, const char* name);

// What a record names by identity or by name, or, with self, by the record's own identity or name.
struct SNamedRef {
    int32_t identity = 0;
    std::string name;
    bool byName = false;
    const char* Name() const { return byName ? name.c_str() : nullptr; }
};
SNamedRef Choose(bool byName, bool self, int32_t identity, const std::string& name, const SOwnRef& own);

// The shadow, glow and opacity block that every kind's record holds: 48 bytes, big-endian.
struct SPieces {
    static constexpr uint32_t kSize = 48;

    int32_t shadowOffset[2] = {}; // +0, +4: pixels
    uint32_t shadowBlur = 0;      // +8: pixels
    float shadowOpacity = 0;      // +12
    uint32_t shadowLayer = 0;     // +16
    int32_t glowOffset[2] = {};   // +20, +24
    uint32_t glowBlur = 0;        // +28
    float glowOpacity = 0;        // +32
    uint32_t glowColor = 0;       // +36: 0xAARRGGBB
    uint32_t glowLayer = 0;       // +40
    float opacity = 0;            // +44

    void Read(const uint8_t* p);
    void Write(uint8_t* p) const;
    // data with the shadow's or the glow's offset, blur radius and opacity.
    CShadowData Shadow(const CShadowData& data) const;
    CShadowData Glow(const CShadowData& data) const;
};

std::ostream& operator<<(std::ostream& out, const SPieces& pieces);

// A new list of class T opened on the resource of that identity or name; the list's error
// after deleting it, 9 when it cannot be allocated.
template <class T, class KeyT> int32_t NewList(CResourceEnv& env, KeyT key, uint32_t index, T*& list)
{
    try {
        list = new T(env, key, index);
    } catch (const std::bad_alloc&) {
        list = nullptr;
        return kErrOutOfMemory;
    }
    if (const int32_t error = list->Result()) {
        delete list;
        list = nullptr;
        return error;
    }
    return kNoErr;
}

} // namespace elkind
