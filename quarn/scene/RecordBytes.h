#pragma once
// Field access for entity records. Records are written in the machine's order behind a
// byte-order word of 1; a reader that finds another value there swaps every numeric field.
// Every access is checked against the bytes that remain.

#include <cstdint>
#include <cstring>

#include "fulcrum/core/ByteFlip.h"

// True when the record's first word is not 1, read in the machine's order.
inline bool RecordIsForeign(const uint8_t* record)
{
    int32_t word;
    std::memcpy(&word, record, sizeof word);
    return word != 1;
}

template <class T>
inline bool GetRecordField(const uint8_t* data, uint32_t size, uint32_t offset, bool foreign, T& out)
{
    if (offset > size || size - offset < sizeof(T))
        return false;
    std::memcpy(&out, data + offset, sizeof(T));
    if (foreign)
        out = ByteFlip_(out);
    return true;
}

template <class T>
inline bool PutRecordField(uint8_t* data, uint32_t size, uint32_t offset, T value)
{
    if (offset > size || size - offset < sizeof(T))
        return false;
    std::memcpy(data + offset, &value, sizeof(T));
    return true;
}
