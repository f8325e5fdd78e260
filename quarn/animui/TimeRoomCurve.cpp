// The time room's curve area: the velocity (ease) curve of one channel, the curve track, drawn
// with its key lines, points and the current time; its editing with the pointer (points added,
// moved, removed and changed in kind; the view zoomed by a rubber band, zoomed back and panned);
// and the eight preset slots that keep curves as small pictures, read from and written to the
// preset files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/render/RenderUtilities.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/ViewLines.h"

namespace {

namespace fs = std::filesystem;

// Colours of the curve area (list 0 of the room's resources).
enum : int32_t {
    kTimeRoomCurveBackground = 0,
    kTimeRoomCurveKeyLine = 1,
    kTimeRoomCurveLine = 3,
    kTimeRoomCurvePoint = 4,
    kTimeRoomCurveProtected = 5,
    kTimeRoomCurveTime = 6,
    kTimeRoomCurveTimeArrow = 7,
};
constexpr float kTimeRoomCurveDefaultScale = 0.98f;
// The distance is tested on x and y apart, so the hit area is a square of 9 by 9 pixels centred on
// the point, not a circle.
constexpr int32_t kTimeRoomCurveHitPixels = 4;
constexpr int32_t kTimeRoomCurvePointCursor = 124;
constexpr int32_t kTimeRoomCurveEndCursor = 110;
constexpr int32_t kTimeRoomCurveOnCurveCursor = 107;
constexpr int32_t kTimeRoomCurveZoomOutCursor = 120;
constexpr int32_t kTimeRoomCurvePanCursor = 108;
constexpr int32_t kTimeRoomCurveZoomCursor = 121;

// A rectangle from its left, top, right and bottom (CiRect takes top first).
CiRect TimeRoomCurveRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return CiRect(top, left, bottom, right);
}

// A picture walked for drawing: lines through a C3dDraw, pixels and squares straight in.
class CTimeRoomCurvePainter {
public:
    // Binds the drawing to the whole picture. A null picture or a navigator that is not valid
    // leaves navigator_ empty and the size at 0, so callers test IsValid() before they draw.
    explicit CTimeRoomCurvePainter(CImage* picture)
    {
        if (!picture)
            return;
        const CiRect all = picture->TotalArea();
        navigator_ = std::make_unique<CImNavigator>(picture, &all, true, true);
        if (!navigator_->IsValid()) {
            navigator_.reset();
            return;
        }
        draw_.SetTargetImage(navigator_.get());
        width = navigator_->TotalX();
        height = navigator_->TotalY();
    }
    // The target is detached while the navigator still exists; the members are destroyed only
    // after this body has run.
    ~CTimeRoomCurvePainter() { draw_.DetachTarget(); }
    CTimeRoomCurvePainter(const CTimeRoomCurvePainter&) = delete;
    CTimeRoomCurvePainter& operator=(const CTimeRoomCurvePainter&) = delete;

    bool IsValid() const { return navigator_ != nullptr; }
    // The corners given to FillRect are inclusive here, as Pixel shows by passing the same corner
    // twice. That is why the far corner is width - 1 and height - 1.
    void Clear(uint32_t colour) { draw_.FillRect(TimeRoomCurveRect(0, 0, width - 1, height - 1), colour); }
    void Colour(uint32_t colour) { draw_.currentColour = colour & 0xFFFFFFu; }
    // A line clipped to the picture less its one-pixel border.
    void Line(float x0, float y0, float x1, float y1)
    {
        SLineContext bounds;
        bounds.width = width;
        bounds.height = height;
        if (ClipLineToImage(bounds, x0, y0, x1, y1))
            draw_.DrawLine2D(x0, y0, x1, y1);
    }
    // A line cut to the picture only (the rubber band and the key lines reach its edges).
    void FreeLine(float x0, float y0, float x1, float y1) { draw_.DrawLine2D(x0, y0, x1, y1); }
    void Pixel(int32_t x, int32_t y, uint32_t colour) { draw_.FillRect(TimeRoomCurveRect(x, y, x, y), colour); }
    void Row(int32_t y, int32_t x0, int32_t x1, uint32_t colour) { draw_.FillRect(TimeRoomCurveRect(x0, y, x1, y), colour); }
    void Column(int32_t x, int32_t y0, int32_t y1, uint32_t colour) { draw_.FillRect(TimeRoomCurveRect(x, y0, x, y1), colour); }
    // The 3 x 3 outline around a pixel.
    void Marker(int32_t x, int32_t y, uint32_t colour)
    {
        Row(y - 1, x - 1, x + 1, colour);
        Row(y + 1, x - 1, x + 1, colour);
        Pixel(x - 1, y, colour);
        Pixel(x + 1, y, colour);
    }

    int32_t width = 0;
    int32_t height = 0;

private:
    std::unique_ptr<CImNavigator> navigator_;
    C3dDraw draw_;
};

// The application's spool: the preset files' records are read and written through it.
CSpoolSys* TimeRoomCurveScratch(CAppl* appl)
{
    return appl ? appl->SpoolEnv() : nullptr;
}

// Rounds to the nearest pixel with halves going up, also below zero: 2.5 gives 3 and -2.5 gives
// -2. A plain cast would pull negative positions towards zero and shift points that lie left of or
// above the picture.
int32_t TimeRoomCurveRound(float v) { return int32_t(std::floor(v + 0.5f)); }

} // namespace

// ---- Set-up ----------------------------------------------------------------------------------------

int32_t CTimeRoom::SetupCurveArea_(CResourceEnv& env)
{
    // Builds the curve picture, the colours, the empty slot's picture and the preset table, in
    // that order because the later steps draw with what the earlier ones made. A second call keeps
    // the pictures already built and reads the presets again.
    auto* area = dynamic_cast<CImElement*>(curveArea_);
    if (!area)
        return kErrNotFound;
    if (!curvePicture_) {
        CImParms parms;
        const CiRect box = area->Location();
        auto* picture = new (std::nothrow)
            CImage(CImCreation(SpoolEnv(), uint32_t(box.Width()), uint32_t(box.Height())), parms);
        if (!picture)
            return kErrOutOfMemory;
        // Until the area has accepted the picture this function owns it, so a failure deletes it
        // here. curvePicture_ is set after that point and therefore holds just a picture that is
        // in use.
        if (!picture->IsValid() || area->SetImage(picture, false, true, false, false, false) != kNoErr) {
            delete picture;
            return kErrOutOfMemory;
        }
        curvePicture_ = picture;
    }
    // The colours of the curve area; the built-in ones stand for a missing list or entry.
    CIxColor colours(env, 0, CIxColor::kNone);
    if (colours.IsValid())
        for (uint32_t i = 0; i < kCurveColourCount && i < colours.Entries(); ++i)
            curveColours_[i] = colours.Color(i).Get() & 0xFFFFFFu;
    // An empty slot shows a blank picture of the slot's size, drawn in the area's background.
    const CiRect slot = presetSlots_[kPresetSlots - 1]->Location();
    // The last slot's size serves for the empty picture and for the thumbnails of all slots. The
    // colours must have been read by now, since the background and the frame are painted once and
    // kept.
    if (!emptySlot_) {
        CImParms parms;
        emptySlot_.reset(new (std::nothrow)
                             CImage(CImCreation(SpoolEnv(), uint32_t(slot.Width()), uint32_t(slot.Height())), parms));
        if (!emptySlot_ || !emptySlot_->IsValid())
            return kErrOutOfMemory;
        CTimeRoomCurvePainter paint(emptySlot_.get());
        if (!paint.IsValid())
            return kErrOutOfMemory;
        paint.Clear(curveColours_[kTimeRoomCurveBackground]);
        paint.Row(0, 0, paint.width - 1, curveColours_[kTimeRoomCurveKeyLine]);
        paint.Row(paint.height - 1, 0, paint.width - 1, curveColours_[kTimeRoomCurveKeyLine]);
        paint.Column(0, 0, paint.height - 1, curveColours_[kTimeRoomCurveKeyLine]);
        paint.Column(paint.width - 1, 0, paint.height - 1, curveColours_[kTimeRoomCurveKeyLine]);
    }
    // The slots' resource pictures give way to the presets' pictures.
    if (!slotsShowPresets_)
        for (CImElement* s : presetSlots_)
            s->SetImage(emptySlot_.get(), false, true, false, false, false);
    // Set before the presets are loaded, because ReleaseImages, StartPresetList and
    // ShowPresetSlots leave the slots alone while this is false.
    slotsShowPresets_ = true;
    // The straight curve and the factory presets, then the user's. A preset file that cannot be
    // used leaves the presets read so far: the room itself still opens.
    ReleaseImages();
    // The user's presets are placed around the factory ones, so they are read only after the
    // factory file has loaded without an error.
    if (LoadVelocityPresets(slot.Width(), slot.Height()) == kNoErr)
        LoadUserPresets(slot.Width(), slot.Height());
    if (presets_.empty())
        ResetVelocityPresets(presets_);
    // One empty preset to store into when every slot is taken.
    if (std::all_of(presets_.begin(), presets_.end(), [](const CAccelPreset& p) { return p.IsFilled(); }))
        presets_.emplace_back();
    presetOffset_ = 0;
    ShowPresetSlots();
    return kNoErr;
}

// Gives the folders that VelocityPresetPath puts before the file names: index 0 for the factory
// presets, index 1 for the user's. An empty string leaves the choice of folder to the
// application's own lookup.
void CTimeRoom::SetPresetRoots(const std::string& factory, const std::string& user)
{
    presetRoots_[0] = factory;
    presetRoots_[1] = user;
}

// ---- Curve track -----------------------------------------------------------------------------------

void CTimeRoom::ShowCurveTexts_(bool show)
{
    // Either text may be missing from the room, so each is tested by itself.
    for (CTxElement* text : {channelText_, itemText_})
        if (text) {
            if (show)
                text->Show(true);
            else
                text->Hide(true);
        }
}

// Drops the pointers without following them, so it does not need the track or its item to exist
// still. ClearCurveTrack is the variant that also takes the marks off the name and the timeline.
void CTimeRoom::ForgetCurveTrack_()
{
    curveTrack_ = nullptr;
    curveItem_ = nullptr;
    curveName_ = nullptr;
    curve_ = nullptr;
    ShowCurveTexts_(false);
}

// The style and the mark are taken off through the old pointers, so this has to come before
// ForgetCurveTrack_ sets them to null. With restyle false the name element is not touched.
void CTimeRoom::ClearCurveTrack(bool restyle)
{
    if (restyle && curveName_)
        SetNameStyle_(curveName_, 0);
    if (curveTrack_)
        curveTrack_->SetRoomFlags(w3dCTimelineBase::kCurveTrackMark, false);
    ForgetCurveTrack_();
}

// Sets the curve track straight from an item and its timeline, without a name element: no name is
// highlighted and the two texts stay hidden. Null for either one just clears the track. curve_ may
// end up null, which the drawing shows as the straight curve.
int32_t CTimeRoom::SetCurveTrack(C3dAnimBase* item, w3dCTimelineBase* timeline)
{
    ClearCurveTrack(true);
    if (!item || !timeline)
        return kNoErr;
    curveItem_ = item;
    curveTrack_ = timeline;
    curve_ = timeline->GetAccelEngine();
    timeline->SetRoomFlags(w3dCTimelineBase::kCurveTrackMark, true);
    return kNoErr;
}

// Makes the channel in the name's row the curve track. A null name, or a row without a timeline,
// changes nothing.
int32_t CTimeRoom::SelectCurveTrack(CTxElement* name)
{
    CTLInfo* entry = name ? RowEntry_(RowOf_(name)) : nullptr;
    if (!entry || !entry->timeline)
        return kNoErr;
    // The same track chosen through another name element needs only the new pointer; clearing and
    // marking again would reset texts and styles for nothing.
    if (entry->timeline == curveTrack_ && entry->item == curveItem_) {
        curveName_ = name;
        return kNoErr;
    }
    // A curve runs between a first and a last key, so a channel with fewer than two keys has none
    // to show and the old track is dropped as well.
    if (entry->timeline->KeyCount() < 2) {
        ClearCurveTrack(true);
        return kNoErr;
    }
    // The old track is cleared first: clearing resets the style of the old name and hides the
    // texts, which would undo the marking below if it came later.
    ClearCurveTrack(true);
    SetNameStyle_(name, 1);
    name->Invalidated(true);
    curveName_ = name;
    curveItem_ = entry->item;
    curveTrack_ = entry->timeline;
    curve_ = curveTrack_->GetAccelEngine();
    curveTrack_->SetRoomFlags(w3dCTimelineBase::kCurveTrackMark, true);
    // The item's name (the camera, sun and sky by their special names) and the channel's.
    CTLInfo item;
    // An entry that carries the item alone, so that EntryName is asked about the item and not
    // about the channel of the row.
    item.item = entry->item;
    char text[C3dBase::kNameSize + 4];
    EntryName(item, text, sizeof text);
    if (itemText_)
        SetTxLocalString(itemText_, text[0] ? text : " ", false, -1);
    // text is reused for the channel, and a failed lookup empties it so that the item's name
    // cannot show up in the channel's place.
    if (entry->item->GetChannelName(uint32_t(entry->channel), text, sizeof text) != kNoErr)
        text[0] = 0;
    if (channelText_)
        SetTxLocalString(channelText_, text[0] ? text : " ", false, -1);
    ShowCurveTexts_(true);
    return kNoErr;
}

// ---- Drawing ---------------------------------------------------------------------------------------

C2Vector CTimeRoom::CurveToPixel(double x, double y) const
{
    // Maps a curve coordinate of 0 to 1 to picture pixels; y is flipped because rows count
    // downwards, and centreY is therefore measured from the top too. With a 200 by 100 picture,
    // scale 1 and centre 0.5, the point (0.25, 0.25) lands at x = 200 * (-0.25 + 0.5) = 50 and y =
    // 100 * (0.25 + 0.5) = 75. Without a picture the result is (0, 0).
    const float w = curvePicture_ ? float(curvePicture_->UnitsPerRow()) : 0.0f;
    const float h = curvePicture_ ? float(curvePicture_->TotalRows()) : 0.0f;
    const float z = curveView_.scale;
    return C2Vector(w * ((float(x) - curveView_.centreX) * z + 0.5f),
                    h * (((1.0f - float(y)) - curveView_.centreY) * z + 0.5f));
}

// Paints nothing itself: it marks the area and its two scales as needing a redraw, since the
// scales depend on the same view as the curve.
int32_t CTimeRoom::BlitCurveArea()
{
    if (curveArea_ && Visible()) {
        curveArea_->Invalidated(true);
        for (CElement* scale : {curveScaleTop_, curveScaleRight_})
            if (scale)
                scale->Invalidated(true);
    }
    return kNoErr;
}

int32_t CTimeRoom::DrawCurveScale(CElement* element, uint32_t layer, CImage* surface)
{
    CTimeRoom* room = CTimeRoom::OfElement(element);
    if (layer != 1 || !element || !surface || !room || !room->curvePicture_)
        return kNoErr;
    // One function draws both scales; the element tells which. The right scale shows y and the
    // other one x.
    const bool vertical = element == room->curveScaleRight_;
    const CiRect box = element->LocalLocation();
    const CiRect visible = CiRect::Intersection(box, surface->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    // Pixels of the curve area for a curve coordinate, along the scale.
    const auto at = [room, vertical](double v) {
        const C2Vector p = room->CurveToPixel(v, v);
        return vertical ? double(p.y) : double(p.x);
    };
    // Pixels between two ticks, a tick being a tenth of the curve. A 200 pixel wide picture at
    // scale 1 gives 20.
    const double step = std::fabs(at(0.1) - at(0.0));
    const int32_t extent = vertical ? box.Height() : box.Width();
    // Ticks closer than two pixels would merge into a solid bar, so none are drawn. The test also
    // keeps the divisions below away from zero.
    if (step < 2.0)
        return kNoErr;
    // The tenths that fall inside the scale.
    const double a = (0.0 - at(0.0)) / (at(0.1) - at(0.0)), b = (double(extent) - at(0.0)) / (at(0.1) - at(0.0));
    // a and b are the tick numbers at the two ends of the scale. The side scale runs downwards, so
    // a is the larger one there and min and max put them in order. One tick is added at each end
    // against rounding; the loops drop those that fall outside.
    const int64_t first = int64_t(std::floor(std::min(a, b))) - 1, last = int64_t(std::ceil(std::max(a, b))) + 1;
    const CImVector colour = room->curveScaleFont_ ? room->curveScaleFont_->Color() : CImVector(0xFFA0A4ABu);
    {
        CiRect whole = surface->TotalArea();
        CImNavigator nav(surface, &whole, true, true);
        if (!nav.IsValid())
            return kErrOutOfMemory;
        // Positions are computed in the element's coordinates while the surface may start
        // elsewhere, so its logical origin is subtracted before a pixel is written.
        const C2iVector origin = surface->LogicalOrigin();
        for (int64_t k = first; k <= last; ++k) {
            const int32_t along = int32_t(std::lround(at(double(k) / 10.0)));
            if (along < 0 || along >= extent)
                continue;
            // Every fifth tick, a half or a whole, is drawn longer: 6 pixels instead of 3 on the
            // side scale, the full height instead of half on the top one.
            const int32_t depth = vertical ? (k % 5 == 0 ? 6 : 3) : (k % 5 == 0 ? box.Height() : box.Height() / 2);
            for (int32_t i = 0; i < depth; ++i) {
                const C2iVector p = vertical ? C2iVector(box.left + i, box.top + along)
                                             : C2iVector(box.left + along, box.bottom - 1 - i);
                // The surface may cover just a part of the scale, and a write outside that part
                // would fall beyond its pixels.
                if (visible.InOpenR(p))
                    *nav.AtAbs(p.x - origin.x, p.y - origin.y) = colour;
            }
        }
    }
    // Values beside the side scale's ticks: every tick when they are 12 pixels apart, else
    // every fifth.
    if (!vertical || !room->curveScaleFont_)
        return kNoErr;
    const int64_t every = step >= 12.0 ? 1 : 5;
    for (int64_t k = first; k <= last; ++k) {
        if (k % every != 0)
            continue;
        const int32_t along = int32_t(std::lround(at(double(k) / 10.0)));
        // Values within 4 pixels of the ends are left out, as their text would be cut off.
        if (along < 4 || along > extent - 4)
            continue;
        char text[16];
        std::snprintf(text, sizeof text, "%g", double(k) / 10.0);
        const C2Vector origin(float(box.left + 8), float(box.top + along));
        // The text is measured at the tick first and then moved by the distance from its middle to
        // the tick. With the tick at 50 and bounds from 42 to 50, the drop is 50 - 42 - 4 = 4
        // pixels.
        const CiRect bounds = room->curveScaleFont_->Bounds(text, origin, CIntlSupport::kDefaultEncoding);
        // The text's middle on the tick.
        const float drop = bounds.Empty() ? 0.0f : origin.y - float(bounds.top) - float(bounds.Height()) * 0.5f;
        if (int32_t err = room->curveScaleFont_->Draw(text, C2Vector(origin.x, origin.y + drop), surface,
                                                      CIntlSupport::kDefaultEncoding))
            return err;
    }
    return kNoErr;
}

int32_t CTimeRoom::DrawVelocityCurve(w3dCAccelEngine* curve)
{
    // Redraws the whole picture in layers: background, key lines, curve with its points, current
    // time and rubber band, so that the later ones stay visible over the earlier. The curve may be
    // null. Without a curve track neither key lines nor a curve are drawn.
    if (!curvePicture_)
        return kNoErr;
    CTimeRoomCurvePainter paint(curvePicture_);
    if (!paint.IsValid())
        return kErrOutOfMemory;
    const int32_t w = paint.width, h = paint.height;
    auto pixel = [this](double x, double y) { return CurveToPixel(x, y); };
    paint.Clear(curveColours_[kTimeRoomCurveBackground]);
    w3dCTimelineBase* timeline = curveTrack_;
    if (timeline) {
        // One line per key at the height where the curve reaches that key.
        const uint32_t keys = timeline->KeyCount();
        const double first = timeline->FirstKeyTime();
        const double span = timeline->Duration();
        for (uint32_t i = 0; i < keys; ++i) {
            const w3dCKeyframeBase* key = timeline->KeyAt(int32_t(i));
            if (!key)
                continue;
            // The key's place between the first and the last key. Keys at 10, 20 and 50 give 0,
            // 0.25 and 1. Keys that share one time have no span and are put at 0 instead of
            // dividing by zero.
            const double c = span != 0.0 ? (key->time - first) / span : 0.0;
            // The first key of an unzoomed view falls one row below the picture: it is kept
            // on the last row.
            const float y = pixel(0.0, c).y;
            if (y >= 0.0f && y <= float(h))
                paint.Row(std::min(int32_t(y), h - 1), 0, w - 1, curveColours_[kTimeRoomCurveKeyLine]);
        }
    }
    paint.Colour(curveColours_[kTimeRoomCurveLine]);
    if (timeline && curve && curve->PointCount() >= 2) {
        // The points may have been moved since the last drawing, so the walk begins without a
        // cached segment and prepares each one before its control points and curve points are
        // read.
        curve->SetCachedSegment(-1);
        const uint32_t n = curve->PointCount();
        // n points make n - 1 segments, hence m + 1 < n.
        for (uint32_t m = 0; m + 1 < n; ++m) {
            if (int32_t err = curve->PrepareSegment(int32_t(m), true))
                return err;
            const STimeMap& start = curve->Point(m);
            // The control polygon is drawn for curved segments only, and before the curve, so the
            // curve stays on top of it. The line colour is set back afterwards for the curve
            // itself.
            if (showHandles && (start.flags & STimeMap::kCurved)) {
                C2Vector q[4];
                for (int32_t k = 0; k < 4; ++k)
                    q[k] = pixel(curve->ControlPoint(k).x, curve->ControlPoint(k).y);
                paint.Colour(0x7766);
                paint.Line(q[0].x, q[0].y, q[1].x, q[1].y);
                paint.Colour(0x776600);
                paint.Line(q[1].x, q[1].y, q[2].x, q[2].y);
                paint.Colour(0x7766);
                paint.Line(q[2].x, q[2].y, q[3].x, q[3].y);
                paint.Colour(curveColours_[kTimeRoomCurveLine]);
            }
            C2Vector last = pixel(start.x, start.y);
            // Each segment is drawn as 25 short lines. u is held at 1 because the product of step
            // and 0.04 may come out slightly above it. The points are clamped to 0 to 1, so a
            // curve that swings beyond the range is drawn along its edge.
            for (int32_t step = 1; step <= 25; ++step) {
                const float u = std::min(1.0f, float(step) * 0.04f);
                const C2Vector p = curve->CurvePoint(u);
                const C2Vector at = pixel(ClampFloat(p.x, 0.0f, 1.0f), ClampFloat(p.y, 0.0f, 1.0f));
                paint.Line(last.x, last.y, at.x, at.y);
                last = at;
            }
            // The markers: red by the end point's kind.
            auto marker = [&](const STimeMap& point) {
                // The red byte of the point colour is replaced, green and blue stay: 255 for a
                // balanced point, 128 for a curved one and 64 for the rest. A point colour of
                // 0x103050 becomes 0xFF3050 for a balanced point. The balanced flag is tested
                // first and wins over the curved one.
                const uint32_t red = (point.flags & STimeMap::kBalanced) ? 0xFFu
                                     : (point.flags & STimeMap::kCurved) ? 0x80u
                                                                         : 0x40u;
                const uint32_t colour = (curveColours_[kTimeRoomCurvePoint] & 0x00FFFFu) | (red << 16);
                const C2Vector at = pixel(point.x, point.y);
                paint.Marker(TimeRoomCurveRound(at.x), TimeRoomCurveRound(at.y), colour);
            };
            // Each segment marks its end point, and the first one also its start, so a curve of n
            // points gets n markers.
            if (m == 0)
                marker(start);
            marker(curve->Point(m + 1));
        }
    } else if (timeline && timeline->KeyCount() >= 2) {
        // The straight curve stands for a timeline without one.
        const C2Vector a = pixel(0.0, 0.0), b = pixel(1.0, 1.0);
        paint.Line(a.x, a.y, b.x, b.y);
    }
    // The current time over the curve, then the rubber band over everything.
    if (int32_t err = DrawTimeMarker(curve, w, h))
        return err;
    // rubberBand_ is up only while RubberBandZoom_ runs its loop; it draws by calling this
    // function again with a new rubberRect_.
    if (rubberBand_) {
        CTimeRoomCurvePainter band(curvePicture_);
        if (!band.IsValid())
            return kErrOutOfMemory;
        band.Colour(0xFFFFFF);
        const CiRect& r = rubberRect_;
        band.FreeLine(float(r.left), float(r.top), float(r.right), float(r.top));
        band.FreeLine(float(r.right), float(r.top), float(r.right), float(r.bottom));
        band.FreeLine(float(r.right), float(r.bottom), float(r.left), float(r.bottom));
        band.FreeLine(float(r.left), float(r.bottom), float(r.left), float(r.top));
    }
    // So far the change is in the picture's memory alone; the area and the scales have to be
    // invalidated to show it.
    if (Visible()) {
        curveArea_->Invalidated(true);
        for (const char* name : {"curve scale area top", "curve scale area right"})
            if (CElement* scale = Element(name))
                scale->Invalidated(true);
    }
    return kNoErr;
}

int32_t CTimeRoom::DrawTimeMarker(w3dCAccelEngine* curve, int32_t width, int32_t height)
{
    // Draws into the picture without clearing it, so it must follow the curve. The line colour
    // marks the cross hairs, which meet where the current time crosses the curve.
    w3dCTimelineBase* timeline = curveTrack_;
    if (!curvePicture_ || !timeline || timeline->KeyCount() < 2)
        return kNoErr;
    CTimeRoomCurvePainter paint(curvePicture_);
    if (!paint.IsValid())
        return kErrOutOfMemory;
    // The smaller of the given and the real size is used, so the limits below stay inside the
    // picture whatever is passed in.
    const int32_t w = std::min(width, paint.width), h = std::min(height, paint.height);
    auto pixel = [this](double x, double y) { return CurveToPixel(x, y); };
    // The current time: its place between the first and the last key and the key time it maps to.
    if (timeline && timeline->KeyCount() >= 2)
        if (const w3dCAnimManager* clock = Clock_()) {
            const double first = timeline->FirstKeyTime(), span = timeline->Duration();
            // Time as a fraction of the track, held at the ends when the clock is before the first
            // or after the last key. With keys from 10 to 30 and the clock at 15, u is 0.25; at 40
            // it is 1.
            const double u = span != 0.0 ? std::clamp((clock->CurrentTime() - first) / span, 0.0, 1.0) : 0.0;
            double v = first + u * span;
            // v enters MapTime as the fraction u and is read afterwards as a key time, which the
            // next step turns back into a fraction for the height. Without a usable curve v stays
            // the plain time, so the marker lies on the straight line.
            if (curve && curve->PointCount() >= 2) {
                v = u;
                curve->MapTime(*timeline, v);
            }
            const double c = span != 0.0 ? std::clamp((v - first) / span, 0.0, 1.0) : 0.0;
            const C2Vector at = pixel(u, c);
            const int32_t x = TimeRoomCurveRound(at.x), y = TimeRoomCurveRound(at.y);
            // Cross hairs through the point, open at it, and an arrowhead on each at the top
            // and the right edge.
            const uint32_t line = curveColours_[kTimeRoomCurveTime], arrow = curveColours_[kTimeRoomCurveTimeArrow];
            // In a zoomed view the point may lie outside the picture. The horizontal line needs
            // just a row that is inside and the vertical one just a column, so one of them can
            // remain when the other is gone. The clamps cut the halves at the picture's edges.
            if (y >= 0 && y < h) {
                if (x - 1 >= 0)
                    paint.Row(y, 0, std::min(x - 1, w - 1), line);
                if (x + 1 <= w - 1)
                    paint.Row(y, std::max(x + 1, 0), w - 1, line);
                // The arrowhead is built from the tip inwards: a short row at the edge, then a
                // column of 3 and one of 5 pixels. The head at the top is the same turned upwards.
                paint.Row(y, w - 3, w - 2, arrow);
                paint.Column(w - 3, std::max(y - 1, 0), std::min(y + 1, h - 1), arrow);
                paint.Column(w - 4, std::max(y - 2, 0), std::min(y + 2, h - 1), arrow);
            }
            if (x >= 0 && x < w) {
                if (y + 1 <= h - 1)
                    paint.Column(x, std::max(y + 1, 0), h - 1, line);
                if (y - 1 >= 0)
                    paint.Column(x, 0, std::min(y - 1, h - 1), line);
                paint.Column(x, 1, 2, arrow);
                paint.Row(2, std::max(x - 1, 0), std::min(x + 1, w - 1), arrow);
                paint.Row(3, std::max(x - 2, 0), std::min(x + 2, w - 1), arrow);
            }
        }
    return kNoErr;
}

void CTimeRoom::DrawPointMarker(const C2iVector& point)
{
    // Marks a pixel of the curve picture directly; the point is in picture pixels, not curve
    // coordinates. The next DrawVelocityCurve clears it again. A null picture is caught by the
    // painter.
    CTimeRoomCurvePainter paint(curvePicture_);
    if (paint.IsValid())
        paint.Marker(point.x, point.y, curveColours_[kTimeRoomCurvePoint]);
}

int32_t CTimeRoom::DrawCurveArea(CImage* image)
{
    // A null image means the room's own picture with the current curve. A given image gets a plain
    // straight curve that depends neither on the track nor on the view.
    if (!image)
        return DrawVelocityCurve(curve_);
    CTimeRoomCurvePainter paint(image);
    if (!paint.IsValid())
        return kErrOutOfMemory;
    const int32_t w = paint.width, h = paint.height;
    paint.Clear(curveColours_[kTimeRoomCurveBackground]);
    // The straight curve from (0, height) to (width, 0) with a point marker at each end.
    paint.Colour(curveColours_[kTimeRoomCurveLine]);
    paint.Line(0.0f, float(h), float(w), 0.0f);
    paint.Marker(0, h, curveColours_[kTimeRoomCurvePoint]);
    paint.Marker(w, 0, curveColours_[kTimeRoomCurvePoint]);
    return kNoErr;
}

int32_t CTimeRoom::DrawPreset(CAccelPreset& preset)
{
    // Draws a preset's curve into its thumbnail with no view or zoom, so the range of 0 to 1 fills
    // the picture. A preset without a thumbnail is left as it is and is no error.
    if (!preset.thumbnail)
        return kNoErr;
    CTimeRoomCurvePainter paint(preset.thumbnail.get());
    if (!paint.IsValid())
        return kErrOutOfMemory;
    const int32_t w = paint.width, h = paint.height;
    paint.Clear(curveColours_[kTimeRoomCurveBackground]);
    const uint32_t point =
        curveColours_[preset.IsProtected() ? kTimeRoomCurveProtected : kTimeRoomCurvePoint];
    paint.Colour(curveColours_[kTimeRoomCurveLine]);
    w3dCAccelEngine* curve = preset.curve.get();
    // A preset without a curve, or with fewer than two points, stands for the straight one, drawn
    // from corner to corner one pixel inside the border.
    if (!curve || curve->PointCount() < 2) {
        paint.FreeLine(1.0f, float(h - 2), float(w - 2), 1.0f);
        paint.Pixel(1, h - 2, point);
        paint.Pixel(w - 2, 1, point);
        return kNoErr;
    }
    auto place = [w, h](const C2Vector& p, int32_t& x, int32_t& y) {
        // Keeps points off the border. In a slot 40 wide, x = 0 gives column 0, moved to 1, and x
        // = 1 gives column 40, moved to 38. The inner maximum keeps the upper limit from falling
        // below the lower one in very small pictures, which std::clamp does not allow.
        x = std::clamp(int32_t(p.x * float(w)), 1, std::max(1, w - 2));
        y = std::clamp(int32_t((1.0f - p.y) * float(h)), 1, std::max(1, h - 2));
    };
    curve->SetCachedSegment(-1);
    int32_t lastX = 0, lastY = 0;
    place(C2Vector(curve->Point(0).x, curve->Point(0).y), lastX, lastY);
    for (uint32_t m = 0; m + 1 < curve->PointCount(); ++m) {
        const STimeMap& a = curve->Point(m);
        const STimeMap& b = curve->Point(m + 1);
        // Segments this short would be a blot at this size. (0, 0) to (0.1, 0.1) has length 0.14
        // and is skipped. lastX and lastY stay where they were, so the next segment's first line
        // bridges the gap.
        if (std::hypot(double(b.x) - a.x, double(b.y) - a.y) < 0.15)
            continue;
        if (int32_t err = curve->PrepareSegment(int32_t(m), true))
            return err;
        // Kept because lastX and lastY move along with the curve, while the start point is painted
        // after the lines so that they do not cover it. The last end point follows after the loop
        // for the same reason.
        const int32_t startX = lastX, startY = lastY;
        for (int32_t step = 1; step <= 10; ++step) {
            int32_t x = 0, y = 0;
            place(curve->CurvePoint(std::min(1.0f, float(step) * 0.1f)), x, y);
            paint.FreeLine(float(lastX), float(lastY), float(x), float(y));
            lastX = x;
            lastY = y;
        }
        paint.Pixel(startX, startY, point);
    }
    paint.Pixel(lastX, lastY, point);
    return kNoErr;
}

// ---- Editing ---------------------------------------------------------------------------------------

int32_t CTimeRoom::EditCurve(const C2iVector& point)
{
    // Handles a press in the curve area; point is in picture pixels. The modifier keys are looked
    // at first, then a curve point under the pointer, then the curve itself, then the empty area,
    // and the first match decides. Shift thus removes the curve with Option, changes the kind of a
    // point under the pointer, and zooms back on the empty area.
    C3dDocument* document = Document_();
    w3dCTimelineBase* timeline = curveTrack_;
    if (!timeline || !document || !curvePicture_)
        return kHandled;
    // The undo history is emptied by any press that gets this far, also by one that merely zooms
    // or pans.
    document->UndoManager().ClearHistory();
    CAnimationModeKeeper animating(Clock_());
    // A timeline without a curve gets the straight one to edit.
    if (!timeline->GetAccelEngine()) {
        auto* made = new (std::nothrow) w3dCAccelEngine;
        if (!made)
            return kErrOutOfMemory;
        // Until SetEaseEngine has been given the new curve it belongs to this function, which
        // deletes it when it cannot be used.
        if (made->Reset() != kNoErr || !made->IsValid()) {
            delete made;
            return kErrOutOfMemory;
        }
        timeline->SetEaseEngine(made);
    }
    curve_ = timeline->GetAccelEngine();
    CAppl* appl = appl_;
    const bool option = appl && appl->OptionDown();
    const bool shift = appl && appl->ShiftDown();
    const bool control = appl && appl->ControlDown();
    // Removes the curve altogether. The view and the three zoom lists are reset with it, since
    // TrackCurvePoint_ takes a non-empty list as the sign of a zoomed view. curve_ is set to null
    // so that it does not point to the engine that was taken away.
    if (option && shift && !control) {
        timeline->ClearEaseEngine();
        timeline->SetEaseEngine(nullptr);
        curve_ = nullptr;
        curveView_ = CTimeRoomCurveView();
        zoomScales_.clear();
        zoomCentresX_.clear();
        zoomCentresY_.clear();
        if (CDocWindowLink* link = Link_())
            link->ClearRenderIsCurrent();
        if (int32_t err = DrawVelocityCurve(nullptr))
            return err;
        // The scene moves without the curve at once.
        if (int32_t err = Refresh(true, true))
            return err;
        return kHandled;
    }
    // Shows or hides the control lines of curved segments. This leaves the curve itself unchanged,
    // so the scene is not refreshed.
    if (option) {
        showHandles = !showHandles;
        if (int32_t err = DrawVelocityCurve(curve_))
            return err;
        return kHandled;
    }
    const int32_t w = int32_t(curvePicture_->UnitsPerRow()), h = int32_t(curvePicture_->TotalRows());
    // The reverse of CurveToPixel: the pixel becomes a fraction of the picture, then a curve
    // coordinate. y is turned over because the view counts from the top. Both are clamped, so a
    // press in the margin around the curve still gives a valid point.
    const double x = std::clamp(double(curveView_.ViewToCurveX(double(point.x) / w)), 0.0, 1.0);
    const double y = std::clamp(1.0 - double(curveView_.ViewToCurveY(double(point.y) / h)), 0.0, 1.0);
    int32_t hit = -1;
    C2iVector offset;
    // The first point in reach wins where points lie close together.
    for (uint32_t i = 0; i < curve_->PointCount(); ++i) {
        const C2Vector at = CurveToPixel(curve_->Point(i).x, curve_->Point(i).y);
        const int32_t px = TimeRoomCurveRound(at.x), py = TimeRoomCurveRound(at.y);
        if (std::abs(px - point.x) <= kTimeRoomCurveHitPixels && std::abs(py - point.y) <= kTimeRoomCurveHitPixels) {
            hit = int32_t(i);
            // The distance from the point's middle to the press is kept through the drag, so the
            // point does not jump. Pressed at 103 on a point at 100, it goes to 107 when the
            // pointer is at 110.
            offset = C2iVector(point.x - px, point.y - py);
            break;
        }
    }
    if (hit >= 0) {
        // The first and the last point hold the ends of the curve: they cannot be removed, and a
        // drag moves them up and down only.
        const bool endPoint = hit == 0 || uint32_t(hit) + 1 == curve_->PointCount();
        if (CDocWindowLink* link = Link_())
            link->ClearRenderIsCurrent();
        if (control) {
            if (endPoint)
                return kHandled;
            if (curve_->RemovePoint(hit) != kNoErr) {
                BlitCurveArea();
                return kErrOutOfMemory;
            }
            if (int32_t err = DrawVelocityCurve(curve_))
                return err;
            return Refresh(true, true) ? kErrOutOfMemory : kHandled;
        }
        if (shift) {
            curve_->NextPointKind(uint32_t(hit));
            if (int32_t err = DrawVelocityCurve(curve_))
                return err;
            return Refresh(true, true) ? kErrOutOfMemory : kHandled;
        }
        return TrackCurvePoint_(hit, offset, endPoint);
    }
    if (curveView_.IsNearCurve(point, w, h, timeline)) {
        // A press on the curve away from its points adds one there and goes straight on to drag
        // it, in the same press.
        if (int32_t err = curve_->AddPoint(x, y))
            return err;
        bool on = false;
        // AddPoint gives back no index, so the new point is looked up by its x. When FindSegment
        // does not report x as lying on a point, the next index is taken, as long as there is one.
        int32_t index = curve_->FindSegment(x, &on);
        if (!on && index + 1 < int32_t(curve_->PointCount()))
            ++index;
        if (CDocWindowLink* link = Link_())
            link->ClearRenderIsCurrent();
        if (int32_t err = DrawVelocityCurve(curve_))
            return err;
        return TrackCurvePoint_(index, C2iVector(0, 0), false);
    }
    if (shift) {
        // Each zoom put the view before it on the lists, so this goes back one step at a time.
        // With the lists empty the default view is set, which also undoes a pan made without a
        // zoom.
        if (zoomScales_.empty()) {
            curveView_ = CTimeRoomCurveView();
        } else {
            curveView_.scale = zoomScales_.back();
            curveView_.centreX = zoomCentresX_.back();
            curveView_.centreY = zoomCentresY_.back();
            zoomScales_.pop_back();
            zoomCentresX_.pop_back();
            zoomCentresY_.pop_back();
        }
        if (int32_t err = DrawVelocityCurve(curve_))
            return err;
        return kHandled;
    }
    // Space and a plain press come last, so panning and zooming start only on the empty area.
    if (appl && appl->SpaceDown())
        return PanCurveView_();
    return RubberBandZoom_(point);
}

int32_t CTimeRoom::TrackCurvePoint_(int32_t index, const C2iVector& offset, bool endPoint)
{
    // Runs until the button is released and moves the point with each new pointer position. The
    // redraw at each step shows the curve at once; the scene follows as the flags below allow.
    CAppl* appl = appl_;
    if (!appl || !curve_ || !curveArea_)
        return kHandled;
    const int32_t w = int32_t(curvePicture_->UnitsPerRow()), h = int32_t(curvePicture_->TotalRows());
    C2iVector at;
    // A value the pointer does not take, so that the first pass is not skipped as a repeat.
    C2iVector last(INT32_MIN, INT32_MIN);
    while (appl->TrackMouseDown(at)) {
        const C2iVector pointer = curveArea_->FulcrumDesktopToLocal(at);
        C2iVector local(pointer.x - offset.x, pointer.y - offset.y);
        if (local == last)
            continue;
        last = local;
        // A zoomed view follows a pointer that leaves the area; the pointer stays at its edge.
        if (!zoomScales_.empty()) {
            // The nearest position inside the picture; a difference from local means the pointer
            // has left it.
            const C2iVector held(std::clamp(local.x, 0, w - 1), std::clamp(local.y, 0, h - 1));
            if (held != local) {
                // The view moves by 0.002 of the curve for each pixel outside, so 10 pixels beyond
                // the right edge move the centre by 0.02. The pointer is put back to the edge and
                // can push again. The offset is added to its new place because it is subtracted
                // when the place is read.
                curveView_.centreX += 0.002f * float(local.x - held.x);
                curveView_.centreY += 0.002f * float(local.y - held.y);
                appl->SetPointerLoc(curveArea_->LocalToFulcrumDesktop(C2iVector(held.x + offset.x, held.y + offset.y)));
                local = held;
            }
        }
        // Computed after the view has moved, so the point stays under the pointer.
        double x = std::clamp(double(curveView_.ViewToCurveX(double(local.x) / w)), 0.0, 1.0);
        const double y = std::clamp(1.0 - double(curveView_.ViewToCurveY(double(local.y) / h)), 0.0, 1.0);
        if (endPoint)
            x = curve_->Point(uint32_t(index)).x;
        // The index goes in by address and the loop goes on with whatever MovePoint leaves in it.
        // Passing a copy would lose a change of position among the points.
        if (int32_t err = curve_->MovePoint(&index, x, y))
            return err;
        if (int32_t err = DrawVelocityCurve(curve_))
            return err;
        // This loop holds control during the drag, so a running playback is advanced from here.
        // Otherwise the scene is refreshed during the drag only with liveUpdate on, and once more
        // at the end with the second argument true.
        if (playing) {
            if (int32_t err = PlaybackTick())
                return err;
        } else if (liveUpdate) {
            if (int32_t err = Refresh(true, false))
                return err;
        }
    }
    if (!playing)
        if (int32_t err = Refresh(true, true))
            return err;
    BlitCurveArea();
    return kHandled;
}

void CTimeRoom::PutRubberBand_(const C2iVector& press, int32_t dx)
{
    // Sets the band around the press point, which stays its middle. Only the sideways distance
    // counts; the height follows the picture's proportions, so the zoomed view is not distorted.
    // With a 200 by 100 picture and dx = 30, halfW is 15 and halfH is int(15) / 2 = 7. Dragging
    // left works the same as right.
    const int32_t w = int32_t(curvePicture_->UnitsPerRow()), h = int32_t(curvePicture_->TotalRows());
    const int32_t halfW = std::abs(dx) / 2;
    const int32_t halfH = int32_t(double(std::abs(dx)) * double(h) / double(w)) / 2;
    rubberRect_ = TimeRoomCurveRect(press.x - halfW, press.y - halfH, press.x + halfW, press.y + halfH);
}

int32_t CTimeRoom::RubberBandZoom_(const C2iVector& press)
{
    // Zooms so that the band dragged around the press fills the picture, with the pressed place at
    // its centre. A press without a real drag leaves the view as it is.
    CAppl* appl = appl_;
    if (!appl || !curveArea_)
        return kHandled;
    const C2iVector pressDesktop = curveArea_->LocalToFulcrumDesktop(press);
    C2iVector at;
    int32_t dx = 0;
    while (appl->TrackMouseDown(at)) {
        const int32_t now = curveArea_->FulcrumDesktopToLocal(at).x - press.x;
        // A pointer that has not moved needs no redraw, except on the first pass, where the band
        // has yet to be shown.
        if (now == dx && rubberBand_)
            continue;
        dx = now;
        rubberBand_ = true;
        PutRubberBand_(press, dx);
        if (int32_t err = DrawVelocityCurve(curve_)) {
            rubberBand_ = false;
            return err;
        }
    }
    // Lowered before the last redraw, which thereby wipes the band from the picture. The error
    // path in the loop lowers it as well, or later drawings would keep showing it.
    rubberBand_ = false;
    appl->SetPointerLoc(pressDesktop);
    PutRubberBand_(press, dx);
    const CiRect band = rubberRect_;
    // A band of one or two pixels is taken for a click. With a 200 by 100 picture, dx = 4 gives a
    // height of 2 and no zoom; dx = 8 gives 8 by 4 and zooms.
    if (band.right - band.left > 2 && band.bottom - band.top > 2) {
        const int32_t w = int32_t(curvePicture_->UnitsPerRow()), h = int32_t(curvePicture_->TotalRows());
        try {
            zoomScales_.push_back(curveView_.scale);
            zoomCentresX_.push_back(curveView_.centreX);
            zoomCentresY_.push_back(curveView_.centreY);
        } catch (const std::bad_alloc&) {
            // The three lists must keep the same length, as they are pushed and popped together.
            // zoomCentresY_ is filled last, so when a push fails its length is the old one and the
            // others are cut back to it.
            zoomScales_.resize(zoomCentresY_.size());
            zoomCentresX_.resize(zoomCentresY_.size());
            return kErrOutOfMemory;
        }
        // All four values are read through the old view, so they must be known before the first
        // field of curveView_ is changed.
        const float left = curveView_.ViewToCurveX(double(band.left) / w);
        const float right = curveView_.ViewToCurveX(double(band.right) / w);
        const float cx = curveView_.ViewToCurveX(double(press.x) / w);
        const float cy = curveView_.ViewToCurveY(double(press.y) / h);
        curveView_.centreX = cx;
        curveView_.centreY = cy;
        // The new scale is the inverse of the part of the curve under the band. At scale 1 a band
        // of 50 pixels in a 200 pixel picture covers 0.25 of the curve and gives scale 4. The
        // lower limit keeps the divisor from zero.
        curveView_.scale = 1.0f / std::max(1e-6f, std::fabs(right - left));
    }
    if (int32_t err = DrawVelocityCurve(curve_))
        return err;
    return kHandled;
}

int32_t CTimeRoom::PanCurveView_()
{
    // Moves the view with the pointer until the button is released. The zoom lists are not
    // touched, so zooming back still returns to the earlier views.
    CAppl* appl = appl_;
    if (!appl)
        return kHandled;
    const C2iVector start = appl->PointerLoc();
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        const int32_t dx = at.x - start.x, dy = at.y - start.y;
        if (dx == 0 && dy == 0)
            continue;
        // The pointer is put back to its start after each step, so dx and dy hold just the latest
        // move and the screen's edge does not stop the pan.
        appl->SetPointerLoc(start);
        // Divided by the scale, so a move shifts the picture equally at each zoom: a pointer step
        // of 10 moves the centre by 0.1 at scale 1 and by 0.025 at scale 4. The sign makes the
        // curve follow the pointer.
        curveView_.centreX -= 0.01f * float(dx) / curveView_.scale;
        curveView_.centreY -= 0.01f * float(dy) / curveView_.scale;
        if (int32_t err = DrawVelocityCurve(curve_))
            return err;
    }
    appl->SetPointerLoc(start);
    return kHandled;
}

int32_t CTimeRoom::CurveAreaPointer(const C2iVector& desktopPoint)
{
    // Remembers between calls whether the pointer was in the area. The plain cursor is set once on
    // leaving and not on each call outside, which would override the cursors of other elements.
    static bool inside = false;
    if (!curveArea_ || !curvePicture_ || !curveTrack_) {
        if (inside)
            CCursor::SetCursor(0, true);
        inside = false;
        return 0;
    }
    const C2iVector p = curveArea_->FulcrumDesktopToLocal(desktopPoint);
    const int32_t w = int32_t(curvePicture_->UnitsPerRow()), h = int32_t(curvePicture_->TotalRows());
    // The outermost pixel row and column on each side count as outside.
    if (p.x <= 0 || p.y <= 0 || p.x >= w - 1 || p.y >= h - 1) {
        if (inside)
            CCursor::SetCursor(0, true);
        inside = false;
        return 0;
    }
    inside = true;
    CAppl* appl = appl_;
    int32_t cursor = 0;
    if (curve_) {
        // The cursor announces what a press would do, so the tests follow the order of EditCurve:
        // points, curve, Shift, Space, zoom. A change to one of the two needs the same change in
        // the other. The loop stops at the first point in reach, as the press does.
        for (uint32_t i = 0; i < curve_->PointCount() && !cursor; ++i) {
            const C2Vector at = CurveToPixel(curve_->Point(i).x, curve_->Point(i).y);
            if (std::abs(TimeRoomCurveRound(at.x) - p.x) <= kTimeRoomCurveHitPixels &&
                std::abs(TimeRoomCurveRound(at.y) - p.y) <= kTimeRoomCurveHitPixels)
                cursor = (i == 0 || i + 1 == curve_->PointCount()) ? kTimeRoomCurveEndCursor
                                                                   : kTimeRoomCurvePointCursor;
        }
    } else if (p.x < 2 || p.y >= h - 2) {
        cursor = kTimeRoomCurveEndCursor;
    }
    if (!cursor) {
        if (curveView_.IsNearCurve(p, w, h, curveTrack_))
            cursor = kTimeRoomCurveOnCurveCursor;
        else if (appl && appl->ShiftDown())
            cursor = kTimeRoomCurveZoomOutCursor;
        else if (appl && appl->SpaceDown())
            cursor = kTimeRoomCurvePanCursor;
        else
            cursor = kTimeRoomCurveZoomCursor;
    }
    CCursor::SetCursor(cursor, true);
    return kHandled;
}

// ---- Preset slots ----------------------------------------------------------------------------------

void CTimeRoom::ShowPresetSlots()
{
    // Shows the part of the table that begins at presetOffset_ and notes in each slot the index it
    // stands for. ApplyPresetSlot reads that index, so this has to run after each change to the
    // table or the offset.
    const int32_t n = int32_t(presets_.size());
    if (n == 0 || !slotsShowPresets_)
        return;
    // The slots run around the table as on a ring, which is at least as long as the number of
    // slots, so no preset appears twice. With 12 presets and offset 10, the eight slots show 10,
    // 11, 0, 1, 2, 3, 4 and 5. With 5 presets, the indices 5 to 7 lie past the table and show the
    // empty picture.
    const int32_t ring = n > kPresetSlots ? n : kPresetSlots;
    const int32_t offset = presetOffset_ < 0 ? 0 : presetOffset_;
    for (int32_t i = 0; i < kPresetSlots; ++i) {
        CImElement* slot = presetSlots_[i];
        if (!slot)
            continue;
        const int32_t b = (offset + i) % ring;
        slot->SetUserData0(b);
        CImage* picture = emptySlot_.get();
        // A filled preset may still lack a thumbnail when making it failed; its slot then shows
        // the empty picture.
        if (b < n && presets_[size_t(b)].IsFilled() && presets_[size_t(b)].thumbnail)
            picture = presets_[size_t(b)].thumbnail.get();
        // The same picture may have been painted anew, so the slot is invalidated even when
        // nothing is exchanged.
        if (slot->Image() != picture)
            slot->SetImage(picture, false, false, false, false, true);
        else
            slot->Invalidated(true);
    }
}

void CTimeRoom::ReleaseImages()
{
    // The slots are given the empty picture before the presets release their thumbnails; the other
    // way round a slot would be left showing a picture that no longer exists.
    if (slotsShowPresets_)
        for (CImElement* slot : presetSlots_)
            if (slot && slot->Image() != emptySlot_.get())
                slot->SetImage(emptySlot_.get(), false, false, false, false, false);
    for (CAccelPreset& preset : presets_)
        preset.Release();
    presets_.clear();
}

int32_t CTimeRoom::PresetSlotButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    CTimeRoom* room = CTimeRoom::OfElement(element);
    if (!room)
        return 0;
    hit = element;
    CAppl* appl = room->appl_;
    // Option counts if it was down at the press or is down now, and is read before the wait, so
    // letting go of it early does not turn a removal into a use.
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    if (appl) {
        C2iVector at;
        // Waits for the release and then acts, wherever the pointer is by that time.
        while (appl->TrackMouseDown(at)) {
        }
    }
    const int32_t err = room->ApplyPresetSlot(element, option);
    return err ? err : kHandled;
}

int32_t CTimeRoom::ApplyPresetSlot(CElement* slot, bool remove)
{
    // One click has three outcomes: with remove, a filled slot is emptied; otherwise a filled slot
    // puts its curve on the curve track, and an empty slot stores the track's curve.
    auto* image = dynamic_cast<CImElement*>(slot);
    if (!image)
        return kNoErr;
    const int32_t b = int32_t(image->UserData0());
    const int32_t n = int32_t(presets_.size());
    const bool filled = b >= 0 && b < n && presets_[size_t(b)].IsFilled();
    if (filled && remove) {
        CAccelPreset& preset = presets_[size_t(b)];
        if (preset.IsProtected())
            return kNoErr;
        image->SetImage(emptySlot_.get(), false, false, false, false, true);
        // The first empty preset is looked for before this one is released, so d is another entry
        // than b, or -1 when the table has no other.
        int32_t d = -1;
        for (int32_t i = 0; i < n && d < 0; ++i)
            if (!presets_[size_t(i)].IsFilled())
                d = i;
        preset.Release();
        // The released preset is now an empty one itself, so the older empty one can go while the
        // table is longer than the slots. Up to eight entries are kept as they are.
        if (n > kPresetSlots && d >= 0) {
            presets_.erase(presets_.begin() + d);
            // Removing an entry shifts those behind it, and the offset steps back so that the
            // emptied slot keeps its place. With offset 3, b = 5 and d = 1, the preset moves to 4
            // and the offset to 2, so it is still the third slot. The second case is the same for
            // a slot past the ring's wrap.
            if ((b >= presetOffset_ && d < b) || (b < presetOffset_ && d > b))
                --presetOffset_;
        }
        // Brings the offset back into the table, for instance from -1 to 0.
        presetOffset_ = std::clamp(presetOffset_, 0, std::max(0, int32_t(presets_.size()) - 1));
        ShowPresetSlots();
        return kNoErr;
    }
    if (filled) {
        if (!curveTrack_)
            return kNoErr;
        CAccelPreset& preset = presets_[size_t(b)];
        // The track gets a copy, so editing the curve later leaves the preset as it was. A preset
        // without a curve is the straight one and takes the track's curve away.
        if (preset.curve) {
            w3dCAccelEngine* copy = nullptr;
            if (int32_t err = preset.curve->CopyInto(&copy))
                return err;
            curveTrack_->SetEaseEngine(copy);
            curve_ = copy;
        } else {
            curveTrack_->ClearEaseEngine();
            curveTrack_->SetEaseEngine(nullptr);
            curve_ = nullptr;
        }
        if (CDocWindowLink* link = Link_())
            link->ClearRenderIsCurrent();
        // A view zoomed into the old curve may show nothing of the new one, so the default view
        // returns and the zoom lists are emptied with it.
        curveView_ = CTimeRoomCurveView();
        zoomScales_.clear();
        zoomCentresX_.clear();
        zoomCentresY_.clear();
        if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
            return err;
        if (int32_t err = DrawVelocityCurve(curve_))
            return err;
        return Refresh(true, true);
    }
    // An empty slot stores the curve track's curve.
    if (!curveTrack_ || !curve_ || b < 0)
        return kNoErr;
    try {
        // With fewer than eight presets a slot can stand for an index past the table, which then
        // grows up to it; the entries between stay empty.
        if (presets_.size() < size_t(b) + 1)
            presets_.resize(size_t(b) + 1);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    CAccelPreset& preset = presets_[size_t(b)];
    // The preset is marked as filled only after the copy, the thumbnail and the drawing have
    // worked. A failure on the way leaves it unfilled, and its slot goes on showing the empty
    // picture.
    preset.Release();
    w3dCAccelEngine* copy = nullptr;
    if (int32_t err = curve_->CopyInto(&copy))
        return err;
    preset.curve.reset(copy);
    const CiRect box = image->Location();
    if (int32_t err = preset.MakeThumbnail(SpoolEnv(), uint32_t(box.Width()), uint32_t(box.Height())))
        return err;
    // Comes before the drawing, because DrawPreset takes the colour of the points from
    // IsProtected().
    preset.SetEditable(true);
    if (int32_t err = DrawPreset(preset))
        return err;
    preset.SetFilled(true);
    // A table whose every preset is taken gets an empty one after the last slot's preset.
    if (presets_.size() >= size_t(kPresetSlots) &&
        std::all_of(presets_.begin(), presets_.end(), [](const CAccelPreset& p) { return p.IsFilled(); })) {
        // With 8 presets and offset 0 the last slot shows 7, so the empty one is added at 8 and
        // comes into view with the next scroll step. The insertion can move the table in memory,
        // so the reference to the preset must not be used after it.
        const int32_t lastShown = int32_t(presetSlots_[kPresetSlots - 1]->UserData0());
        const int32_t inserted = std::min(lastShown + 1, int32_t(presets_.size()));
        try {
            presets_.insert(presets_.begin() + inserted, CAccelPreset());
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        // An insertion before the first slot's preset pushes that preset up by one, and the offset
        // goes with it. With 12 presets and offset 10, the last slot shows 5 and the new one goes
        // to 6; offset 11 then keeps the same preset in the first slot.
        if (int32_t(presetSlots_[0]->UserData0()) >= inserted)
            presetOffset_ = (presetOffset_ + 1) % int32_t(presets_.size());
    }
    ShowPresetSlots();
    return kNoErr;
}

int32_t CTimeRoom::ScrollPresetSlots(int32_t mode)
{
    // Mode 1 first builds the table anew from LoadVelocityPresets; other modes just scroll. In
    // both cases the loop below makes one step at least.
    if (mode == 1) {
        const CiRect slot = presetSlots_[kPresetSlots - 1] ? presetSlots_[kPresetSlots - 1]->Location() : CiRect();
        ReleaseImages();
        if (int32_t err = LoadVelocityPresets(slot.Width(), slot.Height()))
            return err;
        if (std::all_of(presets_.begin(), presets_.end(), [](const CAccelPreset& p) { return p.IsFilled(); }))
            try {
                presets_.emplace_back();
            } catch (const std::bad_alloc&) {
                return kErrOutOfMemory;
            }
        // The loop adds one before it shows the slots, so -1 makes the first picture start at
        // preset 0.
        presetOffset_ = -1;
    }
    auto* button = dynamic_cast<CImElement*>(Element("top controls|velocity preset"));
    if (button)
        button->SetImOpacity(1.0f, true);
    CAppl* appl = appl_;
    for (;;) {
        const int32_t n = int32_t(presets_.size());
        // The same ring length as in ShowPresetSlots, so the offset returns to 0 after the last
        // entry. An empty table leaves it unchanged.
        if (n > 0)
            presetOffset_ = (presetOffset_ + 1) % (n > kPresetSlots ? n : kPresetSlots);
        ShowPresetSlots();
        // While the button is held, the slots move on by one every 10 ticks. The button is tested
        // before and after the wait, so a release during the wait does not cause one more step.
        if (!appl || !appl->ButtonStillDown())
            break;
        CTimer timer;
        timer.DelayTicks(10);
        if (!appl->ButtonStillDown())
            break;
    }
    if (button)
        button->SetImOpacity(0.0f, true);
    return kHandled;
}

// ---- Preset files ----------------------------------------------------------------------------------

int32_t CTimeRoom::VelocityPresetPath(bool factory, std::string& path) const
{
    // Finds the path of a preset file; path is set only on success. The text list holds a common
    // beginning at 0, the user's name at 1 and the factory's at 2, and the beginning is joined on
    // without a separator.
    CResourceEnv* env = ResEnv();
    if (!env)
        return kErrNotFound;
    CIxTextLocal list(*env, kPresetFileList, 0);
    if (!list.IsValid() || list.Entries() < 3 || !list.Text(0) || !list.Text(factory ? 2 : 1))
        return kErrNotFound;
    const std::string relative = std::string(list.Text(0)) + list.Text(factory ? 2 : 1);
    const std::string& root = presetRoots_[factory ? 0 : 1];
    // A root given through SetPresetRoots goes before the application's lookup, and no folder is
    // made for it here.
    if (!root.empty()) {
        path = root + "/" + relative;
        return kNoErr;
    }
    CAppl* appl = appl_;
    if (!appl)
        return kErrNotFound;
    // The factory presets lie beside the program; the user's in the user's data folder, which
    // is always writable.
    if (!factory) {
        // The user's data folder itself may not exist yet on a fresh system.
        std::error_code ec;
        // Only an absolute XDG_DATA_HOME counts; otherwise the usual .local/share under HOME is
        // made. Errors are not looked at here, since the lookup below returns its own.
        if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
            fs::create_directories(data, ec);
        else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
            fs::create_directories(fs::path(home) / ".local" / "share", ec);
    }
    CFileSp spec;
    const int32_t err = factory ? appl->ResolveApplRelative(relative.c_str(), spec)
                                : appl->ResolvePersRelative(relative.c_str(), spec);
    if (err)
        return err;
    path = spec.Path();
    return kNoErr;
}

int32_t CTimeRoom::OpenVelocityPresets(std::unique_ptr<CResourceEnv>& out, bool factory, bool deleteFirst)
{
    // Opens a preset file for reading and writing. out holds an environment only when the result
    // is kNoErr and is empty in every other case. deleteFirst removes the old file beforehand, so
    // that the new one starts without its records.
    out.reset();
    std::string path;
    if (int32_t err = VelocityPresetPath(factory, path))
        return err;
    std::error_code ec;
    const fs::path file(path);
    if (!fs::exists(file, ec))
        fs::create_directories(file.parent_path(), ec);
    if (deleteFirst)
        fs::remove(file, ec);
    out.reset(new (std::nothrow) CResourceEnv(
        CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), kPresetFileCreator, kPresetFileType,
        nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false));
    if (!out)
        return kErrOutOfMemory;
    if (!out->IsValid()) {
        // The environment's own error is passed on; 13 stands in when it is not valid but names
        // none. The code is read before the environment is destroyed.
        const int32_t err = out->ResResult() ? out->ResResult() : 13;
        out.reset();
        return err;
    }
    return kNoErr;
}

namespace {

// Every "aeppreset" resource of the file into the table; the reader's error, 13 for a file that
// cannot be used.
int32_t TimeRoomReadPresets(CResourceEnv& env, CSpoolSys* spool, std::vector<SVelocityPresetEntry>& table,
                            bool factory)
{
    CResTypeTable* types = nullptr;
    CLinkIdTable* links = nullptr;
    env.SetResResult(kNoErr);
    if (!env.GetResTypeTable(kVelocityPresetType, types, links) || !types) {
        const int32_t err = env.ResResult();
        // A file without this resource type is a file without presets and no error. Another error
        // means the file could not be read.
        return err != kNoErr && err != kErrNotFound ? 13 : kNoErr;
    }
    std::vector<int32_t> ids;
    {
        // The identities are copied while the table is held. The hold ends with this block, and
        // the entries are then read from the copied list without relying on the table staying in
        // place.
        CHolder hold(types, false);
        if (!hold.IsHeld())
            return 13;
        for (uint32_t i = 0; i < types->Used(); ++i)
            ids.push_back(types->GetEntry(i)->Identity());
    }
    CResourceEntityStore store(&env, spool);
    std::vector<uint8_t> data;
    for (int32_t id : ids) {
        // Reading stops at the first entry that fails. What was added to the table before it stays
        // there, and the caller decides whether to keep it.
        if (int32_t err = store.ReadResEntry(CResRef(kVelocityPresetType, id), data))
            return err;
        if (int32_t err = AddVelocityPreset(table, data.data(), uint32_t(data.size()), factory))
            return err;
    }
    return kNoErr;
}

} // namespace

int32_t CTimeRoom::LoadVelocityPresets(int32_t width, int32_t height)
{
    // Fills the table anew with the straight curve first and the factory presets after it. An
    // error leaves what was read up to then, possibly without thumbnails.
    if (!presetSlots_[0])
        return kErrNotFound;
    ReleaseImages();
    if (int32_t err = StartPresetList(width, height))
        return err;
    std::unique_ptr<CResourceEnv> file;
    if (int32_t err = OpenVelocityPresets(file, true, false))
        return err;
    if (int32_t err = TimeRoomReadPresets(*file, TimeRoomCurveScratch(appl_), presets_, true))
        return err;
    // The straight curve got its thumbnail from StartPresetList and is passed over here; the
    // presets read from the file have none yet.
    for (CAccelPreset& preset : presets_)
        if (preset.IsFilled() && !preset.thumbnail) {
            if (int32_t err = MakePresetPicture(preset, width, height))
                return err;
            if (int32_t err = DrawPreset(preset))
                return err;
        }
    return kNoErr;
}

int32_t CTimeRoom::StartPresetList(int32_t width, int32_t height)
{
    // Sets the table back to its starting state, which has the straight curve at index 0, and
    // draws that one. The first slot shows it at once; the others wait for ShowPresetSlots.
    ResetVelocityPresets(presets_);
    CAccelPreset& straight = presets_[0];
    if (int32_t err = MakePresetPicture(straight, width, height))
        return err;
    if (int32_t err = DrawPreset(straight))
        return err;
    if (slotsShowPresets_ && presetSlots_[0])
        presetSlots_[0]->SetImage(straight.thumbnail.get(), false, false, false, false, true);
    return kNoErr;
}

int32_t CTimeRoom::MakePresetPicture(CAccelPreset& preset, int32_t width, int32_t height)
{
    return preset.MakeThumbnail(SpoolEnv(), uint32_t(width), uint32_t(height));
}

void CTimeRoom::SetPresetFlags(CAccelPreset& preset, uint32_t bits, bool on)
{
    preset.SetFlag(bits, on);
}

int32_t CTimeRoom::LoadUserPresets(int32_t width, int32_t height)
{
    // Adds the user's presets to a table that already holds the factory ones, so it has to run
    // after LoadVelocityPresets.
    std::string path;
    if (int32_t err = VelocityPresetPath(false, path))
        return err;
    std::error_code ec;
    // A user who has saved nothing has no file, which is no error. The test comes before the
    // opening, which would create the folder for a missing file.
    if (!fs::exists(path, ec))
        return kNoErr;
    std::unique_ptr<CResourceEnv> file;
    if (int32_t err = OpenVelocityPresets(file, false, false))
        return err;
    // The user's presets take the places they were saved at, unless a factory preset holds it.
    std::vector<SVelocityPresetEntry> user;
    if (int32_t err = TimeRoomReadPresets(*file, TimeRoomCurveScratch(appl_), user, false))
        return err;
    for (size_t i = 0; i < user.size(); ++i) {
        if (!user[i].IsFilled() || !user[i].curve)
            continue;
        // The saved place is where the search starts, and the first free one from there on is
        // used. With places 0 to 4 taken by the factory, user presets saved at 2 and 3 go to 5 and
        // 6. Past the end the table is made longer.
        size_t at = i;
        while (at < presets_.size() && presets_[at].IsFilled())
            ++at;
        try {
            if (presets_.size() < at + 1)
                presets_.resize(at + 1);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        CAccelPreset& preset = presets_[at];
        preset.curve = std::move(user[i].curve);
        // The old flags are cleared first, so that filled is the one flag set when the preset is
        // drawn.
        preset.flags = 0;
        SetPresetFlags(preset, SVelocityPresetEntry::kFilled, true);
        if (int32_t err = MakePresetPicture(preset, width, height))
            return err;
        if (int32_t err = DrawPreset(preset))
            return err;
    }
    return kNoErr;
}

int32_t CTimeRoom::SavePresets()
{
    // Writes the user's presets to their file. The list gets an entry for each preset in the
    // table, also for those not to be written, so an entry's position matches its place in the
    // table. Its curve pointers are borrowed from presets_, which must not change before the
    // writing is done.
    std::vector<SVelocityPreset> kept;
    for (const CAccelPreset& preset : presets_) {
        SVelocityPreset p;
        p.curve = preset.curve.get();
        p.flags = preset.IsFilled() && !preset.IsProtected() ? SVelocityPreset::kKeep : SVelocityPreset::kNeverWrite;
        kept.push_back(p);
    }
    // Without a preset of the user's and without a file of them there is nothing to keep (a
    // folder that cannot be found then keeps no one in the room).
    const bool any = std::any_of(kept.begin(), kept.end(), [](const SVelocityPreset& p) {
        return p.curve && (p.flags & SVelocityPreset::kKeep);
    });
    std::string path;
    if (VelocityPresetPath(false, path) != kNoErr)
        return any ? 13 : kNoErr;
    std::error_code ec;
    // With a file present but no preset left, the writing goes on, so that presets the user has
    // removed also leave the file.
    if (!any && !fs::exists(path, ec))
        return kNoErr;
    // The new file is written beside the old one and takes its place once complete: a failed
    // write leaves the user's presets as they were.
    const std::string temporary = path + ".new";
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Remains of an earlier attempt are removed, or their records would be found in the new file.
    fs::remove(temporary, ec);
    {
        std::unique_ptr<CResourceEnv> file(new (std::nothrow) CResourceEnv(
            CFileSp(temporary.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), kPresetFileCreator,
            kPresetFileType, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
            CResourceEnv::kTablePriority, false));
        if (!file || !file->IsValid()) {
            fs::remove(temporary, ec);
            return 13;
        }
        CResourceEntityStore store(file.get(), TimeRoomCurveScratch(appl_));
        // The block ends before the renaming, so the store and the file are closed by then and the
        // complete file takes the old one's place.
        if (int32_t err = WriteVelocityPresets(kept, store)) {
            file.reset();
            fs::remove(temporary, ec);
            return err;
        }
    }
    // Both paths lie in the same folder, so the rename replaces the old file in one step. If it
    // fails, the new file is deleted and the old one is still there.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return 13;
    }
    return kNoErr;
}
