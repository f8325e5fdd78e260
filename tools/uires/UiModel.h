#pragma once
// The in-memory form of one user-interface resource source: what the parser reads from the
// YAML text and the writer turns into records. Every item keeps the file and line it came
// from, so that each failure names them.

#include <yaml-cpp/yaml.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace uires {

struct SSrcLoc {
    std::string file;
    int line = 0;
};

// A failure of the compiler: "file:line: reason".
class CUiError : public std::runtime_error {
public:
    CUiError(const SSrcLoc& loc, const std::string& reason)
        : std::runtime_error(loc.file + ":" + std::to_string(loc.line) + ": " + reason), loc_(loc), reason_(reason)
    {
    }
    const SSrcLoc& Where() const { return loc_; }
    const std::string& Reason() const { return reason_; }

private:
    SSrcLoc loc_;
    std::string reason_;
};

// Something filed under a type with an identity and a name.
struct SNamed {
    std::string name;
    int32_t id = 0;
    bool idGiven = false;
    SSrcLoc loc;
};

struct SFontSrc : SNamed {
    std::string ttf;           // path of the TrueType file
};

struct SImageSrc : SNamed {
    std::string png;           // path of a PNG file, or empty for drawn art
    YAML::Node art;            // the shape's parameters when drawn
    bool hasHotspot = false;   // cursors: the hot spot goes into user words 0 and 1
    int32_t hotspot[2] = {};
};

struct STextListSrc : SNamed {
    std::vector<std::string> items;
};

struct SColorListSrc : SNamed {
    std::vector<uint32_t> items;
};

struct SImageListSrc : SNamed {
    std::vector<std::string> images;   // image names, each in this file or the global one
};

struct SStyleSrc : SNamed {
    std::string font;
    float size = 12;
    uint32_t color = 0xFF000000;
    float justify[2] = {0, 0};
    float spacing = 0;
    float leading = 1;
    uint32_t wrap = 0;
    uint32_t flags = 0;     // 0x1 outline
};

struct SMenuItemSrc {
    SSrcLoc loc;
    std::string code;      // four characters; empty for a separator
    std::string text;
    char key = 0;
    int32_t flags = 0;
};

struct SMenuSrc : SNamed {
    std::string title;
    int32_t flags = 0;      // 0x01 pop-up (scrolling), 0x04 independent check marks
    bool bar = false;       // a menu of the menu bar
    std::vector<SMenuItemSrc> items;
};

// One element of a layout: its 'elem' record and, for the drawing kinds, the kind record
// filed under the same identity.
struct SElementSrc {
    SSrcLoc loc;
    std::string kind;                  // "elem", "imel", "txel", "coel", "diel", "Pnel", "Bnel"
    std::string name;
    std::array<int32_t, 4> box{};      // x, y, width, height in the parent's coordinates
    bool hasBox = false;
    uint32_t flags = 0x3;              // visible, active
    uint32_t wanted = 0x10037;
    uint32_t options = 0;
    int32_t relativePriority = 16;
    float positioning[2] = {};         // layout fractions; with options 0, a window's own value
    int32_t user[4] = {};
    std::string cls, group;
    YAML::Node node;                   // the kind's own fields
    std::string nodeFile;              // the file that node comes from (a template library)
    std::map<std::string, std::string> params;   // template parameters in force
    std::vector<SElementSrc> children;
    int32_t id = 0;                    // assigned by the writer
    bool resource = false;             // its records carry its name: the program makes copies by name
};

struct SLayoutSrc {
    SSrcLoc loc;
    SElementSrc root;                  // kind "elem", named after the layout
    uint32_t place = 0x400 | 0x800;    // centred on the monitor's work area
    int32_t at[2] = {0, 0};
    uint32_t layers = 2;
    uint32_t fill = 0xFF2B2D31;
    bool show = false;
};

struct SRequireSrc {
    SSrcLoc loc;
    std::string path;                  // "layout|child|grandchild"
    std::string kind;                  // the kind the named element must have ("button": an
                                       // active imel with at least 2 list images), or empty
    int32_t menu = 0;                  // or a menu that must exist (-1: any menu) ...
    uint32_t minItems = 0;             // ... with at least this many items
    std::vector<std::string> codes;    // ... and these item codes
    std::string listType, list;        // or a list ('ixtx', 'ixim', 'ixco') that must exist
    std::string group;                 // the group every element below the path must carry ...
    std::vector<std::string> groupExcept; // ... but these paths and what lies below them
};

struct SSource {
    std::string path;                  // the source file
    std::string file;                  // the resource file it makes ("system.dat")
    std::vector<SFontSrc> fonts;
    std::vector<SImageSrc> images;
    std::vector<STextListSrc> texts;
    std::vector<SColorListSrc> colors;
    std::vector<SImageListSrc> imageLists;
    std::vector<SStyleSrc> styles;
    std::vector<SMenuSrc> menus;
    std::vector<SLayoutSrc> layouts;
    std::vector<SRequireSrc> required;
    std::vector<std::string> inputs;   // every file read, for the build's dependencies
};

// Where a YAML node is read: the file and the template parameters in force.
struct SParseContext {
    std::string file;
    std::map<std::string, std::string> params;
};

// Readers of YAML values; each throws CUiError naming the node's line. Texts have their
// "${parameter}"s replaced; numbers may be written in hex (0xFF202020).
SSrcLoc LocOf(const SParseContext& ctx, const YAML::Node& node);
[[noreturn]] void Fail(const SParseContext& ctx, const YAML::Node& node, const std::string& reason);
std::string Text(const SParseContext& ctx, const YAML::Node& node);
int64_t Integer(const SParseContext& ctx, const YAML::Node& node);
int32_t Int32(const SParseContext& ctx, const YAML::Node& node);
uint32_t Unsigned(const SParseContext& ctx, const YAML::Node& node);
float Float(const SParseContext& ctx, const YAML::Node& node);
bool Bool(const SParseContext& ctx, const YAML::Node& node);
// Fails on a key of the map that is not among the known ones.
void OnlyKeys(const SParseContext& ctx, const YAML::Node& map, std::initializer_list<const char*> known);

template <size_t N, class T, class Read>
void Array(const SParseContext& ctx, const YAML::Node& node, T (&out)[N], Read read)
{
    if (!node.IsSequence() || node.size() != N)
        Fail(ctx, node, "a list of " + std::to_string(N) + " numbers is expected");
    for (size_t i = 0; i < N; ++i)
        out[i] = read(ctx, node[i]);
}

// Reads a source and the template libraries it names; throws CUiError.
SSource ParseSource(const std::string& path);

// A text field, checked against its width (the terminator included).
void CheckLength(const SSrcLoc& loc, const std::string& what, const std::string& text, size_t width);

} // namespace uires
