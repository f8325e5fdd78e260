#pragma once
// The folders of the preset windows: a category folder holds library files, each one category of
// presets. Category folders are found in three places: below the program's folder, and below
// "Quarn" in the user's and in the shared documents folder, each at the kind's relative path
// ('|' between its folder names).

#include <cstdint>
#include <string>
#include <vector>

// Where a kind's category folders are: presetDirectory below installRoot and below "Quarn" in
// each documents root; defaultFolder the text a folder's path must hold to be chosen first
// (empty: "Installed").
struct SPresetPlaces {
    std::string installRoot;
    std::string presetDirectory;
    std::vector<std::string> documentsRoots;
    std::string defaultFolder;
};

// Appends to out, sorted by name, the sub-folders of folder (folders) or its files whose path
// contains extension (a plain, case-sensitive substring test, so "Clouds.mat.bak" is listed for
// ".mat"); nothing when the folder cannot be read. 9 when out cannot grow.
int32_t ScanFolder(const std::string& folder, const char* extension, bool folders, std::vector<std::string>& out);
// Every category folder of the places, in the order of the three places; 9 without memory.
int32_t FindPresetFolders(const SPresetPlaces& places, std::vector<std::string>& folders);
// The index of the first folder whose path contains the default folder's name; -1 for none.
int32_t DefaultPresetFolder(const std::vector<std::string>& folders, const std::string& defaultFolder);
// The library file named after the folder ("<folder>/<folder's name><extension>"), made as an
// empty composite file of the type and the creator "Vld6": 0, or the file's code.
int32_t CreateEmptyLibrary(const std::string& folder, const char* extension, const char* type);

// The category list's scroller, a track from 10 to 224: its thumb's length and position for n
// library files shown from offset on (14 rows).
struct SCategoryScroller {
    int32_t length;
    int32_t position;
};
constexpr int32_t kCategoryRows = 14;
SCategoryScroller LayoutCategoryScroller(uint32_t files, int32_t offset);

// The entry of count presets a random 32-bit number picks: floor(r x count / 2^32).
uint32_t RandomPresetIndex(uint32_t r, uint32_t count);
