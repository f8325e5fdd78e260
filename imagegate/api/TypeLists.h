#pragma once
// File-type lists: the filter block the open and save dialogs hand to the file dialog, and the
// lookup table from a chosen filter back to its format.
//
// A list is a run of pairs of NUL-terminated texts ended by an empty text:
//   "Description (*.BMP)" NUL "*.bmp" NUL ... NUL
// Pairs are numbered from 1 in list order (the dialog's filter index). Every lookup uses only
// the last three characters of a pattern, with a dot assumed before them. A reader list may
// begin with an all-types pair whose pattern joins every format ("*.bmp;*.jpg").
//
// Every operation stays inside the size it is given; a list without its final NUL inside that
// size ends at the last whole pair.

#include <cstdint>

constexpr int32_t kTypeListMaxPairs = 128;
constexpr int32_t kOpenTypeListSize = 2048;
constexpr int32_t kSaveTypeListSize = 1024;
constexpr int32_t kPopupTypeListSize = 1024;

// Adds "description (*.EXT)" and "*.ext" at position, advances position past the pair and
// keeps the list terminated. 1 (nothing added) when the pair and the terminator do not fit;
// 0, also without adding, when a pair with the same extension is already there.
int32_t TypeListAddEntry(const char* description, const char* extension, char* list, int32_t& position, int32_t size);
// The same for a format known by four-character code only: "description (CODE)" and "code".
int32_t TypeListAddTypeCodeEntry(const char* description, uint32_t type, char* list, int32_t& position, int32_t size);

// Every enabled reader of the registry (and the video pair when asked), sorted, headed by the
// all-types pair when it fits; 0.
int32_t BuildReaderTypeList(char* list, int32_t size, uint8_t withVideo);
// Every enabled writer of the registry, sorted, without an all-types pair.
void BuildWriterTypeList(char* list, int32_t size);

// Orders the first 128 pairs by description without regard to case (later pairs are dropped);
// 0, or the allocation error with the list left as it was.
int32_t TypeListSort(char* list, int32_t length);
// Appends "*.ext" for every pair, ";"-separated, while position + 6 stays below bufferSize,
// then a NUL (position advanced past it).
void TypeListAppendAllPattern(int32_t& position, char* buffer, const char* list, int32_t listLength,
                              int32_t bufferSize);

// The pair (counted from 0) whose pattern ends in the extension's three characters (".BMP"
// and ".bmp" alike), or -1. The caller's text is not changed.
int32_t TypeListFindExtension(const char* extension, const char* list, int32_t size);
// ".ext" of pair number pair (from 1) in lower case into out[5]; false when there is none.
bool TypeListExtension(int32_t pair, const char* list, int32_t size, char* out);
// The address of the pair's description inside the list; false and null when there is none.
bool TypeListDescription(int32_t pair, const char* list, int32_t size, const char*& out);
// The writer type of the pair's extension (0 first); false when none answers.
bool TypeListTypeCode(int32_t pair, const char* list, int32_t size, uint32_t& type);
// The pair (from 0) whose pattern ends in the four code characters, any case, or -1.
int32_t TypeListFindTypeCode(const char* list, uint32_t type, int32_t size);
// Number of pairs in the list.
int32_t TypeListCount(const char* list, int32_t size);
