/*
 * Finds an outline font file and reads it through FreeType into glyphs and a table from character
 * code to glyph number. ReadSystemFont walks the font's character map twice, first for the 8-bit
 * set and then for the rest, and loads a glyph when a character first needs it. Convert turns each
 * FreeType outline into flagged points, scaled to em units with y flipped.
 */
#include "platform/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

namespace platform {

std::string FindSystemFontFile()
{
    // A non-empty QUARN_FONT is final: when it names no regular file the result is empty, and the
    // candidates below are not tried.
    if (const char* given = std::getenv("QUARN_FONT"); given && *given)
        return std::filesystem::is_regular_file(given) ? std::string(given) : std::string();
    static const char* const kCandidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    };
    for (const char* path : kCandidates) {
        // The error_code form keeps a folder that cannot be read from throwing; the path merely
        // counts as absent.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored))
            return path;
    }
    return {};
}

namespace {

struct SLibrary {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~SLibrary()
    {
        // The face belongs to the library, so it has to go first. Either may be null after an
        // early return.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// One glyph's outline as points with the framework's flags. Cubic arcs (OpenType outlines) are
// approximated by one quadratic arc each.
void Convert(const FT_Outline& outline, float scale, SFontGlyph& g)
{
    int start = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType gives the index of each contour's last point: ends of 3 and 7 mean points 0 to
        // 3 and 4 to 7.
        const int end = outline.contours[c];
        // An end before the start or past the points would read outside the arrays, so the
        // remaining contours are dropped.
        if (end < start || end >= outline.n_points)
            break;
        const size_t first = g.flags.size();
        for (int i = start; i <= end; ++i) {
            const char tag = FT_CURVE_TAG(outline.tags[i]);
            const FT_Vector p = outline.points[i];
            if (tag == FT_CURVE_TAG_CUBIC) {
                // The pair of cubic controls becomes one quadratic control.
                if (i + 1 <= end && FT_CURVE_TAG(outline.tags[i + 1]) == FT_CURVE_TAG_CUBIC) {
                    const FT_Vector q = outline.points[i + 1];
                    // The end points of the arc are the neighbours of the control pair. A contour
                    // is closed, so a pair at its start or end finds its neighbour by wrapping
                    // round.
                    const FT_Vector a = outline.points[i > start ? i - 1 : end];
                    const FT_Vector b = outline.points[i + 2 <= end ? i + 2 : start];
                    // The best single control is (3(p + q) - (a + b)) / 4. With a (0,0), p
                    // (0,100), q (100,100) and b (100,0) it is x = (300 - 100) / 4 = 50 and y =
                    // (600 - 0) / 4 = 150.
                    const float x = (3.0f * float(p.x + q.x) - float(a.x + b.x)) / 4.0f;
                    const float y = (3.0f * float(p.y + q.y) - float(a.y + b.y)) / 4.0f;
                    g.flags.push_back(0);
                    g.xy.push_back(x * scale);
                    g.xy.push_back(-y * scale);
                    // Skips the second control of the pair, which is already merged.
                    ++i;
                    continue;
                }
            }
            g.flags.push_back(tag == FT_CURVE_TAG_ON ? 1 : 0);
            g.xy.push_back(float(p.x) * scale);
            g.xy.push_back(-float(p.y) * scale);
        }
        if (g.flags.size() > first)
            g.flags.back() |= 2;
        start = end + 1;
    }
    if (g.flags.empty()) {
        // A glyph without contours (a space) is one point on the origin.
        g.flags.push_back(1 | 2);
        g.xy.push_back(0);
        g.xy.push_back(0);
    }
    g.flags.back() |= 4;
}

} // namespace

bool ReadSystemFont(const std::string& path, uint32_t maxGlyphs, SSystemFont& out, std::string& error,
                    const uint16_t* firstCodes)
{
    out = SSystemFont();
    SLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0) {
        error = "the font library could not be started";
        return false;
    }
    if (path.empty() || FT_New_Face(ft.library, path.c_str(), 0, &ft.face) != 0) {
        error = path.empty() ? "no outline font file was found (set QUARN_FONT to a TrueType file)"
                             : "not a readable outline font: " + path;
        return false;
    }
    // Bitmap-only fonts have no outlines to read, and a zero em size would make the scale below
    // divide by zero.
    if (!FT_IS_SCALABLE(ft.face) || ft.face->units_per_EM == 0) {
        error = "not an outline font: " + path;
        return false;
    }
    (void)FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE);
    const float scale = 1.0f / float(ft.face->units_per_EM);
    // With NO_SCALE, outlines and advances arrive in font units, which is what scale expects: at
    // 2048 units per em an advance of 1024 becomes 0.5.
    const int32_t loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

    std::unordered_map<FT_UInt, uint16_t> index;   // font glyph -> our glyph
    // Gives the number of a font glyph in out.glyphs, loading it on first use. Characters that
    // share a font glyph share one number, and once maxGlyphs is reached new glyphs become 0 while
    // known ones are still found.
    auto add = [&](FT_UInt fontGlyph) -> uint16_t {
        if (auto it = index.find(fontGlyph); it != index.end())
            return it->second;
        if (out.glyphs.size() >= maxGlyphs)
            return 0;
        SFontGlyph g;
        if (FT_Load_Glyph(ft.face, fontGlyph, loadFlags) == 0 &&
            ft.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            Convert(ft.face->glyph->outline, scale, g);
            g.advance = float(ft.face->glyph->advance.x) * scale;
        } else {
            // A glyph that cannot be loaded keeps its number as a blank point with no advance.
            Convert(FT_Outline{}, scale, g);
        }
        const auto ours = uint16_t(out.glyphs.size());
        out.glyphs.push_back(std::move(g));
        index.emplace(fontGlyph, ours);
        return ours;
    };
    // Must come first so that the missing-character glyph gets number 0, the value that unmapped
    // codes hold.
    add(0);
    out.unicodeMap.assign(0x10000, 0);
    // The 8-bit character set first, so that its glyphs have numbers below 256.
    for (uint32_t i = 1; i < 256; ++i) {
        const FT_ULong code = firstCodes ? firstCodes[i] : i;
        if (const FT_UInt g = FT_Get_Char_Index(ft.face, code))
            out.unicodeMap[code] = add(g);
    }
    FT_UInt fontGlyph = 0;
    for (FT_ULong code = FT_Get_First_Char(ft.face, &fontGlyph); fontGlyph != 0;
         code = FT_Get_Next_Char(ft.face, code, &fontGlyph)) {
        // FreeType walks the codes in ascending order, so the first one beyond the 65536 entries
        // ends the walk.
        if (code > 0xFFFF)
            break;
        out.unicodeMap[code] = add(fontGlyph);
    }
    out.path = path;
    return true;
}

} // namespace platform
