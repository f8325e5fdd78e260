/*
 * Turns shape definitions from font text files into pen strokes. A font is looked up in the
 * configured folders, split into lines and cached under its name; a request then names a shape
 * number and carries the pen state (position, scale, pen up or down, orientation), which the
 * shape's codes change as they run. InterpretShape loads the font, Interpret finds the definition
 * and gathers its items, and RunItems executes them, going back through Interpret for subshapes.
 * The numbers being drawn are kept in drawing_, shared by all nesting levels. The outcome is left
 * in the request's error field: 0 means drawn.
 */
#include "plugins/dxfloader/DxfShapeFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/CaseInsensitiveFile.h"

namespace {

constexpr double kShapeDegToRad = 0.01745;
constexpr double kShapeRadToDeg = 57.295780490442965;
constexpr double kShapePi = 3.1415926;
constexpr double kShapeHalfPi = 1.5707963;
constexpr size_t kShapeMaxItem = 4;   // an item keeps at most its first 4 characters
constexpr size_t kShapeMaxDepth = 16; // subshapes nested deeper are left out

// Indexed by the low four bits of a vector code, counter-clockwise from +x. The longer component
// is always 1, so diagonal steps are longer than one unit: direction 2 with length 3 moves by (3,
// 3).
constexpr double kShapeSteps[16][2] = {{1, 0},   {1, 0.5},   {1, 1},   {0.5, 1},  {0, 1},  {-0.5, 1},
                                       {-1, 1},  {-1, 0.5},  {-1, 0},  {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                       {0, -1},  {0.5, -1},  {1, -1},  {1, -0.5}};

int ShapeRound(double v) { return int(v + 0.5); }

// The lines of a font file as the DXF line reader reads them: leading blanks skipped, CR, LF and
// CR LF ends, at most 255 characters a line.
std::vector<std::string> ShapeFileLines(FILE* file)
{
    std::vector<std::string> lines;
    std::string line;
    bool atStart = true;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\r' || c == '\n') {
            if (c == '\r') {
                const int next = std::fgetc(file);
                if (next != '\n' && next != EOF)
                    std::ungetc(next, file);
            }
            lines.push_back(line);
            line.clear();
            atStart = true;
            continue;
        }
        if (atStart && (c == ' ' || c == '\t' || c == '\f' || c == '\v'))
            continue;
        atStart = false;
        line.push_back(char(c));
        // A full line is cut here and the rest starts a new entry, where leading blanks are
        // skipped again. Empty lines are kept as empty entries.
        if (line.size() >= 255) {
            lines.push_back(line);
            line.clear();
            atStart = true;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Splits a data line at its commas. An empty field between two commas counts as an item and later
// parses as 0, while a trailing comma adds none: "1,,2," gives three items.
std::vector<std::string> ShapeItems(const std::string& line)
{
    std::vector<std::string> items;
    const char* cursor = line.c_str();
    std::string field;
    while (*cursor) {
        NextShapeField(cursor, field);
        if (field.size() > kShapeMaxItem)
            field.resize(kShapeMaxItem);
        items.push_back(field);
    }
    return items;
}

} // namespace

// Copies the text up to the next comma without its parentheses and leaves the cursor behind that
// comma, so repeated calls walk the line. At the end of the text it yields an empty field and the
// cursor stays put.
void NextShapeField(const char*& cursor, std::string& out)
{
    out.clear();
    while (*cursor && *cursor != ',') {
        if (*cursor != '(' && *cursor != ')')
            out.push_back(*cursor);
        ++cursor;
    }
    if (*cursor == ',')
        ++cursor;
}

// A leading zero, after an optional sign, marks a hexadecimal number: "012" is 18, "-04" is -4,
// but "12" is 12. Text without digits gives 0, and values beyond 32 bits are clamped.
int32_t ParseShapeNumber(const char* text)
{
    if (!text || !*text)
        return 0;
    const size_t n = std::strlen(text);
    const bool hex = (n >= 2 && text[0] == '0') || (n >= 2 && (text[0] == '-' || text[0] == '+') && text[1] == '0');
    const long v = std::strtol(text, nullptr, hex ? 16 : 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Writes the low eight bits as two upper-case hexadecimal digits and a terminator, so 300 (0x12C)
// becomes "2C". The buffer must hold three characters.
void FormatShapeByte(int value, char out[3])
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = kDigits[(value >> 4) & 0xF];
    out[1] = kDigits[value & 0xF];
    out[2] = 0;
}

// Builds the path of a font's .shp file: folder "fonts" and name "C:\acad\txt.shx" give
// "fonts/txt.shp". An empty result means that the name is unusable, and Load then skips the
// folder.
std::string ShapeFontPath(const std::string& folder, const char* fontName)
{
    std::string name = fontName ? fontName : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1); // the style names a font, never where to look for it
    if (name.empty() || name == "." || name == "..")
        return {};
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".shp" || ext == ".shx")
            name.erase(name.size() - 4);
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name + ".shp";
}

// The first folder that has the file wins. The returned pointer belongs to the cache, and null
// means that no file could be opened.
const CDxfShapeFonts::Font* CDxfShapeFonts::Load(const char* fontName)
{
    const std::string key = fontName ? fontName : "";
    const auto found = fonts_.find(key);
    if (found != fonts_.end())
        return found->second.get();
    std::unique_ptr<Font> font;
    FILE* file = nullptr;
    for (size_t i = 0; i < folders_.size() && !file; ++i) {
        const std::string path = ShapeFontPath(folders_[i], fontName);
        file = path.empty() ? nullptr : OpenFileIgnoringCase(path, "rb");
    }
    if (file) {
        font = std::make_unique<Font>();
        for (std::string& text : ShapeFileLines(file)) {
            Line line;
            line.text = std::move(text);
            // A header such as "*130,6,BOX" gives number 130, six items to follow and the name
            // BOX. The name is not cut to the item length, because FindShapeNumber compares it
            // whole.
            if (!line.text.empty() && line.text[0] == '*') {
                line.definition = true;
                const char* cursor = line.text.c_str() + 1;
                std::string field;
                NextShapeField(cursor, field);
                line.number = ParseShapeNumber(field.c_str());
                NextShapeField(cursor, field);
                line.count = ParseShapeNumber(field.c_str());
                NextShapeField(cursor, line.name);
            }
            font->lines.push_back(std::move(line));
        }
        std::fclose(file);
    }
    const Font* result = font.get();
    // A failed look-up is stored too, as null, so a missing font is not searched for again in
    // every folder each time it is used.
    fonts_.emplace(key, std::move(font));
    return result;
}

// Running out of memory is recorded as error 4 instead of thrown; RunItems checks the error before
// each code and stops.
void ShapeRequest::AppendStroke(double x0, double y0, double z0, double x1, double y1, double z1)
{
    try {
        strokes.push_back({x0, y0, z0, x1, y1, z1});
    } catch (const std::bad_alloc&) {
        error = 4;
    }
}

void CDxfShapeFonts::InterpretShape(const char* fontName, ShapeRequest& request)
{
    try {
        const Font* font = Load(fontName);
        if (!font) {
            request.error = 1;
            return;
        }
        // The outermost number goes on the list first, so a subshape that refers back to it is
        // recognised and left out.
        drawing_.push_back(request.number);
        Interpret(*font, request);
        drawing_.pop_back();
    } catch (const std::bad_alloc&) {
        request.error = 4;
    }
}

// Returns the number of the first definition with exactly this name, case included. 0 stands for
// not found; passing it on to InterpretShape draws nothing, since Interpret takes number 0 as the
// font's own header.
int32_t CDxfShapeFonts::FindShapeNumber(const char* fontName, const char* shapeName)
{
    if (!shapeName)
        return 0;
    const Font* font = nullptr;
    try {
        font = Load(fontName);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!font)
        return 0;
    for (const Line& line : font->lines)
        if (line.definition && line.name == shapeName)
            return line.number;
    return 0;
}

// Error 5 stands until a definition with the requested number turns up. The other results are 2
// for malformed data and 3 for a file that ends too early.
void CDxfShapeFonts::Interpret(const Font& font, ShapeRequest& request)
{
    request.error = 5;
    const std::vector<Line>& lines = font.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (!line.definition)
            continue;
        // Number 0 describes the font: its one data line holds the heights above and below the
        // baseline, the modes (0 or 2) and a closing "0". A number field without digits also
        // parses as 0 and must pass the same checks.
        if (line.number == 0) {
            if (line.count != 4) {
                request.error = 2;
                return;
            }
            if (i + 1 >= lines.size()) {
                request.error = 3;
                return;
            }
            const std::vector<std::string> fields = ShapeItems(lines[++i].text);
            const int modes = fields.size() > 2 ? ParseShapeNumber(fields[2].c_str()) : -1;
            if (fields.size() < 4 || (modes != 0 && modes != 2) || fields[3] != "0") {
                request.error = 2;
                return;
            }
            request.above = ParseShapeNumber(fields[0].c_str());
            request.below = ParseShapeNumber(fields[1].c_str());
            continue;
        }
        if (line.number != request.number)
            continue;
        request.error = 0;
        std::vector<std::string> items;
        const size_t wanted = line.count > 0 ? size_t(line.count) : 0;
        size_t next = i + 1;
        // The items may spread over several lines but must add up exactly to the announced count:
        // for 6, lines of 4 and 2 items fit, while 4 and 3 end with error 2.
        while (items.size() < wanted) {
            if (next >= lines.size()) {
                request.error = 3;
                return;
            }
            std::vector<std::string> more = ShapeItems(lines[next++].text);
            if (more.size() > wanted - items.size()) {
                request.error = 2;
                return;
            }
            items.insert(items.end(), more.begin(), more.end());
        }
        // Continues the scan at the first line after the data, as the loop adds one.
        i = next - 1;
        RunItems(font, items, request);
    }
}

// Runs one shape's codes in order, updating the request as it goes. Positions are relative moves
// from where the pen stands, and a command whose operands run out is not carried out.
void CDxfShapeFonts::RunItems(const Font& font, const std::vector<std::string>& items, ShapeRequest& r)
{
    size_t at = 0;
    // Callers test this before carry, so that a skipped command still consumes its operands;
    // otherwise they would be read as codes.
    auto take = [&](int& v) {
        if (at >= items.size())
            return false;
        v = ParseShapeNumber(items[at++].c_str());
        return true;
    };
    // Holds positions only, not pen or scale, and belongs to this run, so a subshape cannot pop
    // what its parent pushed.
    double stack[4][2];
    int stacked = 0;
    int pendingVertical = 0;
    // The position changes with the pen up as well; only the stroke depends on the pen.
    auto move = [&](double dx, double dy, bool draw) {
        const double x0 = r.x, y0 = r.y;
        r.x += dx;
        r.y += dy;
        if (draw && r.pen)
            r.AppendStroke(x0, y0, 0, r.x, r.y, 0);
    };
    // Chords from angle a0 to a1 (degrees) in count steps on a circle of the radius.
    auto chords = [&](double a0, double a1, int count, double radius, bool draw) {
        if (count <= 0)
            return;
        // Only differences between points on the circle are used, so the arc starts at the current
        // position and its centre is never needed.
        const double step = (a1 - a0) / count;
        for (int j = 0; j < count; ++j) {
            const double a = (a0 + j * step) * kShapeDegToRad, b = (a0 + (j + 1) * step) * kShapeDegToRad;
            move((std::cos(b) - std::cos(a)) * radius * r.scale, (std::sin(b) - std::sin(a)) * radius * r.scale, draw);
        }
    };
    // A bulge arc over the unscaled chord (dx, dy).
    auto bulgeArc = [&](int dx, int dy, int h, bool draw) {
        const double bulge = h / 127.0;
        // A zero bulge is a straight line; it has to leave here because the radius below would
        // grow without limit.
        if (std::fabs(bulge) < 0.00001) {
            move(dx * r.scale, dy * r.scale, draw);
            return;
        }
        const double chord = std::sqrt(double(dx) * dx + double(dy) * dy);
        if (chord == 0)
            return;
        const double a = 4 * std::atan(std::fabs(bulge));
        // d is the angle between the chord and the radius at its end. With h = 127 the arc spans
        // 180 degrees, d is 0 and the radius is half the chord.
        const double d = kShapeHalfPi - a / 2;
        if (std::cos(d) == 0)
            return;
        const double radius = (chord / 2) / std::cos(d);
        // phi is the direction of the reversed chord. The arcsine covers only the right
        // half-plane, so the branches below correct it for chords that run to the right (dx > 0).
        double phi = std::asin(std::clamp(-dy / chord, -1.0, 1.0));
        if (-dx < 0 && -dy > 0)
            phi = kShapePi - phi;
        else if (-dx < 0 && -dy < 0)
            phi = -kShapePi - phi;
        else if (-dx < 0 && dy == 0)
            phi = kShapePi;
        // A positive bulge turns counter-clockwise. For dx = 2, dy = 0, h = 127 the angles run
        // from 180 to 360 degrees on radius 1, in 20 chords of 9 degrees.
        const double start = bulge > 0 ? phi + d : phi - d;
        const double end = bulge > 0 ? start + a : start - a;
        const double s = start * kShapeRadToDeg, e = end * kShapeRadToDeg;
        chords(s, e, ShapeRound(std::fabs(e - s) / 9), radius, draw);
    };

    while (at < items.size() && r.error == 0) {
        const int code = ParseShapeNumber(items[at++].c_str());
        // After code 14 the next command takes effect only in vertical mode (2); in other modes it
        // is read and ignored.
        const bool carry = pendingVertical != 2 || r.vertical == 2;
        int nextPending = 0;
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        switch (code) {
        // Does not end the run; the item count of the definition does.
        case 0: break;
        case 1:
            if (carry)
                r.pen = 1;
            break;
        case 2:
            if (carry)
                r.pen = 0;
            break;
        case 3:
        case 4:
            // A factor of 0 is ignored, which avoids a division by zero and a scale that could
            // never recover.
            if (take(a) && carry && a != 0)
                r.scale = code == 3 ? r.scale / a : r.scale * a;
            break;
        case 5:
            // A fifth nested push is ignored, as is a pop from an empty stack below.
            if (carry && stacked < 4) {
                stack[stacked][0] = r.x, stack[stacked][1] = r.y;
                ++stacked;
            }
            break;
        case 6:
            if (carry && stacked > 0) {
                --stacked;
                r.x = stack[stacked][0], r.y = stack[stacked][1];
            }
            break;
        case 7:
            // Numbers already being drawn are refused, so shapes that refer to each other cannot
            // recurse without end.
            if (take(a) && carry && a != r.number && drawing_.size() < kShapeMaxDepth &&
                std::find(drawing_.begin(), drawing_.end(), a) == drawing_.end()) {
                ShapeRequest sub;
                sub.number = a;
                sub.vertical = pendingVertical;
                sub.pen = r.pen;
                sub.scale = r.scale;
                sub.x = r.x, sub.y = r.y;
                drawing_.push_back(a);
                Interpret(font, sub);
                drawing_.pop_back();
                // The subshape starts from the parent's pen state and hands its final state back.
                // If it fails, its strokes and state are dropped and the parent goes on.
                if (sub.error == 0) {
                    for (const ShapeStroke& k : sub.strokes)
                        r.AppendStroke(k.x0, k.y0, k.z0, k.x1, k.y1, k.z1);
                    r.pen = sub.pen;
                    r.scale = sub.scale;
                    r.x = sub.x, r.y = sub.y;
                }
            }
            break;
        case 8:
            if (take(a) && take(b) && carry)
                move(a * r.scale, b * r.scale, true);
            break;
        case 9:
            // Pairs are read up to (0, 0) even when the command is skipped, to keep the following
            // codes aligned.
            while (take(a) && take(b)) {
                if (a * r.scale == 0 && b * r.scale == 0)
                    break;
                if (pendingVertical != 2 || r.vertical == 2)
                    move(a * r.scale, b * r.scale, true);
            }
            break;
        case 10:
            if (take(a) && take(b) && carry && b != 0) {
                // The high four bits are the starting octant and the low four the number of
                // octants, each drawn as five chords. "012" runs from 45 to 135 degrees; "-012"
                // runs clockwise from 45 to -45.
                const int octants = std::abs(b) & 0xFF;
                const int startOctant = octants >> 4, count = octants & 0xF;
                const double a0 = startOctant * 45.0;
                const double a1 = b > 0 ? a0 + count * 45.0 : a0 - count * 45.0;
                chords(a0, a1, count * 5, a, true);
            }
            break;
        case 11:
            if (take(a) && take(b) && take(c) && take(d) && take(e) && carry) {
                const int octants = std::abs(e) & 0xFF;
                const double a0 = (octants >> 4) * 45.0 + ShapeRound(a * 45.0 / 256);
                const double a1 = (octants & 0xF) * 45.0 + ShapeRound(b * 45.0 / 256);
                chords(a0, a1, ShapeRound(std::fabs(a1 - a0) / 9), d, true);
            }
            break;
        case 12:
            if (take(a) && take(b) && take(c) && carry)
                bulgeArc(a, b, c, true);
            break;
        case 13:
            // The closing (0, 0) has no bulge after it, so the pair is tested before the third
            // operand is taken.
            while (take(a) && take(b)) {
                if (a == 0 && b == 0)
                    break;
                if (!take(c))
                    break;
                if (pendingVertical != 2 || r.vertical == 2)
                    bulgeArc(a, b, c, true);
            }
            break;
        case 14: nextPending = 2; break;
        default:
            // These values are no commands, so a pending code 14 stays in force for the item after
            // them.
            if (code < 0 || code == 15) {
                nextPending = pendingVertical;
                break;
            }
            if (carry) {
                // The high four bits are the length, the low four the direction: "024" moves two
                // units straight up, times the scale.
                const int byte = code & 0xFF;
                const double length = byte >> 4;
                const double* step = kShapeSteps[byte & 0xF];
                move(step[0] * length * r.scale, step[1] * length * r.scale, true);
            }
            break;
        }
        pendingVertical = nextPending;
    }
}
