#pragma once
// The 272-byte noise component of a procedural texture's description, as its copy, version
// conversion and byte-order operations see it: field groups of 32-bit integers, floats, raw
// words and doubles. The description copies and swaps a component group by group with these.
// Each group C carries 8 bytes that belong to the program at run time (the noise user data and
// function): they are never copied or swapped and are written as zeros.

#include <cstddef>
#include <cstdint>

struct STextureGroupA {   // one integer, five floats
    int32_t word;
    float values[5];
};
struct STextureGroupB {   // one integer, six floats
    int32_t word;
    float values[6];
};
struct STextureGroup4 {   // two integers, two floats
    int32_t ints[2];
    float floats[2];
};
struct STextureGroup5 {   // two integers, three raw words
    int32_t ints[2];
    uint32_t words[3];
};
struct STextureGroupC {   // nine doubles, 8 run-time bytes, two integers
    double values[9];
    uint8_t runtime[8];
    int32_t ints[2];
};
// The older version's groups A and B hold integers only.
struct STextureOldGroup6 {
    int32_t words[6];
};
struct STextureOldGroup7 {
    int32_t words[7];
};

struct STextureComponentRecord {
    int32_t first;
    int32_t second;
    STextureGroupA a;
    STextureGroupB b;
    STextureGroup4 c;
    STextureGroup5 d;
    STextureGroupC e;
    STextureGroupC f;
};
struct STextureOldComponentRecord {
    int32_t first;
    int32_t second;
    STextureOldGroup6 a;
    STextureOldGroup7 b;
    STextureGroup4 c;
    STextureGroup5 d;
    STextureGroupC e;
    STextureGroupC f;
};
static_assert(sizeof(STextureComponentRecord) == 272 && sizeof(STextureOldComponentRecord) == 272);
static_assert(offsetof(STextureComponentRecord, a) == 8 && offsetof(STextureComponentRecord, b) == 32 &&
              offsetof(STextureComponentRecord, c) == 60 && offsetof(STextureComponentRecord, d) == 76 &&
              offsetof(STextureComponentRecord, e) == 96 && offsetof(STextureComponentRecord, f) == 184);
static_assert(offsetof(STextureGroupC, ints) == 80);

// Copies: destination first. Group C copies leave the destination's run-time bytes alone.
void CopyWords5(uint32_t* dst, const uint32_t* src);
void CopyWords6(uint32_t* dst, const uint32_t* src);
void CopyWords7(uint32_t* dst, const uint32_t* src);
void CopyDoubles9(double* dst, const double* src);
void CopyComponent(STextureComponentRecord& dst, const STextureComponentRecord& src);
// The older version into the current one: groups A and B turn their integers after the first
// into floats by value; everything else is copied.
void ConvertGroup6(STextureGroupA& dst, const STextureOldGroup6& src);
void ConvertGroup7(STextureGroupB& dst, const STextureOldGroup7& src);
void ConvertOldComponent(STextureComponentRecord& dst, const STextureOldComponentRecord& src);

// Byte-order swaps in place; swapping twice restores every bit.
void SwapGroup6(STextureGroupA& group);
void SwapGroup7(STextureGroupB& group);
void SwapIntGroup6(STextureOldGroup6& group);
void SwapIntGroup7(STextureOldGroup7& group);
void SwapGroup4(STextureGroup4& group);
void SwapGroup5(STextureGroup5& group);
void SwapDoubles9(double* values);
void SwapGroupC(STextureGroupC& group);
// Every field of a component, by the swap its group names.
void SwapComponent(STextureComponentRecord& record);
void SwapOldComponent(STextureOldComponentRecord& record);
