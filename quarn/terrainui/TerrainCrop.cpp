// The terrain editor's 2D preview geometry: keeping the crop square inside the preview and on
// whole grid cells, finding the crop handle under the pointer, the corner drag's steps, the
// Shift constraint of a paint stroke, preview pixels to grid cells and the preview's sides.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "quarn/terrainui/TerrainEditor.h"

namespace {

constexpr int32_t kCropEdgeReach = 5;   // pixels inside an edge that still grab it
constexpr int32_t kCropMinimumSide = 20; // a corner drag never makes the square smaller

// An empty or inverted frame fails too, because the width must be positive.
bool CropFrameIsSquare(const CiRect& frame)
{
    const int32_t w = frame.right - frame.left;
    return w > 0 && frame.bottom - frame.top == w;
}

// Rounds towards zero to a multiple of step: with step 4, 103 becomes 100 and -3 becomes 0.
int32_t CropTruncTimes(double step, double value)
{
    return int32_t(step * std::trunc(value / step));
}

} // namespace

// The divisor comes first: this asks whether x is a whole multiple of y. Zero and negative
// multiples of y count as well.
bool CTerrainEditor::IsMultiple(double y, double x)
{
    if (y == 0.0)
        throw std::invalid_argument("CTerrainEditor::IsMultiple : y == 0");
    const double q = x / y;
    return q == std::trunc(q);
}

// Takes the four sides in turn. Where the dragged corner lies on the side that sticks out, the
// square shrinks by the overhang on both axes, so the opposite corner stays put; otherwise the
// square slides back with its size kept, cut to the preview if it is larger. With the bottom left
// handle, left -10, right 90, top 50 and bottom 150 become left 0 and bottom 140, a side of 90. A
// frame that is not square on entry throws.
void CTerrainEditor::CropMakeValidBorder(CiRect& frame, int32_t handle) const
{
    if (!CropFrameIsSquare(frame))
        throw std::invalid_argument("CTerrainEditor::CropMakeValidBorder : erraneous parameter");
    const int32_t d = previewSide;
    const int32_t w = frame.right - frame.left;
    if (frame.left < 0) {
        if (handle == kCropBottomLeft)
            frame.bottom += frame.left;
        else if (handle == kCropTopLeft)
            frame.top -= frame.left;
        else
            frame.right = std::min(d, w);
        frame.left = 0;
    }
    if (frame.right > d) {
        if (handle == kCropBottomRight)
            frame.bottom += d - frame.right;
        else if (handle == kCropTopRight)
            frame.top += frame.right - d;
        else
            frame.left = std::max(0, d - w);
        frame.right = d;
    }
    if (frame.top < 0) {
        if (handle == kCropTopRight)
            frame.right += frame.top;
        else if (handle == kCropTopLeft)
            frame.left -= frame.top;
        else
            frame.bottom = std::min(d, w);
        frame.top = 0;
    }
    if (frame.bottom > d) {
        if (handle == kCropBottomRight)
            frame.right += d - frame.bottom;
        else if (handle == kCropBottomLeft)
            frame.left += frame.bottom - d;
        else
            frame.top = std::max(0, d - w);
        frame.bottom = d;
    }
}

void CTerrainEditor::CropDoSnap(CiRect& frame, int32_t cells, int32_t handle) const
{
    if (cells == 0 || !CropFrameIsSquare(frame))
        throw std::invalid_argument("CTerrainEditor::CropDoSnap : erraneous parameter");
    // The division is done in integers before the conversion, so the step is a whole number of
    // pixels: 512 / 128 gives 4, 640 / 512 gives 1.
    const float step = float(previewSide / cells);
    // At a step of 1 every pixel is already on a cell edge, and with more cells than pixels the
    // step is 0, which IsMultiple would reject with an exception. Both cases go straight to the
    // border check.
    if (step > 1.0f) {
        const int32_t w = frame.right - frame.left;
        // Rounds the bottom up to the next cell edge and lets the right side grow by the same
        // amount, so the frame stays square. A bottom already on an edge is left alone, since the
        // + 1.0 would otherwise add a whole cell.
        auto snapBottomRight = [&] {
            if (IsMultiple(step, frame.bottom))
                return;
            const int32_t bottom = int32_t(step * (std::trunc(frame.bottom / step) + 1.0));
            frame.right += bottom - frame.bottom;
            frame.bottom = bottom;
        };
        switch (handle) {
        case kCropMove:
            frame.top = CropTruncTimes(step, frame.top);
            frame.left = CropTruncTimes(step, frame.left);
            frame.bottom = frame.top + w;
            frame.right = frame.left + w;
            break;
        case kCropBottomRight:
            snapBottomRight();
            break;
        case kCropTopRight: {
            const int32_t top = CropTruncTimes(step, frame.top);
            // The top can only move up inside the preview, so the right side gains what the height
            // gained and the bottom left corner stays fixed.
            frame.right += frame.top - top;
            frame.top = top;
            break;
        }
        case kCropTopLeft: {
            const int32_t top = CropTruncTimes(step, frame.top);
            frame.left += top - frame.top;
            frame.top = top;
            break;
        }
        case kCropBottomLeft: {
            const int32_t left = CropTruncTimes(step, frame.left);
            frame.bottom += left - frame.left;
            frame.left = left;
            break;
        }
        default:
            // Handles other than the move and the four corners align the whole square: first the
            // top left corner, then the size. With step 4, a square at 5 with side 50 moves to
            // 4..54 and then grows to 4..56.
            CropDoSnap(frame, cells, kCropMove);
            snapBottomRight();
            break;
        }
    }
    CropMakeValidBorder(frame, handle);
}

// Only a band along the edges grabs the square; its interior gives kCropNone. Right and bottom are
// exclusive. In a frame of 100..200 both ways, the point (197, 103) is 3 pixels from the right and
// 3 from the top, so it takes the top right corner.
int32_t CTerrainEditor::CropHandleAt(const CiRect& frame, const C2iVector& p)
{
    if (p.x < frame.left || p.x >= frame.right || p.y < frame.top || p.y >= frame.bottom)
        return kCropNone;
    const bool nearRight = frame.right - p.x <= kCropEdgeReach;
    // The right side wins in a frame so narrow that both bands overlap, so a point never counts as
    // near both.
    const bool nearLeft = !nearRight && p.x - frame.left <= kCropEdgeReach;
    const bool nearTop = p.y - frame.top <= kCropEdgeReach;
    const bool nearBottom = frame.bottom - p.y <= kCropEdgeReach;
    if (nearRight || nearLeft) {
        if (nearTop)
            return nearLeft ? kCropTopLeft : kCropTopRight;
        if (nearBottom)
            return nearLeft ? kCropBottomLeft : kCropBottomRight;
        return kCropMove;
    }
    // Away from the left and right sides, one near edge moves the square; none, or both at once in
    // a very low frame, grabs nothing.
    return nearTop != nearBottom ? kCropMove : kCropNone;
}

int32_t CTerrainEditor::CropCursorFor(int32_t handle)
{
    if (handle == kCropNone)
        return kCursorPreview;
    return handle == kCropMove ? kCursorMove : kCursorCorner;
}

// For a move, grab is the pointer's offset from the frame's top left corner, and the frame may
// leave the preview. For a corner, the opposite corner is fixed and the frame leaves here square,
// at least kCropMinimumSide long, as CropMakeValidBorder requires. With the top left at (100, 100)
// and the bottom right corner dragged to (180, 150), the sides are 80 and 50, so right becomes
// 150.
void CTerrainEditor::CropDragStep(CiRect& frame, int32_t handle, const C2iVector& p, const C2iVector& grab)
{
    const int32_t m = kCropMinimumSide;
    switch (handle) {
    case kCropMove: {
        const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
        frame.left = p.x - grab.x;
        frame.top = p.y - grab.y;
        frame.right = frame.left + w;
        frame.bottom = frame.top + h;
        return;
    }
    case kCropBottomRight:
        // Coming too close to the fixed corner on one axis sets both axes to the minimum, which
        // also stops the corner from crossing over and turning the frame inside out.
        if (p.x < frame.left + m || p.y < frame.top + m)
            frame.bottom = frame.top + m, frame.right = frame.left + m;
        else
            frame.bottom = p.y, frame.right = p.x;
        break;
    case kCropTopRight:
        if (p.x < frame.left + m || p.y > frame.bottom - m)
            frame.top = frame.bottom - m, frame.right = frame.left + m;
        else
            frame.top = p.y, frame.right = p.x;
        break;
    case kCropTopLeft:
        if (p.x > frame.right - m || p.y > frame.bottom - m)
            frame.top = frame.bottom - m, frame.left = frame.right - m;
        else
            frame.top = p.y, frame.left = p.x;
        break;
    case kCropBottomLeft:
        if (p.x > frame.right - m || p.y < frame.top + m)
            frame.left = frame.right - m, frame.bottom = frame.top + m;
        else
            frame.left = p.x, frame.bottom = p.y;
        break;
    default:
        return;
    }
    // The smaller side wins; the longer one gives up length at the dragged corner.
    const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    const bool atRight = handle == kCropBottomRight || handle == kCropTopRight;
    const bool atBottom = handle == kCropBottomRight || handle == kCropBottomLeft;
    if (w > h) {
        if (atRight)
            frame.right = frame.left + h;
        else
            frame.left = frame.right - h;
    } else if (h > w) {
        if (atBottom)
            frame.bottom = frame.top + w;
        else
            frame.top = frame.bottom - w;
    }
}

// Scales without limiting, so points outside the preview give cells outside the grid. With flip
// the rows count from the bottom: for n = 256 and h = 512, y = 100 gives 206, y = 512 gives 0 and
// y = 0 gives n itself, one past the last row. A side of 0 gives cell 0.
C2iVector PreviewToGrid(const C2iVector& p, int32_t w, int32_t n, int32_t h, bool flip)
{
    C2iVector cell;
    cell.x = w ? int32_t(int64_t(p.x) * n / w) : 0;
    if (!h)
        cell.y = 0;
    else if (flip)
        cell.y = int32_t(float(n) - float(n) * float(p.y) / float(h));
    else
        cell.y = int32_t(int64_t(p.y) * n / h);
    return cell;
}

// The direction is chosen when decide is set and kept in strokeDirection, so later calls of the
// stroke hold to the same line. A deciding call must therefore come first.
void CTerrainEditor::ConstrainStroke(const C2iVector& start, C2iVector& current, bool decide)
{
    const int32_t dx = current.x - start.x;
    const int32_t dy = current.y - start.y;
    if (decide) {
        // The ratio |dx| / |dy| between 0.5 and 1.7 counts as diagonal: (30, -20) gives 1.5 with
        // unlike signs, so anti-diagonal, while (40, 10) gives 4, so horizontal. With dy at 0,
        // |dx| stands in to avoid dividing by zero.
        const double ratio = dy == 0 ? std::abs(dx) : double(std::abs(dx)) / std::abs(dy);
        if (ratio >= 0.5 && ratio <= 1.7)
            strokeDirection = (dx < 0) != (dy < 0) ? kStrokeAntiDiagonal : kStrokeDiagonal;
        else
            strokeDirection = std::abs(dy) >= std::abs(dx) ? kStrokeVertical : kStrokeHorizontal;
    }
    switch (strokeDirection) {
    case kStrokeHorizontal: current.y = start.y; break;
    case kStrokeVertical: current.x = start.x; break;
    case kStrokeAntiDiagonal:
        current.x = start.x + dx;
        // Diagonal strokes take their length from dx alone: a move of (30, -20) ends at 30 right
        // and 30 up.
        current.y = dx >= 1 ? start.y - std::abs(dx) : start.y + std::abs(dx);
        break;
    default:
        current.x = start.x + dx;
        current.y = start.y + dx;
        break;
    }
    // The system pointer is moved onto the constrained point. current is relative to the preview,
    // so the preview's origin is added before the conversion to desktop coordinates.
    MovePointer(LocalToFulcrumDesktop(TerrainPointAdd(current, C2iVector(previewArea.left, previewArea.top))));
}

// An unknown mode is also reset to 0 in the caller's variable, so the mode and the returned side
// stay in step.
int32_t CTerrainEditor::PreviewSideForMode(int32_t& mode)
{
    static constexpr int32_t kSides[] = {384, 480, 512, 640, 768, 960};
    if (mode < 0 || mode > 5)
        mode = 0;
    return kSides[mode];
}
