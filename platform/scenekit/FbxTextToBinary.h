#pragma once
// Converts ASCII FBX text into the binary FBX form (the 7.4 layout: 32-bit record offsets) in one
// pass over the text, with no token list: each node becomes a record as it is read and each array
// is written value by value. The binary reader then holds a number in 4 or 8 bytes instead of a
// token per number. The binary property kinds follow what the text's position asks for: object ids
// and connection ends as 64-bit integers, typed "P" values by their type name, arrays by the name
// of their node (indices as 32-bit integers, key times as 64-bit, the rest as doubles), embedded
// content decoded from base64 into raw data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scenekit {

// The header version of the binary form made here.
inline constexpr uint32_t kFbxBinaryVersion = 7400;

// Converts text[0, size) into out (replaced). False for damaged text (an unclosed or stray brace,
// an array whose "*N" differs from its values or that is cut, a value that does not fit its kind,
// more than 4 GB of binary), with the reason and its line in *error.
bool FbxTextToBinary(const char* text, size_t size, std::vector<char>& out, std::string* error = nullptr);

// The same for a file, read through a read-only mapping whose converted pages are given back as
// the conversion goes, so that the text never stays resident whole.
bool FbxTextFileToBinary(const std::string& path, std::vector<char>& out, std::string* error = nullptr);

} // namespace scenekit
