#pragma once
// Shape fonts in the text form of shape definitions (".shp"): a definition line "*number,bytes,
// name" followed by the shape's bytes as comma-separated items. A shape's drawing codes are
// interpreted into straight strokes in font units. Each font file is read once per import and
// kept as its lines, so that every character of a text does not read the file again.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ShapeStroke {
    double x0, y0, z0, x1, y1, z1;
};

// A request to draw one shape, filled by InterpretShape.
struct ShapeRequest {
    std::vector<ShapeStroke> strokes;
    int32_t number = 0;
    int32_t vertical = 0; // 2: draw the codes reserved for vertical text
    int32_t pen = 1;      // 1 down, 0 up
    double scale = 1;
    double x = 0, y = 0;  // pen position in font units
    double above = 0, below = 0;
    // 0 drawn; 1 no font file; 2 bad format; 3 the file ends inside the shape; 4 out of memory;
    // 5 the shape is not in the file.
    int32_t error = 0;

    // Adds a stroke at the tail; error 4 when memory runs out.
    void AppendStroke(double x0, double y0, double z0, double x1, double y1, double z1);
    // Empties the stroke list (its memory is kept for the next character).
    void FreeStrokes() { strokes.clear(); }
};

// Copies the characters up to the next comma, leaving out "(" and ")", and moves the cursor past
// the comma; at the end of the line the field is empty and the cursor stays at the end.
void NextShapeField(const char*& cursor, std::string& out);
// An empty field is 0; a field of two or more characters that starts with "0" (or a sign and
// "0") is hexadecimal; any other is decimal; the leading number counts.
int32_t ParseShapeNumber(const char* text);
// The two hexadecimal digits of a byte, high first.
void FormatShapeByte(int value, char out[3]);

class CDxfShapeFonts {
public:
    // Fonts are looked for in these folders in order, by their name with ".shp" appended; case
    // is ignored.
    explicit CDxfShapeFonts(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // Appends the strokes of the request's shape and updates its pen, scale, position, above,
    // below and error.
    void InterpretShape(const char* fontName, ShapeRequest& request);
    // The number of the shape of that name; 0 when not found or without a font file.
    int32_t FindShapeNumber(const char* fontName, const char* shapeName);

private:
    struct Line {
        std::string text;
        bool definition = false;
        int32_t number = 0;
        int32_t count = 0;
        std::string name;
    };
    struct Font {
        std::vector<Line> lines;
    };

    std::vector<std::string> folders_;
    std::map<std::string, std::unique_ptr<Font>> fonts_; // by font name; null: no such file
    std::vector<int32_t> drawing_;                         // shape numbers being drawn, for subshapes

    const Font* Load(const char* fontName);
    void Interpret(const Font& font, ShapeRequest& request);
    void RunItems(const Font& font, const std::vector<std::string>& items, ShapeRequest& request);
};

// The path of a font: the folder, a separator, the file name part of the font name (any folder
// it names is dropped), and ".shp" unless it already ends in ".shp" or ".shx" (replaced).
std::string ShapeFontPath(const std::string& folder, const char* fontName);
