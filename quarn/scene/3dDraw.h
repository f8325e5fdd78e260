#pragma once
// C3dDraw: the drawing context of a wire-frame view. It holds the view and projection of the
// camera that looks into the scene, a stack of object matrices (the top takes object coordinates
// into world coordinates), the colours and switches of wire-frame drawing and the depth-cue
// ranges, and draws 3-D segments as depth-cued 2-D lines into its target image.
//
// Colours are 0x00RRGGBB words; pixels are written opaque into the target (a 32-bit image).
// Every pixel write is clipped to the target, and end points that are not finite draw nothing.

#include <cstdint>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/StackT.h"

class CImVector;
class C3dDocument;
class C3dObject;
class C3dObjectSpoolTable;
class CImage;
class CImNavigator;

// A depth range of the depth cue: the least and greatest view depth and the scale that maps
// the range onto the strength (strength / max(far - near, 1)).
struct SDepthRange {
    float nearDepth = 0.0f;
    float farDepth = 0.0f;
    float scale = 0.0f;
};

class C3dDraw : public CBaseObject {
public:
    // Camera projection bit that allows the orthographic projection (with the orthographic byte).
    static constexpr uint32_t kOrthographicBit = 0x8000;
    // Ground clipping keeps what lies within this distance beyond the ground plane; points
    // closer to the camera plane than this are not in front of it.
    static constexpr double kGroundMargin = 0.01;
    static constexpr double kFrontMargin = 0.01;
    // The perspective projection clips segments at this view depth (nothing behind the eye is
    // projected).
    static constexpr double kNearDepth = 0.01;
    // Depth-cue steps: a line's colour is blended by d / 256 of the way to the far colour, d at
    // most kDepthSteps.
    static constexpr int32_t kDepthSteps = 240;

    explicit C3dDraw(C3dDocument* document = nullptr);
    ~C3dDraw() override;
    C3dDraw(const C3dDraw&) = delete;
    C3dDraw& operator=(const C3dDraw&) = delete;

    // Detail values, colours, switches and ranges of a new context.
    void SetDefaults();
    // The display settings in their start state (the display palette's reset): depth cue 0.5,
    // grey background, the faded and highlight colours, line scale 1, the wireframe resolutions
    // 8 (interactive), 16 (normal) and 32 (selected), the detail limit 200, shadows under the
    // ground hidden, wireframe (ground) shadows off, and the line switches on.
    void SetDisplayDefaults();

    // ---- Target image ----------------------------------------------------------------------
    // Attaches the navigator's image as drawing target and pixel source, takes its size, puts
    // the view centre in its middle and its row length (row bytes / 4, truncated). A null or
    // invalid navigator is ignored. The navigator stays the caller's and must outlive its use.
    void SetTargetImage(CImNavigator* navigator);
    CImNavigator* Target() const { return target_; }
    // The view's size in pixels without a target (the view centre in its middle), so that a
    // view can be set up before its image is walked.
    void SetViewSize(int32_t viewWidth, int32_t viewHeight);
    // Forgets the target (before its navigator goes); drawing then draws nothing.
    void DetachTarget() { target_ = source_ = nullptr; }
    // The handle-suppression byte: view companions store handle positions only when it is 0.
    uint8_t HandlesSuppressed() const { return handlesSuppressed; }

    // ---- Projection ------------------------------------------------------------------------
    // Integer pixel (truncated toward zero) of a world point; a result beyond the 32-bit range
    // or not a number saturates (not a number gives 0).
    void ProjectPoint(const C3dVector& point, int32_t& x, int32_t& y) const;
    // Whether the world box projects wholly beside the image (every corner in front of the eye
    // and off one side by more than a pixel); false for an empty box.
    bool BoxOffImage(const SBoundingBox& box) const;
    // Float pixel of a view-space point, perspective unless orthographic; no divide is done
    // for a depth of 0 (the caller clips first).
    void ViewToPixel(const C3dVector& view, double& x, double& y) const;
    bool IsOrthographic() const { return (projectionBits & kOrthographicBit) && orthographic; }
    // From the view set-up: the centre of projection (the eye less the focal distance along
    // right x up) and the film corner in which pixel (0, 0) lies (the film is filmWidth by
    // filmHeight, centred on the eye in the plane of right and up).
    void ViewPlaneFrame(C3dVector& centreOfProjection, C3dVector& filmCorner) const;
    // The world ray through the centre of a pixel (x right, y down from the top-left): from
    // the centre of projection, or, for an orthographic camera under the camera projection
    // switch, from one forward vector behind the film point. The direction is not normalised:
    // the film point less the origin.
    void PixelToRay(int32_t x, int32_t y, C3dVector& origin, C3dVector& direction) const;

    // ---- Lines -----------------------------------------------------------------------------
    // Draws the segment a-b (object coordinates through the top matrix, or world coordinates
    // when worldSpace is set) with ground clipping, flattening and depth cue as switched.
    void DrawLine3D(const C3dVector& a, const C3dVector& b, bool worldSpace = false);
    // Draws the segments between pairs of points, each exactly as DrawLine3D draws it, but with
    // every point transformed and projected once (in the curved primitives' tables each point
    // ends four segments). pointAt(i) gives point i in object coordinates; pairAt(k, a, b) the
    // two ends of segment k; a pair naming a point at or beyond pointCount draws nothing.
    template <class PointAt, class PairAt>
    void DrawIndexedLines3D(uint32_t pointCount, const PointAt& pointAt, uint32_t pairCount, const PairAt& pairAt)
    {
        // Where there are fewer segments than points (a mesh's wire frame at a low
        // detail), a point is placed when a segment first names it, the call's stamp marking
        // those placed; else every point is placed first.
        SIndexedPoint* points = IndexedPoints_(pointCount);
        const bool sparse = pairCount < pointCount;
        uint32_t stamp = 0;
        if (points) {
            BeginIndexedSegments_();
            stamp = NextIndexedStamp_();
            if (!sparse) {
                for (uint32_t i = 0; i < pointCount; ++i)
                    points[i].world = pointAt(i);
                PlaceIndexedPoints_(points, pointCount, stamp);
            }
        }
        for (uint32_t k = 0; k < pairCount; ++k) {
            uint32_t a = pointCount, b = pointCount;
            pairAt(k, a, b);
            if (a >= pointCount || b >= pointCount)
                continue;
            if (points && !sparse) {
                DrawIndexedSegment_(points[a], points[b]);
            } else if (points) {
                SIndexedPoint& pa = points[a];
                if (pa.stamp != stamp)
                    PlaceIndexedPoint_(pa, pointAt(a), stamp);
                SIndexedPoint& pb = points[b];
                if (pb.stamp != stamp)
                    PlaceIndexedPoint_(pb, pointAt(b), stamp);
                DrawIndexedSegment_(pa, pb);
            } else {
                DrawLine3D(pointAt(a), pointAt(b));
            }
        }
    }
    // Whether the world point lies in front of the camera (beyond the camera plane by more
    // than the margin); false without a camera.
    bool IsInFront(const C3dVector& point) const;
    // Projects two view-space points (clipped at the near depth in perspective) and draws the
    // line between them.
    void ProjectLine(const C3dVector& a, const C3dVector& b);
    // A line between two float pixel positions in the current colour; nothing for a line
    // without extent.
    void DrawLine2D(double x1, double y1, double x2, double y2);
    // Draws the twelve edges of a box given in object coordinates.
    void DrawBox(const SBoundingBox& box);
    // Fills the pixel rectangle (all four edges included), cut to the target, with the colour
    // (0x00RRGGBB, written opaque).
    void FillRect(const CiRect& rect, uint32_t colour);
    // The view depth of a world point (its third view coordinate): below 0 behind the camera.
    double ViewDepth(const C3dVector& point) const;

    // ---- View set-up and scene drawing ----------------------------------------------------
    // The view of the camera for the target's size: world-to-view and view-to-world matrices,
    // focal distance, film size and scales, the pan as pixel offsets, the camera's projection
    // bits. Unless cameraProjection is set the lens is taken at film scale 1 (the camera keeps
    // its own). 0, or 16 without a camera.
    int32_t SetupView();
    // Draws the objects of the object list (the document's object table when none is given)
    // into the target: the horizon, then every object by DrawObject (with ground shadows a
    // flattened pass first), depth-cued by the scene's and the selection's depth ranges, and
    // the rubber band of a link drag. An interactive drawing drops to boxes once a drawing took
    // longer than the interactive budget, until a non-interactive drawing has come between.
    void DrawScene(bool interactive);
    // What a drawing that adds objects needs of the drawing of those before it.
    struct SKeptScene {
        SDepthRange range, selectionRange;  // its depth ranges (the selection's if selected)
        bool selected = false;              // one of its objects was selected
        uint32_t selectedDrawn = 0;         // drawnSelectedCount after it
        const CImVector* pixels = nullptr;  // its pixels, row by row, as wide as the target
    };
    // DrawScene that also gives, with ground shadows, a byte a pixel of the target (row by
    // row): 1 where the objects' own lines wrote, 0 elsewhere; without them, or when the target
    // had a pixel that was not opaque, linePixels is left empty.
    // With end, only the list's objects before end are drawn (their shadows and lines, as the
    // whole list's drawing draws them; its depth ranges are the whole list's).
    void DrawScene(bool interactive, std::vector<uint8_t>& linePixels, uint32_t end = UINT32_MAX);
    // Draws the list's objects from first on (up to end) as DrawScene draws them after those
    // before, over a target that holds the drawing kept of those before (with ground shadows
    // and the linePixels it gave, which gain the added objects' lines unless markLines is
    // false: then they are only read). False, drawing nothing, when a depth range now differs
    // (the earlier objects' colours would too), with a link drag, or when first is past the
    // list's end.
    bool DrawAddedObjects(bool interactive, uint32_t first, const SKeptScene& kept, std::vector<uint8_t>& linePixels,
                          uint32_t end = UINT32_MAX, bool markLines = true);
    // Draws one object in its colours at its detail; 0 (a non-zero answer would end the pass).
    int32_t DrawObject(C3dObject* object);
    // The line where the ground plane meets the sky at infinity, in (0, 127, 79), cut to the
    // image; nothing when the camera looks straight up or down.
    void DrawHorizonLine();
    // Draws the objects of the list in order and stops at the first that answers non-zero; that
    // answer, or 0.
    int32_t DrawObjectList(C3dObjectSpoolTable& list);
    // Fills the target with the background colour.
    void FillBackground();
    // Copies the saved background picture into picture, row by row from the top, each row as
    // wide as the narrower of the two; a saved picture with fewer rows is repeated downwards
    // until picture is full. Nothing when either picture is missing or invalid.
    void CopyBackground(CImage* picture);
    // The background picture becomes a copy of picture (made at its size the first time, resized
    // after) and the colour is no longer used; nothing for a null or invalid picture or when
    // the copy cannot be sized.
    void SetBackgroundPicture(CImage* picture);
    // The world bounds of every object of the list but suns (all) and of the pickable ones that
    // are selected or in a selected group (selected); a pickable object that shows its trajectory
    // adds its position keys to its box. An empty list leaves both reset. 0.
    static int32_t MeasureViewBounds(C3dObjectSpoolTable& list, SBoundingBox& all, SBoundingBox& selected);
    // The objects to draw: the given list, else the document's object table (null without one).
    C3dObjectSpoolTable* DrawnList() const;

    // ---- Matrix stack ----------------------------------------------------------------------
    // Pushes a copy of the matrix (false when the stack cannot grow); Pop keeps the bottom
    // entry.
    bool PushMatrix(const C34Matrix& matrix) { return matrixStack.Push(&matrix); }
    void PopMatrix()
    {
        if (matrixStack.Count() > 1)
            matrixStack.Pop();
    }
    const C34Matrix& TopMatrix() { return matrixStack.Top(); }

    // ---- Members ---------------------------------------------------------------------------
    int32_t normalDetail = 16;
    int32_t selectedDetail = 32;
    int32_t interactiveDetail = 8;
    int32_t interactiveBudget = 200;   // milliseconds
    int32_t detailLimit = 200;         // the level-of-detail limit (2000000000: none)
    C34Matrix selectionMatrix;
    SBoundingBox selectionBox;
    uint8_t selectionValid = 0;
    uint32_t selectionCount = 0;
    // How the selection box is measured (CSelectedBoundsTraversal's modes: 0 world-aligned,
    // 1 the object's frame when one object is selected, 2 relative to the camera).
    int32_t selectionMode = 0;
    CStackT<C34Matrix> matrixStack{32};
    C3dDocument* document = nullptr;
    C3dObject* camera = nullptr;
    C3dObjectSpoolTable* objectList = nullptr;   // null: the document's object table

    // Scene drawing state.
    uint32_t lastDrawTime = 0;        // milliseconds the previous scene drawing took
    uint8_t boxesLatched = 0;
    int32_t latchedDetail = 0;
    uint8_t interactive = 0;          // this drawing is interactive
    uint8_t lastInteractive = 0;      // the previous drawing was
    uint8_t buttonSeen = 0;           // a button press was queued during this drawing
    uint32_t pollTicks = 0;           // last look at the mouse queue
    uint32_t drawnSelectedCount = 0;  // selected objects drawn by the last non-shadow pass
    // A link drag in progress (set by the drag), its rubber band in view pixels and whether a
    // valid target is under the pointer.
    uint8_t linkMarking = 0;
    int32_t linkStartX = 0, linkStartY = 0, linkEndX = 0, linkEndY = 0;
    uint8_t linkTargetFound = 0;

    uint32_t currentColour = 0;       // colour of the next line
    uint32_t linePattern = 0;         // 0 solid, 1, 2, 4
    uint32_t highlightColour = 0;
    uint32_t objectColour = 0;        // near colour of the depth cue
    uint32_t fadedColour = 0;         // near colour of flattened (shadow) lines
    uint32_t backgroundColour = 0;    // far colour of the depth cue
    CImage* backgroundPicture = nullptr;  // owned; null until first set
    uint8_t noBackgroundPicture = 1;      // 1: the border shows the colour, not the picture

    uint8_t floatLines = 1;
    uint8_t groundClip = 1;           // clip at the ground plane, on the camera's side
    uint8_t groundShadows = 1;
    uint8_t hideUndergroundShadows = 0;  // the view's switch of shadows below the ground
    uint8_t depthCue = 1;
    uint8_t cameraProjection = 1;
    uint8_t pollMouse = 0;
    uint8_t flatten = 0;              // the ground-shadow pass: lines flattened onto y = 0
    uint8_t handlesSuppressed = 0;
    uint8_t showBelowGround = 0;      // marks of points below the ground are drawn apart
    float lineScale = 1.0f;
    float depthCueStrength = 0.5f;
    SDepthRange sceneRange;
    SDepthRange selectionRange;
    SDepthRange currentRange;         // depth origin and scale of the line being drawn

    // View set-up from the camera: world-to-view and view-to-world matrices, focal distance,
    // film size, the per-axis scales (1 / film size) and pixel offsets of the pan, the camera's
    // projection bits and the orthographic byte.
    C34Matrix viewMatrix;
    C34Matrix viewToWorld;
    float focal = 1.0f;
    float filmWidth = 1.0f;
    float filmHeight = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    uint32_t projectionBits = 0;
    uint8_t orthographic = 0;
    C3dVector eye, right, up, forward;
    float panX = 0.0f, panY = 0.0f;   // film offsets of the pan (scene units)
    float aspect = 1.0f;              // image width / height x the camera's aspect factor

    // Target image geometry (SetTargetImage).
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLength = 0;            // pixels per row
    float centreX = 0.0f;
    float centreY = 0.0f;

    CImage* workImage = nullptr;      // owned
    // The millisecond clock the scene drawing times itself with; null: the framework's timer.
    uint32_t (*clock)() = nullptr;

private:
    // A point of DrawIndexedLines3D: in the world (before flattening), in the view (after it)
    // and, when it lies beyond the near depth in perspective, its pixel position.
    struct SIndexedPoint {
        C3dVector world;
        C3dVector view;
        double x = 0.0, y = 0.0;
        bool projected = false;
        bool inside = false;  // the pixel position within the target and its margin
        uint32_t stamp = 0;   // the DrawIndexedLines3D call that placed it
    };
    // Room for n points (kept from drawing to drawing); null when there is none.
    SIndexedPoint* IndexedPoints_(uint32_t n);
    // A stamp no kept point holds (never 0).
    uint32_t NextIndexedStamp_();
    // Takes the point in object coordinates through the top matrix, the flattening and the
    // view, and projects it, as DrawLine3D takes a segment's end; it takes the stamp.
    void PlaceIndexedPoint_(SIndexedPoint& point, const C3dVector& object, uint32_t stamp) const
    {
        point.world = object;
        PlaceIndexedPoints_(&point, 1, stamp);
    }
    // The same for n points whose world holds their object coordinates.
    void PlaceIndexedPoints_(SIndexedPoint* points, uint32_t n, uint32_t stamp) const;
    // What every segment and point of one DrawIndexedLines3D call shares: the ground plane's
    // side, the target's pixels and the projection's terms.
    void BeginIndexedSegments_();
    void DrawIndexedSegment_(const SIndexedPoint& a, const SIndexedPoint& b);
    // DrawLine3D from world coordinates on: ground clipping, flattening, the view, depth cue
    // and the projection.
    void DrawWorldSegment_(C3dVector a, C3dVector b);
    // The line's colour under depth cue for the view depths of its ends.
    void DepthCueColour_(double za, double zb);
    // The stepping of a line already cut to the target: dx and dy of the line before the cut
    // give its slope, xMajor its major axis.
    void StepSegment_(double x1, double y1, double x2, double y2, double dx, double dy, bool xMajor);
    uint32_t Milliseconds_() const;
    bool DrawScene_(bool interactive, uint32_t first, uint32_t end, const SKeptScene* kept,
                    std::vector<uint8_t>* linePixels, bool markLines);
    // Clears the opacity's lowest bit of every pixel of the target; false when one was not opaque.
    bool MarkBeforeLines_();
    // Marks the opaque pixels (and adds them to the marks when keep) and makes every pixel opaque.
    void MarkAfterLines_(std::vector<uint8_t>& linePixels, bool keep);
    // Pixel stepper of an x-major or y-major line in 16.16 fixed point: the start point (major
    // and minor coordinate), the end coordinate on the major axis and the slope of the minor
    // coordinate per step. One pixel per column (x-major) or row, each write clipped.
    void StepLine(int32_t major, int32_t minor, int32_t majorEnd, int32_t slope, bool xMajor);

    CImNavigator* target_ = nullptr;
    CImNavigator* source_ = nullptr;
    std::vector<SIndexedPoint> indexedPoints_;
    struct {
        bool groundClip = false;
        bool above = false;          // the camera is on or above the ground
        double plane = 0.0;          // the kept side's limit
        CImVector* pixels = nullptr; // null when the target cannot be drawn into
        int32_t w = 0, h = 0;        // the drawable width and height
        // The placement's terms: the top matrix (null without one), flattening, perspective,
        // the focal distance, the pixel scales, the centre with the pan, the margin's far side.
        const C34Matrix* top = nullptr;
        bool flat = false, perspective = false;
        double focal = 0.0, sx = 0.0, sy = 0.0, cx = 0.0, ox = 0.0, cy = 0.0, oy = 0.0, maxX = 0.0, maxY = 0.0;
    } indexed_;
    uint32_t indexedStamp_ = 0;
    // The depth-cue blends of one pair of colours, by step, each made when its step is first met
    // (bit k of made: step k's blend is in colour[k]).
    struct {
        bool paired = false;
        uint32_t nearColour = 0, farColour = 0;
        uint32_t made[kDepthSteps / 32 + 1] = {};
        uint32_t colour[kDepthSteps + 1] = {};
    } depthBlend_;
};

// Cuts the segment to the rectangle [lo x, hi x] x [lo y, hi y]; false when nothing of it
// lies inside. A cut end takes the boundary's value exactly and only the other coordinate is
// interpolated, so that far-away ends lose no precision on the axis that is cut.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double loX, double loY, double hiX, double hiY);

// A value in 16.16 fixed point (x 65536, truncated toward zero), clamped to the 32-bit range;
// not a number gives 0.
int32_t ToFixed16(double value);
