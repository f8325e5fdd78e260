#pragma once
// Files named by other programs' conventions, where names were found whatever their case: the
// exact name first, then a name of its folder that differs from it only in case.

#include <cstdio>
#include <string>

// The path of an existing file that matches the path with the case of its last part ignored;
// empty when there is none.
std::string FindFileIgnoringCase(const std::string& path);
// Opens the exact path, else the first match found by FindFileIgnoringCase; null when neither
// opens.
FILE* OpenFileIgnoringCase(const std::string& path, const char* mode);
