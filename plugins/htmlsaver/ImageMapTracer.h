#pragma once
// Outlines of the mapped objects of a rendered image, built while the image arrives row by row.
// Each row is cut into runs of pixels that show the same object; a run that overlaps the columns
// of a shape's first run extends that shape, and the runs' ends become the shape's left and right
// edges, thinned on the fly by a distance tolerance. The image itself is not kept.

#include <cstdint>
#include <string>
#include <vector>

// The mapped object seen at a pixel 0xAARRGGBB: the low six bits of its alpha byte, 0 for none.
constexpr uint32_t MapObjectNumber(uint32_t pixel) { return (pixel >> 24) & 0x3fu; }

// A growable list of records copied by value.
template <class Record>
using RecordList = std::vector<Record>;

struct MapPoint {
    bool keep;
    unsigned long x;
    unsigned long y;
};

// Columns first..last of one row, inclusive.
struct MapRun {
    bool active;
    long first;
    long last;
};

struct MapShape {
    RecordList<MapPoint> leftEdge;
    RecordList<MapPoint> rightEdge;
    bool active;   // may still grow
    bool extended; // received a run in the row being closed
    long first;    // columns of the run that started the shape; every later row is compared with them
    long last;
};

struct MapObject {
    RecordList<MapShape> shapes;
    RecordList<MapRun> runs; // of the current row
    float tolerance;
    long number;
};

class ImageMapTracer {
public:
    // The tolerance runs from 4 pixels (accuracy 0, coarse) to 0 (accuracy 1, every corner kept).
    explicit ImageMapTracer(float accuracy);

    float Tolerance() const { return tolerance_; }

    // Takes one row of width pixels; 0, or 1 when memory ran out.
    int AddRow(const uint32_t* pixels, unsigned long width, long rowNumber);

    // The areas one by one, objects in the order they were first seen, their shapes in order:
    // the coordinate list "x,y,x,y,..." and the object's number; false when none is left.
    bool FirstArea(std::string& text, long& objectNumber);
    bool NextArea(std::string& text, long& objectNumber);

private:
    int CloseRow(MapObject& object, long rowNumber);
    bool FindArea(std::string& text, long& objectNumber);

    RecordList<MapObject> objects_;
    float tolerance_;
    size_t walkObject_ = 0;
    size_t walkShape_ = 0;
};

// Extends the shape by the run first..last of row y: (first, y) joins the left edge, (last, y) the
// right one. Before a point joins, an edge's last point is dropped when it and every point back to
// the previous kept one lie within the tolerance of the line from that point to the new one.
void ExtendShape(MapShape& shape, unsigned long first, unsigned long last, unsigned long y, float tolerance);

// The shape's coordinate list: the left edge's kept points top to bottom, then the right edge's
// bottom to top. False (no area) for a one-row sliver narrower than the tolerance.
bool ShapeCoordinates(const MapShape& shape, float tolerance, std::string& text);
