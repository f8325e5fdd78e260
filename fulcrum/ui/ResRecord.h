#pragma once
// Reading one record of a resource environment as plain bytes, found by name when a name is
// given and by identity otherwise, and the pieces the element system's record readers share.

#include <cstdint>
#include <vector>

class CResRef;
class CResourceEnv;

// 0 with the record's bytes, or the environment's code for a record it cannot give. found,
// when given, receives the type, identity and name of the record read.
[[nodiscard]] int32_t ReadResRecord(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                                    std::vector<uint8_t>& bytes, CResRef* found = nullptr);

// Whether bytes are a record of exactly size bytes that begins with signature and the version
// "0100", as every checked record of the element system does.
bool IsElementRecord(const uint8_t* bytes, uint64_t size, uint64_t expectedSize, uint32_t signature);
// A big-endian IEEE single-precision float of a record.
float GetBigFloat(const uint8_t* in);
void PutBigFloat(uint8_t* out, float v);
// Swaps count 32-bit words from at between big-endian and the machine's order, in place.
void FlipRecordWords(uint8_t* at, uint32_t count);
