// The document window's manipulation objects: their creation, the calls of the working view's
// drawing and pointer events, and the chiclet column they place.

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/GdiDraw.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/SpecialText.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/view/PreviewOverlays.h"

namespace {

// The chiclets in the order of the column; the land chiclet goes last.
constexpr int32_t kDocChicletColumn[] = {1, 5, 9, 8, 0, 2, 3, 4, 10, 11, 12};
// These numbers index chiclets_ and the hint tables, and they are also bit positions in the mask
// given to PlaceChiclets: the family chiclet, 5, is shown when mask has 0x20 set. Changing one
// means changing the tables and whatever builds the mask with it.
constexpr int32_t kDocFamilyChiclet = 5;
constexpr int32_t kDocAttrChiclet = 1;
constexpr int32_t kDocLandUpChiclet = 6;
constexpr int32_t kDocLandDownChiclet = 7;
constexpr int32_t kDocTargetChiclet = 8;
constexpr int32_t kDocLinkChiclet = 9;

// The two lines of each chiclet's hint, split at the comma: built in, replaced once by the
// "special text" entries of the table when the list can be had.
char gDocChicletHints[CDocWindow::kChicletCount][64] = {
    "14Edit,12Material",        "14Edit,12Attributes",         "14Edit,12Object",     "14Group,12Objects",
    "14Ungroup,12Objects",      "14Edit,12Family",             "14Edit,12Land Objects Up",
    "14Edit,12Land Objects Down", "14Track,12Object",          "14Link,12To Parent",  "14Convert,12Boolean",
    "14Convert,12Metaballs",    "14Instancing,12Lab"};
// Entry i is the table item for chiclet i's hint. The run is broken after chiclet 9: that one
// reads item 34, while chiclet 10 reads item 38.
constexpr uint32_t kDocChicletHintItems[CDocWindow::kChicletCount] = {25, 26, 27, 28, 29, 30, 31,
                                                                       32, 33, 34, 38, 39, 40};
bool gDocChicletHintsLoaded = false;

// Called each time a new hint is about to be shown. Until the table answers, the built-in texts
// serve, so a hint can be shown at any time.
void LoadDocChicletHints()
{
    if (gDocChicletHintsLoaded)
        return;
    // The first item is read into a scratch buffer, so the test for the table does not write over
    // a built-in hint.
    char probe[64];
    if (!LoadSpecialText(kDocChicletHintItems[0], probe, sizeof probe))
        return;  // tried again at the next hint
    // Set before the loop, whose results are not looked at: one successful probe settles the
    // matter, and an item that fails afterwards is not asked for again.
    gDocChicletHintsLoaded = true;
    for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
        LoadSpecialText(kDocChicletHintItems[i], gDocChicletHints[i], sizeof gDocChicletHints[i]);
}

} // namespace

// Declared here because BuildManipulators installs these three by address, while their bodies
// stand at the end with the drag code they use.
int32_t DocLinkChicletButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t DocChicletButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t DocFamilyChicletButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// What the bounds manipulation object asks of the window.
class CDocManipulationHost : public CManipulationHost {
public:
    // Only a reference is kept. The window owns its host through manipulationHost_, so the host
    // must not be used once the window is gone.
    explicit CDocManipulationHost(CDocWindow& window) : window_(window) {}
    void PlaceChiclets(const C2iVector& position, int32_t count, uint32_t mask) override
    {
        window_.PlaceChiclets(position, count, mask);
    }
    // A mask of 0 makes PlaceChiclets return right after hiding the column, so the position and
    // count given here have no effect.
    void HideChiclets() override { window_.PlaceChiclets(C2iVector(), 0, 0); }
    C2iVector ViewAreaSize() override
    {
        const CiRect& r = window_.WorkingRect();
        return C2iVector(r.Width(), r.Height());
    }
    bool KeyCommandHeld(int32_t n) override { return window_.KeyCommandHeld(n); }
    int32_t EditSelection() override { return window_.EditSelection(); }
    bool ChicletHint(const C2iVector& point) override { return ChicletHint_(point); }
    void SelectionEdited() override
    {
        window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
        window_.InvalidateViews(false, true);
        window_.UpdateViews();
        window_.NotifyObjectInfoChanged(4, false);
    }
    // The answer is an identity, not a menu position: 1 to 3 are the Select, Deselect and Invert
    // All commands, and 4 + i is objects[i]. False means that nothing was chosen or that the menu
    // could not be built.
    bool ShowPickMenu(const std::vector<C3dObject*>& objects, intptr_t& choice) override
    {
        CAppl* appl = CAppl::Appl();
        CSpoolSys* system = nullptr;
        if (appl)
            system = window_.ResEnv() ? static_cast<CSpoolSys*>(window_.ResEnv()) : static_cast<CSpoolSys*>(appl->SpoolEnv());
        if (!system)
            return false;
        CMenu menu{CMenuCreation(system)};
        // The pop-up shows the framework's scrolling menu: its items go there as they are added.
        menu.SetFlag(CMenu::kScrolling);
        if (!menu.IsValid() || menu.PlatformSetup_() != kNoErr)
            return false;
        menu.SetFlag(CMenu::kIndependentChecks);
        char texts[4][64];
        const char* const builtIn[4] = {"Unnamed", "Select All", "Deselect All", "Invert All"};
        // Items 20 to 23 of the special text, in the order of builtIn. Entry 0 stands in for an
        // object whose name is null or empty.
        for (uint32_t t = 0; t < 4; ++t)
            SpecialTextOr(20 + t, builtIn[t], texts[t], sizeof texts[t]);
        for (size_t i = 0; i < objects.size(); ++i) {
            const char* name = objects[i]->Name();
            if (!menu.AppendItem(CMenuItem(name && *name ? name : texts[0], int32_t(4 + i), CMenuItem::kCheckable)))
                return false;
            // Positions in the menu count from 1, so Used() straight after the append is the
            // position of the item just added. The check has to be set before the next append.
            if (objects[i]->Flags() & C3dObject::kSelected)
                menu.CheckItem(menu.Used(), true, nullptr, true);
        }
        if (!menu.AppendItem(CMenuItem("-", 0, CMenuItem::kSeparator)) ||
            !menu.AppendItem(CMenuItem(texts[1], 1)) || !menu.AppendItem(CMenuItem(texts[2], 2)) ||
            !menu.AppendItem(CMenuItem(texts[3], 3)))
            return false;
        intptr_t chosenMenu = 0;
        uint32_t item = 0;
        bool inSub = false;
        const bool tracked = menu.TrackPopup(appl->PointerLoc(), window_.DestWindow(), &chosenMenu, &item, &inSub, true);
        // Positions are turned into identities below. With three objects, positions 1 to 3 give 4
        // to 6, position 4 is the separator with identity 0, and position 5 is Select All with
        // identity 1. The separator therefore ends as false through the test for choice > 0.
        if (!tracked || item < 1 || item > menu.Used())
            return false;
        choice = menu.GetEntry(item - 1)->Identity();
        return choice > 0;
    }
    void ShowStatusLines(const char* title, const char* value) override { window_.SendStatusLines_(title, value); }
    // Through the sky and fog palette, which set the sky-pick flag: the sky as it stands, the
    // new direction, one sky change with its undo step, the palette's controls refreshed.
    void PlaceSun(const C3dVector& direction) override
    {
        // Without a current palette the sun stays where it is, since both sky changes go through
        // the palette. The first SkyChanged call has to come before the direction is written,
        // because it deals with the sky as it was.
        CSkyFogPaletteWindow* palette = CSkyFogPaletteWindow::Current();
        if (!palette)
            return;
        SkyChanged(palette, true, false, false, false, false);
        SSkySettings& s = CurrentSkySettings();
        s.sunDirection[0] = direction.x;
        s.sunDirection[1] = direction.y;
        s.sunDirection[2] = direction.z;
        SkyChanged(palette, false, true, true, false, true);
        palette->UpdateControls();
    }
    void KeysRecorded() override { window_.NotifyKeyAdded(); }
    C2iVector PointerInWindow() override
    {
        CAppl* appl = CAppl::Appl();
        return appl ? window_.FulcrumDesktopToLocal(appl->PointerLoc()) : C2iVector();
    }
    void WarpPointer(const C2iVector& windowPoint) override
    {
        if (CAppl* appl = CAppl::Appl())
            appl->SetPointerLoc(window_.LocalToFulcrumDesktop(windowPoint));
    }

private:
    // Takes the hint's frame off the window by copying that part of the view image back over it,
    // so nothing has to be rendered. The rectangle is emptied even when there was no image or
    // drawing context to copy with, and an empty rectangle is how the other code knows that no
    // hint is shown.
    void EraseHint_()
    {
        CiRect& hint = window_.chicletHint_;
        if (!(hint.top < hint.bottom && hint.left < hint.right))
            return;
        CiRect grown(hint.top - 1, hint.left - 1, hint.bottom + 1, hint.right + 1);
        CImElement* view = window_.ViewElement();
        CImage* image = window_.ViewImage();
        if (view && image)
            if (HDC dc = window_.DrawingDest()) {
                // The image's origin is the view's top left corner, so the window rectangle is
                // shifted by the view's place to find its source. With the view at top 5, left 10
                // and a grown rectangle starting at top 9, left 19, the copy reads from row 4,
                // column 9.
                const CiRect v = view->Translate(view->LocalLocation(), nullptr);
                CiRect source = grown;
                source.Offset(-v.left, -v.top);
                image->Blit(dc, source, grown);
                window_.ReleaseDrawingDest(dc);
            }
        hint = CiRect(0, 0, 0, 0);
    }
    // Finds the chiclet under the pointer and frames it, with its two hint lines in the status
    // area; true means that the pointer is on a chiclet. Chiclets are tried by index, not in
    // column order, and the edges count as inside. Where two neighbours overlap, the lower index
    // wins.
    bool ChicletHint_(const C2iVector& point)
    {
        for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i) {
            CElement* chiclet = window_.Chiclet(i);
            if (!chiclet || !chiclet->Visible())
                continue;
            const CiRect& at = chiclet->Location();
            if (point.x < at.left || point.x > at.right || point.y < at.top || point.y > at.bottom)
                continue;
            const CiRect r = chiclet->Translate(chiclet->LocalLocation(), nullptr);
            const CiRect h(r.top + 2, r.left + 2, r.bottom - 2, r.right - 2);
            // The stored rectangle tells which chiclet has the hint. Pointer moves within the same
            // chiclet stop here, which spares the status lines and the frame a redraw on each
            // move.
            if (window_.chicletHint_ == h)
                return true;
            EraseHint_();
            char title[64] = {}, subtitle[64] = {};
            LoadDocChicletHints();
            const char* text = gDocChicletHints[i];
            const char* comma = std::strchr(text, ',');
            // "14Link,12To Parent" gives the title "14Link", six characters, and the subtitle
            // "12To Parent". Without a comma the whole text is the title. The copy stops at 63
            // characters, and the zeroed buffer supplies the terminator.
            const size_t n = comma ? size_t(comma - text) : std::strlen(text);
            std::memcpy(title, text, std::min(n, sizeof title - 1));
            if (comma)
                std::snprintf(subtitle, sizeof subtitle, "%s", comma + 1);
            window_.SendStatusLines_(title, subtitle);
            // The hint stays until the pointer leaves the chiclets; then the object information
            // comes back.
            window_.statusLinesCurrent_ = 1;
            if (HDC dc = window_.DrawingDest()) {
                // RECT takes left, top, right, bottom, while CiRect takes top, left, bottom,
                // right. The frame lies within h, so EraseHint_, which works from h grown by one
                // pixel, covers it completely.
                const RECT frame{r.left + 2, r.top + 2, r.right - 5, r.bottom - 3};
                platform::FrameRect(dc, frame, platform::GetStockBrush(platform::WHITE_BRUSH));
                window_.ReleaseDrawingDest(dc);
            }
            window_.chicletHint_ = h;
            return true;
        }
        // Reached when no chiclet is under the pointer. The lines are cleared only if a hint was
        // up, so other status text survives ordinary pointer moves.
        if (window_.chicletHint_.top < window_.chicletHint_.bottom) {
            EraseHint_();
            window_.SendStatusLines_("", "");
            window_.statusLinesCurrent_ = 0;
        }
        return false;
    }

    CDocWindow& window_;
};

// Creates whatever is still missing, so it can be called again after a failure: an object that
// fails its check is dropped, and the next call tries it anew. The host comes first because the
// bounds manipulator is given a plain pointer to it.
int32_t CDocWindow::BuildManipulators()
{
    if (!manipulationHost_) {
        manipulationHost_.reset(new (std::nothrow) CDocManipulationHost(*this));
        if (!manipulationHost_)
            return kErrOutOfMemory;
    }
    if (!boundsManipulation_) {
        boundsManipulation_.reset(new (std::nothrow) CBoundsManipObj(
            document_.HandleManager(), &document_.SelectionTable(), &document_, manipulationHost_.get()));
        if (!ManipulatorIsValid(boundsManipulation_.get())) {
            boundsManipulation_.reset();
            return kErrOutOfMemory;
        }
    }
    if (!rotationManipulation_) {
        rotationManipulation_.reset(new (std::nothrow) CRotationManipObj(&document_.SelectionTable()));
        if (!ManipulatorIsValid(rotationManipulation_.get())) {
            rotationManipulation_.reset();
            return kErrOutOfMemory;
        }
    }
    // A plain pointer to an object owned by boundsManipulation_. Each successful call puts the
    // bounds manipulator back as the current one, whichever was current before.
    currentManipulator_ = boundsManipulation_.get();
    // A press on the link or the target chiclet starts the drag to the new parent or target, a
    // press on the family chiclet opens the family editor at once (held, it is spring-loaded);
    // a click on any other chiclet is its command.
    for (int32_t index = 0; index < kChicletCount; ++index)
        if (chiclets_[index])
            chiclets_[index]->SetButton(index == kDocLinkChiclet || index == kDocTargetChiclet ? &DocLinkChicletButton
                                        : index == kDocFamilyChiclet                          ? &DocFamilyChicletButton
                                                                                              : &DocChicletButton);
    // The handles' highlight goes onto this window over its working view.
    CFramedHandle::sSurface = SHandleHighlightSurface{this, viewElement_, viewImage_};
    return kNoErr;
}

// Lays out the column from scratch on each call: every chiclet is hidden and its UserData1
// cleared, then those named in mask are shown and marked with 1. The chiclets are shown and hidden
// with false, and this method asks for no redraw itself.
void CDocWindow::PlaceChiclets(const C2iVector& position, int32_t count, uint32_t mask)
{
    for (CElement* chiclet : chiclets_)
        if (chiclet) {
            chiclet->Hide(false);
            chiclet->SetUserData1(0);
        }
    if (document_.SelectionTable().Used() == 0 || mask == 0)
        return;
    C2iVector at = position;
    const int32_t height = chiclets_[kDocAttrChiclet] ? chiclets_[kDocAttrChiclet]->Location().Height() : 0;
    const int32_t bottom = viewImage_ ? int32_t(viewImage_->TotalRows()) : draw_.height;
    // Moves the column up when it would run below the view. At y 400, with nine chiclets 20 high
    // and a bottom of 500, the column would reach 580, so it starts at 320. The overlap of
    // neighbours makes the real column shorter, 164 here, so it fits.
    if (at.y + height * count > bottom)
        at.y = bottom - height * count;
    // Places one chiclet and moves the running position on. A chiclet that is missing or not in
    // mask leaves the position alone, so the column has no gaps.
    auto show = [&](int32_t index) {
        CElement* chiclet = chiclets_[index];
        if (!chiclet || !(mask & (1u << index)))
            return;
        // The swatch depends on the selection's family, so it is repainted just before the chiclet
        // appears.
        if (index == kDocFamilyChiclet)
            RefreshFamilyChiclet();
        chiclet->SetLocation(at, false);
        chiclet->Show(false);
        chiclet->SetUserData1(1);
        // Neighbours overlap by two pixels: a chiclet 20 high puts the next one 18 further down.
        at.y += chiclet->Location().Height() - 2;
    };
    for (const int32_t index : kDocChicletColumn)
        show(index);
    // The two land chiclets share the last place. Down is taken when its bit, 0x80, is set, even
    // if Up's is too; otherwise Up is tried, and show still requires its bit, 0x40.
    show(mask & (1u << kDocLandDownChiclet) ? kDocLandDownChiclet : kDocLandUpChiclet);
}

// Fills the 8 by 8 square from pixel 3 to pixel 10 in both directions with the colour held in the
// chiclet's UserData0, so that value must be set first. The pixels keep their alpha byte, and a
// smaller image just gets the part that fits.
int32_t PaintChicletSwatch(CElement* chiclet)
{
    auto* element = dynamic_cast<CImElement*>(chiclet);
    CImage* image = element ? element->Image() : nullptr;
    if (!image)
        return kErrGeneric;
    const CiRect all = image->TotalArea();
    CImNavigator pixels(image, &all, true, true);
    if (!pixels.IsValid())
        return kErrGeneric;
    const uint32_t colour = uint32_t(chiclet->UserData0()) & 0xFFFFFFu;
    auto* row0 = reinterpret_cast<CImVector*>(pixels.B_());
    // The row length in pixels, taken from the bytes per row and not from the width, because rows
    // may be padded. At 96 bytes a row it is 24, and pixel (3, 3) is at index 75.
    const int32_t perRow = int32_t(pixels.BytesPerRow() / 4);
    for (int32_t y = 3; y <= 10 && y < pixels.TotalY(); ++y)
        for (int32_t x = 3; x <= 10 && x < pixels.TotalX(); ++x) {
            CImVector& p = row0[int64_t(y) * perRow + x];
            p = CImVector((p.Get() & 0xFF000000u) | colour);
        }
    return kNoErr;
}

int32_t CDocWindow::RefreshFamilyChiclet()
{
    CElement* chiclet = chiclets_[kDocFamilyChiclet];
    if (!chiclet)
        return kErrNotFound;
    // The colour goes into UserData0 first, since PaintChicletSwatch reads it from there.
    chiclet->SetUserData0(intptr_t(SelectionFamilyColor(document_)));
    return PaintChicletSwatch(chiclet);
}

// The pointer relative to the view's top left corner, which is what the manipulators and picking
// expect. Without an application or a view the result is a default point, which a caller can't
// tell from a real position.
C2iVector CDocWindow::PointerInView_() const
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !viewElement_)
        return C2iVector();
    const CiRect view = viewElement_->Translate(viewElement_->LocalLocation(), nullptr);
    const C2iVector local = FulcrumDesktopToLocal(appl->PointerLoc());
    return C2iVector(local.x - view.left, local.y - view.top);
}

// True means that the press was used up and result holds the code to return. False leaves result
// untouched, so that the caller can try the press on something else.
bool CDocWindow::ManipulationPress_(const C2iVector& inView, int32_t& result)
{
    CAppl* appl = CAppl::Appl();
    if (!currentManipulator_ && BuildManipulators() != kNoErr)
        return false;
    CManipulationObject* m = currentManipulator_;
    if (!m || !m->selection || !m->selection->IsValid() || !appl)
        return false;
    // The answer decides what follows: kStatusHandled is a press that did its work at once and
    // needs a redraw, 24 ends it without one, kNoErr starts a drag, and any other code means the
    // press was not the manipulator's.
    const int32_t pressed = m->MouseDown(draw_, inView);
    if (pressed == kStatusHandled) {
        InvalidateViews(false, true);
        UpdateViews();
        if (ShouldUpdateObjectInfo())
            NotifyObjectInfoChanged(kInfoSelection, true);
        result = kStatusHandled;
        return true;
    }
    if (pressed == 24) {
        result = kStatusHandled;
        return true;
    }
    if (pressed != kNoErr)
        return false;
    // The gesture: every change of the pointer while the button is held, then the release.
    // The views are drawn without the overlay meanwhile.
    manipulationDragging_ = 1;
    // Both flags stay set for the whole gesture, and HandleMouseMove keeps hover moves from the
    // manipulator while manipulationDragging_ is set. Each way out below clears them by hand, and
    // a new early return has to do the same.
    interactive_ = 1;
    InvalidateViews(false, true);
    UpdateViews();
    C2iVector last = inView, at;
    result = kStatusHandled;
    bool moved = false;
    while (appl->TrackMouseDown(at)) {
        const C2iVector now = PointerInView_();
        // The loop also turns while the pointer rests, and skipping equal positions avoids
        // redrawing the views for nothing.
        if (now.x == last.x && now.y == last.y)
            continue;
        last = now;
        // This sets the flag declared before the loop. The next line declares an integer of the
        // same name that hides it for the rest of the pass, so the assignment must stay above it.
        moved = true;
        const int32_t moved = m->MouseMove(draw_, now);
        // kErrGeneric from a move does not end the drag, so the pointer may pass over places the
        // manipulator can't use. Other codes end it at once, without MouseUp.
        if (moved != kNoErr && moved != kErrGeneric) {
            manipulationDragging_ = 0;
            interactive_ = 0;
            result = moved;
            return true;
        }
        InvalidateViews(false, true);
        UpdateViews();
    }
    const int32_t released = m->MouseUp(draw_, PointerInView_());
    manipulationDragging_ = 0;
    interactive_ = 0;
    if (released != kNoErr && released != kErrGeneric) {
        result = released;
        return true;
    }
    // A press and release on the selection without a move changes nothing.
    if (moved)
        documentFlags_ |= kDocumentChanged;
    InvalidateViews(false, true);
    UpdateViews();
    NotifyObjectInfoChanged(kInfoSelection, true);
    return true;
}

// Lets the current manipulator follow the pointer while no button drag is on, then hands the event
// to the base class in every case. The early returns are states in which the manipulator must not
// see the move.
int32_t CDocWindow::HandleMouseMove(CPlatformData& data)
{
    CManipulationObject* m = currentManipulator_;
    // A shown preview movie keeps the pointer to itself.
    if (!m || !viewElement_ || (displayFlags_ & kDocStateImage) || manipulationDragging_ || nanoMovieShown_)
        return CUIHostCanvas::HandleMouseMove(data);
    const C2iVector at = PointerInView_();
    // On the scene camera's aim line the pointer belongs to the camera's drag.
    if (AimLineUnder_(at))
        return CUIHostCanvas::HandleMouseMove(data);
    // The arrow is set only when something is selected and the manipulator answers kErrGeneric.
    // With an empty selection the cursor is left to the base class.
    if (m->MouseMove(draw_, at) == kErrGeneric && m->selection && m->selection->Used() > 0)
        CCursor::SetCursor(CCursor::kArrow);
    return CUIHostCanvas::HandleMouseMove(data);
}

// ---- Link and track by dragging ------------------------------------------------------------------

namespace {

constexpr uint32_t kDocLinkHighlight = 0x40000;  // main flag: the link drag's candidate
constexpr int32_t kDocPathChannel = 1;            // the path parameter
constexpr int32_t kDocPositionChannel = 2;

// Says whether the selection may be linked to or track this object. Selected objects and their
// descendants are refused, since linking to them would close a loop in the hierarchy. An object
// that itself tracks a selected object, or a descendant of one, is refused for the same reason:
// each would depend on the other.
bool DocLinkCandidate(C3dObject* o)
{
    if (!o || C3dObject::HasSelectedAncestor(o) || !o->IsVisible() || (o->Flags() & C3dObject::kSelected))
        return false;
    C3dObject* target = o->TrackTarget();
    return !target || (!(target->Flags() & C3dObject::kSelected) && !C3dObject::HasSelectedAncestor(target));
}

} // namespace

// Picks in view coordinates, with the option key's state passed on to the pick. With no objects in
// the document it returns null and leaves point as it was.
C3dObject* CDocWindow::PickObjectAtPointer(C3dVector& point)
{
    CAppl* appl = CAppl::Appl();
    if (document_.ObjectTable().Used() == 0)
        return nullptr;
    return PickObjectAt(draw_, document_, PointerInView_(), point, appl && appl->OptionDown());
}

// Runs the whole gesture from press to release: mode 0 links the selection to the object found,
// mode 1 makes it track that object. The drag itself only marks a candidate and stretches the
// line; objects change after the release.
int32_t CDocWindow::LinkOrTrackDrag(int32_t mode)
{
    CAppl* appl = CAppl::Appl();
    C3dObjectTable& selection = document_.SelectionTable();
    if (!appl || selection.Used() == 0)
        return kStatusHandled;
    // The title and the nothing text: "special text" entries 0 or 1 and 2, shown as they are.
    char title[64], none[64];
    SpecialTextOr(mode == 0 ? 0 : 1, mode == 0 ? "14Link to Parent" : "14Track Object", title, sizeof title);
    SpecialTextOr(2, "13** None **", none, sizeof none);
    // The line starts at the centre of the selection's world bounds.
    SBoundingBox all = (*selection[0])->WorldBounds();
    // The boxes are merged before the centre is taken. Two objects spanning x 0 to 2 and 4 to 10
    // give a centre at 5, not the 4 that averaging their centres would give.
    for (uint32_t i = 1; i < selection.Used(); ++i) {
        const SBoundingBox& b = (*selection[i])->WorldBounds();
        all.min.Set(std::min(all.min.x, b.min.x), std::min(all.min.y, b.min.y), std::min(all.min.z, b.min.z));
        all.max.Set(std::max(all.max.x, b.max.x), std::max(all.max.y, b.max.y), std::max(all.max.z, b.max.z));
    }
    int32_t sx = 0, sy = 0;
    draw_.ProjectPoint(GetBoxCenter(all), sx, sy);
    SendStatusLines_(title, none);
    draw_.linkMarking = 1;
    draw_.linkStartX = draw_.linkEndX = sx;
    draw_.linkStartY = draw_.linkEndY = sy;
    draw_.linkTargetFound = 0;
    manipulationDragging_ = 1;
    C3dObject* candidate = nullptr;
    // A position no pointer has, so that the first pass is not skipped and the object under the
    // pointer is looked up even before it moves.
    C2iVector at, last(-100000, -100000);
    while (appl->TrackMouseDown(at)) {
        const C2iVector now = PointerInView_();
        if (now.x == last.x && now.y == last.y)
            continue;
        last = now;
        draw_.linkEndX = now.x;
        draw_.linkEndY = now.y;
        C3dVector hit;
        C3dObject* o = PickObjectAtPointer(hit);
        // Empty space drops the candidate. A new eligible object replaces it, and the highlight
        // moves along. Over an object that is not eligible the earlier candidate stays: going from
        // A onto a selected object keeps A marked, and a release there uses A.
        if (!o) {
            if (candidate)
                C3dObject::SetObjectFlags(kDocLinkHighlight, candidate, false);
            candidate = nullptr;
            draw_.linkTargetFound = 0;
            SendStatusLines_(title, none);
        } else if (o != candidate && DocLinkCandidate(o)) {
            if (candidate)
                C3dObject::SetObjectFlags(kDocLinkHighlight, candidate, false);
            C3dObject::SetObjectFlags(kDocLinkHighlight, o, true);
            candidate = o;
            draw_.linkTargetFound = 1;
            char name[96];
            // The name gets the same leading "13" as the built-in nothing text. A null name counts
            // as empty, and one longer than 93 characters is cut to fit.
            std::snprintf(name, sizeof name, "13%s", o->Name() ? o->Name() : "");
            SendStatusLines_(title, name);
        }
        InvalidateViews(false, true);
        UpdateViews();
    }
    draw_.linkMarking = 0;
    draw_.linkTargetFound = 0;
    manipulationDragging_ = 0;

    int32_t result = kNoErr;
    if (candidate) {
        // Children of a path follow it by default; Shift held when the drag ends links them
        // without following.
        const bool follow = candidate->TypeCode() == FourCC("path") && !appl->ShiftDown();
        bool keyAdded = false;
        // The selection changes while objects are re-parented: work on a copy.
        std::vector<C3dObject*> objects;
        for (uint32_t i = 0; i < selection.Used(); ++i)
            objects.push_back(*selection[i]);
        for (C3dObject* o : objects) {
            if (mode == 1) {
                // A failure stops the loop, but objects already done keep their new target or
                // parent. The code is returned only after the highlights are cleared and the views
                // redrawn.
                if ((result = o->SetTrackTarget(candidate)) != kNoErr)
                    break;
                o->NotifyChanged(C3dObject::NextSerial(), 6);
                continue;
            }
            // Already a child of the candidate: nothing is relinked and no key is written.
            if (o->Parent() == candidate)
                continue;
            auto follower = [](const C3dObject* object) {
                return object->Parent() && object->Parent()->TypeCode() == FourCC("path") &&
                       (object->Flags() & C3dObject::kFollowPath);
            };
            // Has to be read before LinkToParent, which changes the parent the test looks at.
            // Going from a followed path to an ordinary object turns true into false and keys
            // channel 2; going from one followed path to another leaves it true, and neither
            // channel is keyed here.
            const bool wasFollower = follower(o);
            if ((result = o->LinkToParent(candidate, true, follow)) != kNoErr)
                break;
            if (document_.AnimationMode()) {
                const double t = document_.CurrentKeyTime();
                uint8_t changed = 0;
                // A follower that stops following keeps its place by a position key; one that
                // starts following keys its path parameter.
                if (follower(o) != wasFollower) {
                    if ((result = o->SetKeyAtTime(&t, &changed, wasFollower ? kDocPositionChannel : kDocPathChannel)) !=
                        kNoErr)
                        break;
                    keyAdded = true;
                }
                // Compared with the duration before it is extended below. At time 12 in a clip of
                // 10 these keys are skipped, though a change of following has already been keyed
                // above.
                if (t <= document_.Clock().Duration()) {
                    if ((result = o->SetKeysInRange(&t, &changed, 3, 5)) != kNoErr)
                        break;
                    keyAdded = true;
                }
            }
        }
        // Done once after the loop, and also when an error cut it short, because keys written
        // before the failure remain.
        if (keyAdded) {
            document_.Clock().ExtendDurationToCurrent();
            NotifyKeyAdded();
        }
    }
    // Every highlight goes.
    C3dObjectSpoolTable& table = document_.ObjectTable();
    {
        // The table is held while its entries are walked. Clearing the flag on every object, not
        // just the candidate, leaves no mark behind.
        CHolder holder(&table);
        if (holder.IsHeld())
            for (uint32_t i = 0; i < table.Used(); ++i)
                if (auto* o = dynamic_cast<C3dObject*>(*table[i]))
                    C3dObject::SetObjectFlags(kDocLinkHighlight, o, false);
    }
    InvalidateViews(false, true);
    UpdateViews();
    if (result != kNoErr)
        return result;
    // Only a drag that ended with a candidate posts an action; letting go over nothing just
    // restores the display.
    if (candidate)
        if (const int32_t code = PostNOPAction())
            return code;
    NotifyObjectInfoChanged(2, true);
    return kStatusHandled;
}

int32_t DocLinkChicletButton(CElement* element, CElement*&, const C2iVector&, CPlatformData&)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window || !element)
        return kNoErr;
    // Installed on the link and target chiclets alone, so anything but the link chiclet means
    // tracking. The drag takes place inside this call, and hit is left as it came.
    return window->LinkOrTrackDrag(element == window->Chiclet(kDocLinkChiclet) ? 0 : 1);
}

// The family chiclet sends its name to the window's commands (group "doc image") at the press.
int32_t DocFamilyChicletButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window || !element)
        return kNoErr;
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element->Name(), nullptr, "doc image", CUIMessage::kMsgGlobal);
    CUICmFunction* commands = window->UICmF();
    // The message goes through the command object when there is one, and otherwise straight to the
    // window.
    return commands ? commands->SendUIMessage(&message) : window->DispatchCommand(&message);
}

// A chiclet shows itself pressed while the button is held; a release over it sends its name
// to the window's commands (group "doc image").
int32_t DocChicletButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDocWindow* window = CDocWindow::sDocWindow;
    CAppl* appl = CAppl::appl_;
    if (!window || !element || !appl)
        return kNoErr;
    hit = element;
    auto* image = dynamic_cast<CImElement*>(element);
    // A pressed look needs a second picture: entry 1 is shown while the button is held and entry 0
    // is put back afterwards. A chiclet with a single picture still works, without the change.
    const bool pictures = image && image->IxImage() && image->IxImage()->Entries() > 1;
    if (pictures)
        CUIHostCanvas::SetImage(image, 1u, true);
    C2iVector at = appl->PointerLoc();
    // The body is empty because the call itself does the work: it waits for the release and keeps
    // at up to date, so at ends as the position tested below.
    while (appl->TrackMouseDown(at)) {
    }
    if (pictures)
        CUIHostCanvas::SetImage(image, 0u, true);
    const CiRect r = element->Translate(element->LocalLocation(), nullptr);
    const C2iVector local = window->FulcrumDesktopToLocal(at);
    // The right and bottom edges count as outside here, unlike in the hint's test. A release off
    // the chiclet sends no command, which lets the user back out of a press, but the click still
    // counts as handled.
    if (local.x < r.left || local.x >= r.right || local.y < r.top || local.y >= r.bottom)
        return kStatusHandled;
    CUIMessage message(CUIMessage::kUIMsgNotify, element->Name(), nullptr, "doc image", CUIMessage::kMsgGlobal);
    CUICmFunction* commands = window->UICmF();
    return commands ? commands->SendUIMessage(&message) : window->DispatchCommand(&message);
}
