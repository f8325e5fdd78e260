/*
 * Turns rows of pixels into polygon outlines, grouped by object number. AddRow cuts a row into
 * runs, then CloseRow joins each object's runs to its growing shapes or starts new ones, and
 * ExtendShape thins the edges as they grow. After the last row, FirstArea and NextArea walk the
 * shapes and give their coordinate texts. Rows must come in order, since a shape goes on growing
 * only if the very next call brings it a run.
 */
#include "plugins/htmlsaver/ImageMapTracer.h"

#include <cmath>
#include <cstdio>
#include <new>

// Accuracy 0.5 gives (1 - 0.5) * 4 = 2 pixels. Each object takes a copy of the tolerance when it
// is first seen.
ImageMapTracer::ImageMapTracer(float accuracy) : tolerance_((1.0f - accuracy) * 4.0f) {}

int ImageMapTracer::AddRow(const uint32_t* pixels, unsigned long width, long rowNumber)
{
    try {
        unsigned long column = 0;
        while (column < width) {
            const uint32_t number = MapObjectNumber(pixels[column]);
            // Here end is one past the run: a row showing objects 0 0 5 5 5 0 gives object 5 the
            // run 2..4.
            unsigned long end = column + 1;
            while (end < width && MapObjectNumber(pixels[end]) == number)
                ++end;
            if (number != 0) {
                MapObject* object = nullptr;
                for (MapObject& candidate : objects_)
                    if (candidate.number == long(number)) {
                        object = &candidate;
                        break;
                    }
                if (!object) {
                    objects_.push_back(MapObject{{}, {}, tolerance_, long(number)});
                    object = &objects_.back();
                }
                object->runs.push_back(MapRun{true, long(column), long(end - 1)});
            }
            column = end;
        }
        // Objects without a run in this row are closed too; that is what ends their shapes.
        for (MapObject& object : objects_)
            if (int answer = CloseRow(object, rowNumber))
                return answer;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int ImageMapTracer::CloseRow(MapObject& object, long rowNumber)
{
    const auto y = static_cast<unsigned long>(rowNumber);
    // A run that overlaps two shapes goes to the first one that takes it and is then inactive, so
    // the other shape gets none and ends below.
    for (MapShape& shape : object.shapes) {
        if (!shape.active)
            continue;
        MapRun* overlap = nullptr;
        for (MapRun& run : object.runs) {
            if (!run.active || static_cast<unsigned long>(run.last) < static_cast<unsigned long>(shape.first) ||
                static_cast<unsigned long>(run.first) > static_cast<unsigned long>(shape.last))
                continue;
            // For a shape started at 10..20, the runs 8..12 and 18..25 both overlap. They are left
            // active, and the last loop starts a new shape for each run that no other shape takes.
            if (overlap) {
                // The shape splits: it ends here and its runs start shapes of their own.
                shape.active = false;
                break;
            }
            overlap = &run;
        }
        if (shape.active && overlap) {
            ExtendShape(shape, static_cast<unsigned long>(overlap->first), static_cast<unsigned long>(overlap->last),
                        y, object.tolerance);
            shape.extended = true;
            overlap->active = false;
        }
    }
    for (MapShape& shape : object.shapes) {
        if (!shape.extended)
            shape.active = false;
        shape.extended = false;
    }
    for (MapRun& run : object.runs) {
        if (!run.active)
            continue;
        MapShape shape{{}, {}, true, false, run.first, run.last};
        shape.leftEdge.push_back(MapPoint{true, static_cast<unsigned long>(run.first), y});
        shape.rightEdge.push_back(MapPoint{true, static_cast<unsigned long>(run.last), y});
        object.shapes.push_back(std::move(shape));
        run.active = false;
    }
    object.runs.clear();
    return 0;
}

namespace {

// The line runs from the last kept point before the edge's end to the new point n. With that point
// at (0,0), the edge's last point at (0,2) and n at (4,4), the distance is 8 / 5.66 = 1.41, so
// tolerance 2 drops the last point and tolerance 1 keeps it.
void ImageMapThinEdge_(std::vector<MapPoint>& edge, MapPoint n, float tolerance)
{
    if (edge.size() >= 2) {
        size_t anchor = edge.size() - 2;
        // Dropped points stay in the list with keep false, because later, longer lines are still
        // measured against them. The first point is never dropped, so the search ends at index 0
        // at the latest.
        while (anchor > 0 && !edge[anchor].keep)
            --anchor;
        const MapPoint a = edge[anchor];
        MapPoint& lastPoint = edge.back();
        lastPoint.keep = false;
        const double dx = double(n.x) - double(a.x);
        const double dy = double(n.y) - double(a.y);
        const double length = std::sqrt(dx * dx + dy * dy);
        for (size_t i = edge.size() - 1; i > anchor; --i) {
            const MapPoint& p = edge[i];
            const double cross = (double(a.x) - double(p.x)) * dy - (double(a.y) - double(p.y)) * dx;
            // A zero-length line (rows handed twice) keeps the point.
            if (length == 0.0 || std::fabs(cross) / length > double(tolerance)) {
                lastPoint.keep = true;
                break;
            }
        }
    }
    edge.push_back(n);
}

}  // namespace

void ExtendShape(MapShape& shape, unsigned long first, unsigned long last, unsigned long y, float tolerance)
{
    ImageMapThinEdge_(shape.leftEdge, MapPoint{true, first, y}, tolerance);
    ImageMapThinEdge_(shape.rightEdge, MapPoint{true, last, y}, tolerance);
}

bool ShapeCoordinates(const MapShape& shape, float tolerance, std::string& text)
{
    text.clear();
    if (shape.leftEdge.empty() || shape.rightEdge.empty())
        return false;
    if (shape.leftEdge.size() == 1 && shape.rightEdge.size() == 1) {
        const double width = std::fabs(double(shape.rightEdge[0].x) - double(shape.leftEdge[0].x));
        if (double(tolerance) > width)
            return false;
    }
    char point[48];
    std::snprintf(point, sizeof point, "%lu,%lu", shape.leftEdge[0].x, shape.leftEdge[0].y);
    text += point;
    for (size_t i = 1; i < shape.leftEdge.size(); ++i)
        if (shape.leftEdge[i].keep) {
            std::snprintf(point, sizeof point, ",%lu,%lu", shape.leftEdge[i].x, shape.leftEdge[i].y);
            text += point;
        }
    // Going back up the right edge closes the outline: columns 3..7 in rows 0 to 2 give
    // 3,0,3,2,7,2,7,0, the middle row being dropped on both sides.
    for (size_t i = shape.rightEdge.size(); i-- > 0;)
        if (shape.rightEdge[i].keep) {
            std::snprintf(point, sizeof point, ",%lu,%lu", shape.rightEdge[i].x, shape.rightEdge[i].y);
            text += point;
        }
    return true;
}

// Every shape that yields an area is handed out, also those after a shape that yields none.
bool ImageMapTracer::FindArea(std::string& text, long& objectNumber)
{
    while (walkObject_ < objects_.size()) {
        const MapObject& object = objects_[walkObject_];
        while (walkShape_ < object.shapes.size()) {
            // The shape index moves on before the test, so the next call resumes after this shape
            // whether or not it gave an area.
            const MapShape& shape = object.shapes[walkShape_++];
            if (ShapeCoordinates(shape, object.tolerance, text)) {
                objectNumber = object.number;
                return true;
            }
        }
        ++walkObject_;
        walkShape_ = 0;
    }
    text.clear();
    return false;
}

bool ImageMapTracer::FirstArea(std::string& text, long& objectNumber)
{
    walkObject_ = 0;
    walkShape_ = 0;
    return FindArea(text, objectNumber);
}

bool ImageMapTracer::NextArea(std::string& text, long& objectNumber)
{
    return FindArea(text, objectNumber);
}
