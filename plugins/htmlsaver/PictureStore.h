#pragma once
// The picture store "encdhtml.dat": pictures filed under page titles. Big-endian: an unsigned
// 16-bit entry count, then the entries one after another, each a 32-bit data length L, a 60-byte
// name (the title cut to 58 characters, NUL-terminated, zero-filled) and the picture's L bytes.
// New entries are appended; a lookup takes the first entry whose name matches.

#include <cstdint>

constexpr const char* kPictureStoreName = "encdhtml.dat";
constexpr const char* kHiddenPictureName = "QuarnEggo.jpg";
constexpr int kPictureStoreNameBytes = 60;
constexpr int kPictureStoreTitleLength = 58;
constexpr uint32_t kPictureStoreMaxEntries = 65535;

// Appends the file at sourcePath to the store at storePath (made when missing) under the title.
// The entry is written before the count, so a failed write leaves the count of the complete
// entries. False when the source cannot be read, the store cannot be written or is full.
bool PackPicture(const char* storePath, const char* sourcePath, const char* title);

// Copies the first entry filed under the title to targetPath, replacing a file of that name.
// False when the store is missing or damaged, holds no such entry, or the target is not written.
bool ExtractPicture(const char* storePath, const char* title, const char* targetPath);
