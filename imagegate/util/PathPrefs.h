#pragma once
// The folders and files the library remembers and finds: its data file, to begin with.

#include <cstdint>

class CFileSp;

// The library's own fallback place for its data file, under the program's folder.
constexpr const char* kLibraryDataFallback = "zolkos/data/imagegate.dat";
constexpr const char* kLibraryDataDefault = "data/imagegate.dat";

// The data file: the path the host set (beside the program unless absolute), else the
// fallback, else the default place. 0 with the spec naming the file found; else -43 with the
// spec naming the last candidate.
[[nodiscard]] int32_t FindLibraryDataFile(CFileSp& spec);
