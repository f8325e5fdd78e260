#pragma once
// Reading one record of a resource environment as plain bytes, found by name when a name is
// given and by identity otherwise.

#include <cstdint>
#include <vector>

class CResourceEnv;

// 0 with the record's bytes, or the environment's code for a record it cannot give.
[[nodiscard]] int32_t ReadResRecord(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                                    std::vector<uint8_t>& bytes);
