#pragma once
// C3dCamera: a scene camera. It is placed like any object; its view looks along the Z row of
// its world matrix, its Y row is up and its translation row the eye. The lens is a field of
// view, a film scale (film height 0.00001 x scale), an aspect factor, a pan and a zoom per axis.
// Its orientation is held as angles: pitch (about the camera's own X axis) and yaw (about world
// Y) give the rotation of the transform matrix M; the bank (roll about the camera's own view
// axis) is the rotation of the origin matrix O, which applies before M. Seven camera channels
// animate the angles, the bank and the lens; the record adds a 168-byte camera part to the
// object's.

#include <memory>

#include "quarn/scene/3dObject.h"

struct C3dViewgrid;
class CGarnetCamera;

class C3dCamera : public C3dObject {
public:
    static constexpr double kDefaultViewAngle = 1.047197551197;  // 60 degrees
    static constexpr double kOrthographicFilmScale = 5200000.0;
    static constexpr uint32_t kCameraChannelCount = 14;
    static constexpr uint32_t kFirstCameraChannel = 7;
    static constexpr uint32_t kLensChannels = 7;  // channels 7 .. 13
    static constexpr uint32_t kCameraPartSize = 168;

    // Main flag word: the four exclusive centring modes, the bit set whenever one is not none,
    // the current camera inside a written record, wrapping of the pitch and yaw increments.
    enum : uint32_t {
        kCentreOnScene = 0x2000,
        kCentreOnSelection = 0x4000,
        kCentreOnItself = 0x8000,
        kCentreNone = 0x10000,
        kCentred = 0x20000,
        kCentreModes = kCentreOnScene | kCentreOnSelection | kCentreOnItself | kCentreNone,
        kWrapAngles = 0x1000000,
        kCurrentInRecord = 0x20000000,
        kTransformChanged = 0x80000000,
    };
    // Attribute flag word: the projection bits, and the bits of every standard camera.
    enum : uint32_t {
        kPerspective = 0x4000,
        kOrthographic = 0x8000,
        kProjectionBit3 = 0x10000,
        kProjectionBit4 = 0x80000,
        kStandardAttributes = 0x1 | 0x400000,
    };
    // Key-pending bits of the camera channels (channel 7 .. 13), and the orientation changed
    // through the transform (the angles are read back from it first).
    enum : uint32_t {
        kPendingAngles = 0x80,
        kPendingBank = 0x100,
        kPendingFieldOfView = 0x200,
        kPendingPanX = 0x400,
        kPendingPanY = 0x800,
        kPendingZoomX = 0x1000,
        kPendingZoomY = 0x2000,
        kPendingTransformTurn = 0x8,
    };

    // The channel resource ids of a read record, kept until the channel timelines are loaded.
    class C3dCameraLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dBaseCamera"; }
        int32_t channelIds[kLensChannels] = {};
    };

    C3dCamera();
    ~C3dCamera() override;

    uint32_t FamilyCode() const override { return FourCC("camr"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("camr") || C3dObject::IsFamily(code); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    const char* ResourceTypeName() const override { return "C3dBaseCamera"; }
    C3dObject* CreatorCallback() const override;
    // Lens at its defaults: 60 degrees, film scale 1, aspect 1, no pan, zoom 1.
    void SetDefaults() override;
    // The object's values and then the angles, the bank and the seven lens values.
    int32_t CopyValuesTo(C3dBase* other) const override;
    void DropLoadLink() override;

    // ---- Record ----
    uint32_t PersistentSize() const override { return C3dObject::PersistentSize() + kCameraPartSize; }
    // The object's record, then the camera part (swapped when the record's leading word is not
    // 1); 8 when the part is cut short, 9 without memory for the link. Cameras named after the
    // orthographic views (and view dots of such a view) become orthographic at film scale
    // 5200000.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The object's record (flag 0x20000000 marking the document's current camera), then the
    // camera part; 21 when the block is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The keyed camera channels under free ids (0 for the others), then the object's entries.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The camera channels' entries (1 when one cannot be removed), then the object's.
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    // The object's load, then the camera channels the record named: a missing bank timeline is
    // passed over, any other failure answered.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    int32_t CameraChannelResourceId(uint32_t channel) const
    {
        return channel >= kFirstCameraChannel && channel < kCameraChannelCount
                   ? channelIds_[channel - kFirstCameraChannel]
                   : 0;
    }
    // The resource type of a camera channel's timeline entry (channel 7 .. 13), else null.
    static const char* CameraChannelResourceType(uint32_t channel);

    // ---- Channels ----
    // Channels 3 to 5 do not exist for a camera: asking for their timeline makes none.
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kCameraChannelCount; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // While the clock evaluates: the object's channels, the orientation from the angles (from
    // the path for a camera oriented along it), the bank into the origin matrix.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // Keys the pending camera channels (angles read back from the transform first when it was
    // turned), then the object's; nothing unless the clock evaluates or force is set.
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;

    // ---- Placement ----
    // The director camera is never seen in the views.
    bool IsVisible() const override;
    // Keeps the camera's world position and points its Z axis at the target.
    int32_t SetTrackTarget(C3dObject* target) override;
    // The object's aim, then the angles read back from the transform.
    int32_t AimAtTarget() override;
    // The rotation of M from yaw and pitch, keeping its translation: rows X = (cos yaw, 0,
    // -sin yaw), Y = (0, 1, 0), Z = (sin yaw, 0, cos yaw), then turned by pitch about that X
    // axis. Caches become stale.
    void UpdateOrientation();
    // Pitch and yaw take the fractions of a.x and a.y within one turn while the whole turns
    // they hold stay; a.z is ignored. Then UpdateOrientation.
    void SetAngles(const C3dVector& a);
    // The pitch and yaw that the main matrix's rotation gives (the inverse of UpdateOrientation,
    // each within (-pi, pi]), with 0 as the third value.
    C3dVector& CurrentAngles(C3dVector& out);
    // Adds to the pitch or the yaw (wrapped to one turn when main flag 0x1000000 is set); the
    // orientation is rebuilt by the caller.
    void AddPitch(double delta);
    void AddYaw(double delta);
    // Yaw and pitch reduced to one turn (fmod), then UpdateOrientation.
    void WrapAngles();
    // The origin matrix's rotation becomes the bank about Z; its translation stays.
    void ApplyBank();
    // Puts the eye at an offset measured along the camera's own axes: the origin location.
    void SetOriginOffset(const C3dVector& offset);
    // Turns the camera to look at the point, keeping its world position (with moveFirst it is
    // first placed at the point): pitch and yaw from the direction, the bank kept; pending key
    // bit 0x80 set and the change notified. A point at the eye leaves the angles as they are.
    int32_t AimAt(const C3dVector& point, bool moveFirst);
    // The point becomes the camera's interest point and the camera aims at it from where it is.
    int32_t SetTargetAndAim(const C3dVector& point);

    // ---- Shape: a square pyramid, apex (0, 0, -1), square face z = 1, |x|, |y| <= 1 ----
    static constexpr uint32_t kWireVertexCount = 7;
    static constexpr uint32_t kWireEdgeCount = 8;
    // The glyph's points from the camera box: the square face's corners (-1, 1, 1), (1, 1, 1),
    // (1, -1, 1), (-1, -1, 1), the apex (0, 0, -1), the origin and the aim point (0, 0, 2); and
    // its edges, the square and the four lines to the apex (the last two points join none).
    static void WireVertices(C3dVector out[kWireVertexCount]);
    static const int32_t kWireEdges[kWireEdgeCount][2];
    // The box (-1, -1, -1) - (1, 1, 1) shared by every camera.
    const SBoundingBox& LocalBounds() override;
    // Extends the box by the glyph's seven points through the matrix.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    // The nearest face of the pyramid within the ray's limits (the square face first, then the
    // four sides); a camera keeps no per-thread state, so both forms are one.
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    // Strictly inside the pyramid: -1 < z < 1 and |x|, |y| < (z + 1) / 2 in object space.
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    // The glyph in the view: nothing (answering true) when not shown in views; else the aim
    // indicator (a line to the interest point with its mark, to the track target, or the axis
    // line when the origin matrix is at rest), the main camera's frustum when shown, and the
    // pyramid's edges (false, the box instead, for a camera shown as a box). Unless the view
    // only picks, the screen points of the axis are stored.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The symbol in the OpenGL preview through the kernel camera: the main camera's frustum
    // points and the camera box, red when selected, blue as a link target, else the family's
    // colour.
    void DrawOverlay(const CGarnetRenderStyle& style, int32_t pass) override;

    // ---- Ray group: a camera is hit by nothing ----
    bool IntersectAll(SRay&) override { return true; }
    bool IntersectAllMT(SRay&) override { return true; }
    double InsideValue(const C3dVector&) override { return 1.0; }
    double InsideValueMT(const C3dVector&, int32_t) override { return 1.0; }
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t PrimitiveCount() const override { return 0; }

    // The lens and axes for a viewport of the size (pixels). Film: 0.00001 x film scale high and
    // aspect x aspect factor times that wide; the focal distance puts that film width at 0.8 x
    // the view angle (at most 179 degrees); then the zoom widens the film and the pan is a
    // fraction of it. Axes are unit: up and forward the world matrix's Y and Z rows, right
    // = up x forward; eye its translation row.
    struct SViewParameters {
        C3dVector eye, right, up, forward;
        double focalDistance = 0.0;
        float filmWidth = 0.0f, filmHeight = 0.0f;
        float panX = 0.0f, panY = 0.0f;
    };
    void GetViewParameters(SViewParameters& out, int32_t viewportWidth, int32_t viewportHeight);

    // The preview kernel's camera of this camera, made on first use; null without memory.
    CGarnetCamera* EnsureGarnetCamera();
    CGarnetCamera* GarnetCamera() const { return previewCamera_.get(); }

    // Lens.
    double viewAngle = kDefaultViewAngle;
    double filmScale = 1.0;
    double aspectFactor = 1.0;
    double panX = 0.0;
    double panY = 0.0;
    double zoomX = 1.0;
    double zoomY = 1.0;
    // Orientation angles (channel 7): x pitch, y yaw, z a third angle every writer keeps at 0.
    C3dVector angles;
    // The angles, writable: callers change them in place and then rebuild the orientation.
    C3dVector& GetAngles() { return angles; }
    double& pitch = angles.x;
    double& yaw = angles.y;
    double& furtherAngle = angles.z;
    // The bank (channel 8), radians.
    double roll = 0.0;
    // Holds the film scale while a drawing context computes at film scale 1.
    double savedFilmScale = 1.0;
    // The orthographic view a view-dot camera shows (1 top .. 6 bottom; 0 none).
    int32_t viewIndex = 0;
    // Where the last wire-frame drawing put the centre of the camera's face and its axis end,
    // for hit tests in the view.
    int32_t baseScreenPoint[2] = {0, 0};
    int32_t axisScreenPoint[2] = {0, 0};
    // Whether the view point (x, y) lies within 3 pixels of the aim line between those two
    // points (inside the line's span). A camera that is hidden from the view's picks (state
    // flags 0x2, 0x400), linked to a parent, or whose world transform cannot be inverted is
    // never hit.
    bool AimLineHit(int32_t x, int32_t y);
    uint8_t showInterestPoint = 0;
    // 0: the camera cannot be picked in the views (1 after SetDefaults).
    uint8_t pickByte = 1;
    uint8_t PickByte() const override { return pickByte; }
    uint8_t showFrustum = 1;
    uint8_t showInViews = 1;
    C3dVector interestPoint;
    // How the camera moves: 0 tracking, 1 centred on its target, 2 tripod, 3 free.
    int32_t cameraMode = 0;

private:
    // The mark of the interest point around its screen point.
    void DrawInterestMark_(C3dDraw& draw, int32_t x, int32_t y);
    static int32_t BindCameraChannel_(w3dCTimelineList& list, uint32_t channel, C3dCamera& camera, bool create);
    // The bank written into the origin matrix's rotation, the transform marked changed.
    void BankChanged_();

    C3dCameraLink* cameraLink_ = nullptr;
    bool keepCameraLink_ = false;  // while the object's load drops its own link
    std::unique_ptr<CGarnetCamera> previewCamera_;
    int32_t channelIds_[kLensChannels] = {};
};

// A new valid camera with its defaults, added to the database when one is given: of the class
// the database's creator table gives cameras, else a C3dCamera. 9 without memory, 13 when not
// valid (or the creator made none), 14 when the creator made no camera, or the database's error
// (the camera disposed of); out stays null on failure.
int32_t CreateCamera(C3dCamera*& out, C3dBaseSys* database);
// CreateCamera, then the name.
int32_t CreateNamedCamera(C3dCamera*& out, const char* name, C3dBaseSys* database);

// The view frame a render reads for the camera and an image of the size: axes, eye, view plane
// and pan from the lens computed with a film scale of 1 (the camera keeps its own), the camera's
// attribute flags as projection flags and width / height x aspect factor as panorama scale.
void FillViewgrid(C3dViewgrid& grid, C3dCamera& camera, int32_t width, int32_t height);

// Whether the point lies within 3 pixels of the screen line from a to b: a vertical or horizontal
// line across its span, a sloped one inside its bounding box by the distance along the shorter axis.
bool AimLineHit(const C2iVector& a, const C2iVector& b, const C2iVector& point);
