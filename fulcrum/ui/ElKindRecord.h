#pragma once
// The records of the drawing element kinds ('coel', 'imel', 'txel'): fixed-length, big-endian,
// their type and the version "0100" in the first eight bytes, found under the identity or name
// of the element's own record. Also the field readers and writers they share, and the choice of
// the reference a record gives for a list, image or style it names.

#include <cstdint>
#include <string>
#include <vector>

class CResourceEnv;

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

} // namespace elkind
