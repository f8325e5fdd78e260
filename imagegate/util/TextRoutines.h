#pragma once
// The library's bounded text routines, record sort and four-character codes. Texts are
// NUL-terminated byte texts (UTF-8 or single-byte: every byte is stepped over as one
// character); every output is terminated and sizes count the terminator. Name and path
// comparisons fold ASCII letters only.

#include <cstdint>

// Characters before the terminator; 0 for null and for a text of 32767 characters or more.
int32_t TextLength(const char* text);
// At most size - 1 characters (overlap-safe); a null source gives an empty destination.
void CopyText(const char* source, char* destination, int32_t size);
// Appends as much of the source as the buffer holds: 1 when it had to be cut, else 0.
int32_t AppendText(const char* source, char* destination, int32_t size);
int32_t AppendChar(char c, char* destination, int32_t size);
int32_t AppendPStringToText(const uint8_t* pstring, char* destination, int32_t size);
// A length-prefixed string of at most min(size, 256) - 1 characters; the length.
int32_t TextToPString(const char* text, uint8_t* destination, int32_t size);
void PStringToText(const uint8_t* pstring, char* destination, int32_t size);

char LowerChar(char c);
void UpperText(char* text);
void LowerText(char* text);
uint32_t LowerFourCharCode(uint32_t code);
// Codes keep their first letter in the high byte.
void FourCharCodeToText(uint32_t code, char* text); // 5 bytes
uint32_t TextToFourCharCode(const char* text);
constexpr uint32_t FourCharCode(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// -1, 0 or 1 over at most 512 characters (letters as upper case, other bytes signed); the text
// that ends first is the smaller; a null text gives 1; texts equal over 512 characters give -1.
int16_t CompareNoCase(const char* a, const char* b);
// The same over n characters; a null text, or one ending before n characters, gives 1.
int16_t CompareNoCaseN(const char* a, const char* b, int32_t n);
// Equal ignoring case over at most 1024 characters, or but for one final separator.
bool SamePathNoCase(const char* a, const char* b);
bool HasPrefixNoCase(const char* prefix, const char* text, int32_t n);
// Compares backwards over at most four characters of the text: true when its character stop
// is reached with every compared character matching (".lnk" with '.' is the shortcut test).
bool HasSuffixNoCase(const char* text, const char* suffix, char stop);
// Inserts at position: 1 (nothing done) when both lengths together reach size, else 0.
int32_t InsertText(char* text, int32_t size, const char* insert, int32_t position);
// Removes one final path separator ('/' or '\').
void TrimTrailingBackslash(char* text);

// Offset of the first c within the first count bytes, else -1.
int32_t FindCharForward(const char* text, char c, int32_t count);
// Offset of the last c within the first length bytes, else -1.
int32_t FindCharBackward(const char* text, char c, int32_t length);
const char* FindLastChar(const char* text, char c);
// The last c, or the terminator when there is none.
const char* ExtensionStart(const char* text, char c);
void CutAtLastChar(char* text, char c);
// Advances over one character: 0, or -2 on the terminator.
int32_t StepChar(const char*& cursor);
// Advances over a run of c, at most 512 steps.
void SkipChar(const char*& cursor, char c);
// Copies at most 1024 characters (the terminator is not copied), control bytes as blanks.
void SanitizeText(const char* text, char* output);
// Counts the last decimal number of a name up by one (Image9.bmp -> Image10... see the
// source for the carry rule), or inserts "001" before the last point (or at the end).
void IncrementNameNumber(char* name, int32_t size);

// Sorts count records of recordSize bytes in place, ascending by compare (negative: a first).
// Not stable; counts below 2 do nothing.
using RecordCompareProc = int16_t (*)(const void* a, const void* b);
void HeapSortRecords(void* base, int32_t count, int32_t recordSize, RecordCompareProc compare);
