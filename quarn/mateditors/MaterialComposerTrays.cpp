// The Material Composer's four texture trays (A-D), their mapping menu, and the floating panel
// that shows and edits the transform of the selected tray's texture.

#include "quarn/mateditors/MaterialComposer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "quarn/anim/AnimManager.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/math/Quaternion.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/scene/SceneHelpers.h"
#include "platform/WinShim.h"

namespace {

// The panel speaks in degrees while the rotation functions work in radians; these two factors
// convert each way.
constexpr double kComposerTraysDegrees = 57.29577951308;
constexpr double kComposerTraysRadians = 0.01745329251994;
// The order carries meaning: index / 3 selects scale, rotate or offset and index % 3 the axis, so
// index 7 is offset y. The strings are also the names of the panel's elements and the keys
// NudgeTransform and ApplyTypedTransformValue look up.
const char* const kComposerTraysFields[9] = {"scale x",  "scale y",  "scale z",  "rotate x", "rotate y",
                                             "rotate z", "offset x", "offset y", "offset z"};
// ShowTray gives these children their button procedure and tray number, and HandleTrayAction_
// tells them apart by the same names. A new child has to be added in both places.
const char* const kComposerTraysChildren[] = {"tray name",       "tray mapping mode", "tray name popup",
                                              "tray map popup",  "tray edit button",  "tray texture sel",
                                              "tray pict sel",   "tray deep edit"};

bool ComposerTraysIsPicture(const CBaseTexture* texture) { return texture && texture->TypeCode() == FourCC("pctx"); }
bool ComposerTraysIsProcedural(const CBaseTexture* texture) { return texture && texture->TypeCode() == FourCC("vltx"); }

CElement* ComposerTraysChild(CElement* tray, const char* name)
{
    return tray ? FindEditDialogElement(tray, name) : nullptr;
}

// The field's index 0-8 (scale x-z, rotate x-z, offset x-z); -1 for another name.
int32_t ComposerTraysField(const char* name)
{
    // The name is tested in the loop condition, so a null name skips the loop and gives -1.
    for (int32_t i = 0; name && i < 9; ++i)
        if (std::strcmp(name, kComposerTraysFields[i]) == 0)
            return i;
    return -1;
}

// The angles the tray wrote: EulerToQuaternion turns by (-x, -y, -z) in the reverse of the order
// the rotation angles read, so the angles of its inverse (the flip flag kept) are the negated
// ones typed.
C3dVector ComposerTraysAngles(const w3dCQuatL& rotation)
{
    // For a unit quaternion, negating x, y and z while keeping w gives the inverse rotation.
    w3dCQuatL inverse = rotation;
    inverse.x = -inverse.x;
    inverse.y = -inverse.y;
    inverse.z = -inverse.z;
    C3dVector angles;
    GetRotationAngles(inverse, angles);
    return C3dVector(-angles.x, -angles.y, -angles.z);
}

} // namespace

// Picture 1 is the pressed state and picture 0 the resting one. An element that is not a picture
// element still gets its notification, just without the change of picture.
int32_t TrayPopupButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    // The pop-up shows pressed while the menu its message opens is up.
    auto* image = dynamic_cast<CImElement*>(element);
    if (image)
        image->SetImage(1u, false, false, false, true);
    const int32_t result = CUIHostCanvas::DefLocalNotifyButton(element, hit, point, event);
    if (image)
        image->SetImage(0u, false, false, false, true);
    return result;
}

// Looks the texture up through the working material's channels and not through the tray's own
// slot. When several channels use the tray, the last one with a texture wins, as later matches
// overwrite found. MappingMenu and TrackScaleSlider fall back to SlotTexture when this gives null.
CBaseTexture* CMaterialComposer::TrayTexture(int32_t tray) const
{
    if (tray < 0 || tray >= kSlots)
        return nullptr;
    CBaseTexture* found = nullptr;
    for (int32_t c = 0; c < 15; ++c) {
        // A negative component means the channel's mode does not use this tray; otherwise it is
        // the index into that channel's textures. Channels in mode 0 are passed over.
        const int32_t k = SlotComponentForMode(working_.ChannelMode(c), tray);
        if (k >= 0 && working_.ChannelMode(c) != 0 && working_.ChannelTextures(c)[k])
            found = working_.ChannelTextures(c)[k];
    }
    return found;
}

int32_t CMaterialComposer::SetTrayTexture(CBaseTexture* texture, int32_t tray)
{
    // Setting the texture a tray already holds does nothing, so LoadTrays can run again without
    // redrawing trays that did not change.
    if (tray < 0 || tray >= kSlots || SlotTexture(tray) == texture)
        return kNoErr;
    SetSlotElementTexture(tray, texture);
    return kNoErr;
}

void CMaterialComposer::SetSlotElementTexture(int32_t slot, CBaseTexture* texture)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // Has to be read before the base class stores the new texture; after that call the two would
    // compare equal and the tray would not be shown.
    const bool changed = SlotTexture(slot) != texture;
    CComposerTrays::SetSlotElementTexture(slot, texture);
    CElement* element = trayElements[slot];
    // The tray's texture also lives in its user data 2, which its thumbnails are drawn from.
    if (element)
        element->SetUserData2(reinterpret_cast<intptr_t>(texture));
    if (!texture) {
        if (element) {
            element->SetUserData0(0);
            element->SetUserData1(0);
            element->Hide(true);
        }
        ShowScaleSlider_(slot, false);
        return;
    }
    if (changed) {
        ShowTray(slot, true);
        ShowScaleSlider_(slot, true);
    }
}

// Fills the tray's name, mapping text and type marks from its slot's texture, then shows it. A
// tray without an element or texture is left alone and is not an error.
int32_t CMaterialComposer::ShowTray(int32_t tray, bool redraw)
{
    CElement* element = tray >= 0 && tray < kSlots ? trayElements[tray] : nullptr;
    CBaseTexture* texture = SlotTexture(tray);
    if (!element || !texture)
        return kNoErr;
    // The tray number travels as a single byte in the element's class, so tray 2 is the character
    // with value 2. HandleTrayAction_ reads that byte back to learn which tray was clicked.
    const char cls[2] = {char(tray), '\0'};
    for (const char* name : kComposerTraysChildren)
        if (CElement* child = ComposerTraysChild(element, name)) {
            const bool popup = std::strcmp(name, "tray name popup") == 0 || std::strcmp(name, "tray map popup") == 0;
            child->SetButton(popup ? &TrayPopupButtonProc : &CUIHostCanvas::DefLocalNotifyButton);
            child->SetClass(cls);
        }
    if (auto* name = dynamic_cast<CTxElement*>(ComposerTraysChild(element, "tray name")))
        SetTxLocalString(name, texture->Name(), false, -1);
    // A negative mode is raised to 0 before the cast, since -1 would turn into a huge unsigned
    // index.
    if (auto* mapping = dynamic_cast<CTxElement*>(ComposerTraysChild(element, "tray mapping mode")))
        SetTxTextIndex(mapping, uint32_t(std::max(texture->mapping.mode, 0)), false, -1);
    // At most one of the two marks is lit, as a texture has a single type code; a texture of
    // another type lights neither.
    if (auto* mark = dynamic_cast<CImElement*>(ComposerTraysChild(element, "tray texture sel")))
        mark->SetImOpacity(ComposerTraysIsProcedural(texture) ? 1.0f : 0.0f, false);
    if (auto* mark = dynamic_cast<CImElement*>(ComposerTraysChild(element, "tray pict sel")))
        mark->SetImOpacity(ComposerTraysIsPicture(texture) ? 1.0f : 0.0f, false);
    element->SetUserData0(4);
    element->SetUserData1(0);
    element->Show(redraw);
    working_.RefreshTextures();
    return kNoErr;
}

void CMaterialComposer::ShowScaleSlider_(int32_t tray, bool shown)
{
    auto* slider = tray >= 0 && tray < kSlots ? dynamic_cast<CImElement*>(scaleSliders[tray]) : nullptr;
    if (!slider)
        return;
    // The opacity is also state: TrackScaleSlider accepts a drag only at exactly 1.0, so the
    // dimmed 0.1 disables the slider too.
    slider->SetImOpacity(shown ? 1.0f : 0.1f, false);
    slider->SetImLogicalOrigin(C2iVector(0, shown ? 27 : 47), false);
}

void CMaterialComposer::LoadTrays()
{
    for (int32_t tray = 0; tray < kSlots; ++tray) {
        // The first channel in order that uses the tray gives its texture.
        CBaseTexture* first = nullptr;
        // The search goes on past a channel that uses the tray but holds no texture there, because
        // first is still null.
        for (int32_t c = 0; c < 15 && !first; ++c) {
            const int32_t k = SlotComponentForMode(working_.ChannelMode(c), tray);
            if (k >= 0 && working_.ChannelMode(c) != 0)
                first = working_.ChannelTextures(c)[k];
        }
        // A tray that no channel uses keeps the texture in its slot, and only an empty one is
        // hidden.
        if (first)
            SetTrayTexture(first, tray);
        else if (!SlotTexture(tray) && trayElements[tray])
            trayElements[tray]->Hide(false);
        // Repeated here because SetTrayTexture returns early for an unchanged texture and then
        // does not touch the slider.
        ShowScaleSlider_(tray, SlotTexture(tray) != nullptr);
    }
}

// A null texture takes the path through SetSlotElementTexture that hides the tray and dims its
// slider.
void CMaterialComposer::ClearTrays()
{
    for (int32_t tray = 0; tray < kSlots; ++tray)
        SetTrayTexture(nullptr, tray);
}

int32_t CMaterialComposer::SelectTray(int32_t tray)
{
    if (tray < 0 || tray >= kSlots)
        return kNoErr;
    // Stored even for an empty tray. The transform functions then find no texture:
    // TransformFieldValue_ gives 0 and NudgeTransform does nothing.
    selectedTray = tray;
    for (int32_t t = 0; t < kSlots; ++t) {
        const std::string name = "proc tray " + std::to_string(t);
        if (auto* button = procEdit ? FindEditDialogElement<CImElement>(procEdit, name.c_str()) : nullptr)
            button->SetImOpacity(t == tray ? 1.0f : 0.0f, true);
    }
    CBaseTexture* texture = SlotTexture(tray);
    if (!texture || !procEdit)
        return kNoErr;
    procEdit->SetUserData2(reinterpret_cast<intptr_t>(texture));
    for (int32_t i = 0; i < 9; ++i) {
        ShowTransformField_(i);
        if (CElement* field = FindEditDialogElement(procEdit, kComposerTraysFields[i]))
            field->SetButton(&CUIHostCanvas::DefHVirtualTracking);
    }
    return kNoErr;
}

// Gives the value in the panel's units: percent for scale and offset, degrees for rotation. A
// stored scale of 1.5 reads as 150. An empty tray or a field outside 0 to 8 reads as 0.
double CMaterialComposer::TransformFieldValue_(int32_t field) const
{
    const CBaseTexture* texture = SlotTexture(selectedTray);
    if (!texture || field < 0 || field > 8)
        return 0.0;
    const int32_t k = field % 3;
    if (field < 3)
        return (k == 0 ? texture->scale.x : k == 1 ? texture->scale.y : texture->scale.z) * 100.0;
    if (field >= 6)
        return (k == 0 ? texture->offset.x : k == 1 ? texture->offset.y : texture->offset.z) * 100.0;
    const C3dVector angles = ComposerTraysAngles(texture->rotation);
    return (k == 0 ? angles.x : k == 1 ? angles.y : angles.z) * kComposerTraysDegrees;
}

// The field must lie in 0 to 8, as it indexes the name table directly. The text comes from the
// texture, so call this after the texture has changed.
void CMaterialComposer::ShowTransformField_(int32_t field)
{
    auto* text = procEdit ? FindEditDialogElement<CTxElement>(procEdit, kComposerTraysFields[field]) : nullptr;
    if (!text)
        return;
    char buffer[64];
    FormatValue(buffer, sizeof buffer, TransformFieldValue_(field));
    SetTxLocalString(text, buffer, true, -1);
}

namespace {

void ComposerTraysSetComponent(C3dVector& v, int32_t k, double value)
{
    (k == 0 ? v.x : k == 1 ? v.y : v.z) = value;
}

} // namespace

// Adds a pointer movement of dx pixels to one field of the selected tray's texture and refreshes
// its text. An unknown name is an error, an empty tray is not. No key is written here;
// TrackTransformControl_ does that once when the drag ends.
int32_t CMaterialComposer::NudgeTransform(const char* name, int32_t dx, bool fine)
{
    const int32_t field = ComposerTraysField(name);
    CBaseTexture* texture = SlotTexture(selectedTray);
    if (field < 0)
        return kErrInvalidParameter;
    if (!texture)
        return kNoErr;
    // One pixel is 0.01, or 1 in the panel's percent, and a tenth of that when fine. A scale of
    // 1.0 nudged by 5 becomes 1.05 and shows as 105. Rotation ignores this factor and turns one
    // degree a pixel.
    const double factor = fine ? 0.001 : 0.01;
    const int32_t k = field % 3;
    if (field < 3) {
        ComposerTraysSetComponent(texture->scale, k, TransformFieldValue_(field) / 100.0 + factor * dx);
    } else if (field >= 6) {
        ComposerTraysSetComponent(texture->offset, k, TransformFieldValue_(field) / 100.0 + factor * dx);
    } else {
        // All three angles are read back although one changes, because the quaternion has to be
        // rebuilt from the full set.
        C3dVector angles = ComposerTraysAngles(texture->rotation);
        const double before = TransformFieldValue_(field);
        // Keeps the angle short of a half turn, where plus and minus 180 mean the same rotation.
        // From 178, a dx of 5 gives 183, which is held at 179.9.
        const double degrees = std::min(std::max(before + dx, -179.9), 179.9);
        // At the limit the quaternion is left untouched instead of being rebuilt, so rounding
        // cannot make it look changed to the comparison at the end of a drag.
        if (degrees == before)
            return kNoErr;
        ComposerTraysSetComponent(angles, k, degrees * kComposerTraysRadians);
        EulerToQuaternion(angles, texture->rotation);
    }
    ShowTransformField_(field);
    return kNoErr;
}

// The fields each region of a drag control moves (region = the pixel's alpha), and the part of
// the texture that is keyed after a change.
struct CMaterialComposer::STransformControl {
    const char* name;
    // Passed on to KeyTexturePart: 1 for scale, 2 for offset and 3 for rotation, the same codes
    // ApplyTypedTransformValue uses.
    int32_t keyCode;
    int32_t highlight;  // region r is lit by picture r + highlight of the control's list
    // Region 0 is the area outside the handles and stays empty. A region names up to three fields,
    // and unused places are null.
    const char* fields[7][3];
};

namespace {

// Two regions share each axis, and both move it the same way for the same pointer movement. Region
// 3 moves offset x and is lit by picture 9, which is 3 + 6.
const CMaterialComposer::STransformControl kComposerTraysOffsetControl = {
    "offset control", 2, 6,
    {{}, {"offset y"}, {"offset y"}, {"offset x"}, {"offset x"}, {"offset z"}, {"offset z"}}};
// Regions 4 to 6 have no fields, so a press there is ignored.
const CMaterialComposer::STransformControl kComposerTraysRotateControl = {
    "rotate control", 3, 3, {{}, {"rotate x"}, {"rotate y"}, {"rotate z"}}};
// Region 1 scales all three axes together. Regions 3 and 4 are z and then y, not in axis order.
const CMaterialComposer::STransformControl kComposerTraysScaleControl = {
    "scale control", 1, 4, {{}, {"scale x", "scale y", "scale z"}, {"scale x"}, {"scale z"}, {"scale y"}}};

// An exact comparison without tolerance, so the smallest stored difference counts as a change and
// gets a key.
bool ComposerTraysSameTransform(const CBaseTexture& a, const C3dVector& scale, const C3dVector& offset,
                                const w3dCQuatL& rotation)
{
    return a.scale == scale && a.offset == offset && a.rotation.x == rotation.x && a.rotation.y == rotation.y &&
           a.rotation.z == rotation.z && a.rotation.w == rotation.w;
}

} // namespace

int32_t CMaterialComposer::TrackOffsetControl(const C2iVector& desktop)
{
    return TrackTransformControl_(kComposerTraysOffsetControl, desktop);
}

int32_t CMaterialComposer::TrackRotateControl(const C2iVector& desktop)
{
    return TrackTransformControl_(kComposerTraysRotateControl, desktop);
}

int32_t CMaterialComposer::TrackScaleControl(const C2iVector& desktop)
{
    return TrackTransformControl_(kComposerTraysScaleControl, desktop);
}

// Finds the pressed region from the control's picture, then turns pointer movement into nudges
// until the button is released. The preview, the key and the displacement are dealt with once
// afterwards, and only if the transform differs from the one at the press.
int32_t CMaterialComposer::TrackTransformControl_(const STransformControl& control, const C2iVector& desktop)
{
    auto* element = procEdit ? FindEditDialogElement<CImElement>(procEdit, control.name) : nullptr;
    CImage* image = element ? element->Image() : nullptr;
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    CImNavigator pixels(image, nullptr, false, false);
    if (!pixels.IsValid())
        return kErrOutOfMemory;
    // The pixel lookup needs coordinates inside the picture, so a press beyond its edges ends
    // here.
    const C2iVector at = element->FulcrumDesktopToLocal(desktop);
    if (at.x < 0 || at.y < 0 || at.x >= pixels.TotalX() || at.y >= pixels.TotalY())
        return kNoErr;
    // The alpha sits in the top eight bits, so a pixel of 0x03FFFFFF gives region 3.
    const uint32_t region = pixels.AtAbs(at.x, at.y)->Get() >> 24;
    // The upper limit guards the seven-entry field table; opaque pixels, with alpha 255, are
    // refused by it as well.
    if (region == 0 || region >= 7 || !control.fields[region][0])
        return kNoErr;
    CBaseTexture* texture = SlotTexture(selectedTray);
    if (!texture)
        return kNoErr;
    // Copies of the transform at the press, kept to tell at the end whether the drag changed
    // anything.
    const C3dVector scale = texture->scale, offset = texture->offset;
    const w3dCQuatL rotation = texture->rotation;
    // The region's highlight picture while the button is held.
    const uint32_t rest = element->IxImage() ? uint32_t(std::max(element->IxImage()->Index(), 0)) : 0;
    // A missing picture list, or a number past its end, leaves the control's picture as it is.
    const auto show = [element](uint32_t n) {
        if (CIxImage* list = element->IxImage(); list && n < list->Entries() && list->SetIndex(n) == kNoErr)
            element->SetImage(n, false, false, false, true);
    };
    show(region + uint32_t(control.highlight));

    // Each horizontal move from the press point nudges the fields; the pointer goes back there.
    const POINT home{desktop.x, desktop.y};
    // Hidden because the pointer is thrown back to the press point after each step. There is no
    // return between here and the matching call that shows it again, and that must stay so.
    platform::ShowCursor(false);
    C2iVector q = desktop;
    while (EditDialogTrackPointer(q)) {
        // The controls answer to horizontal movement alone; a purely vertical one is skipped.
        if (q.x == desktop.x)
            continue;
        for (const char* field : control.fields[region])
            if (field)
                NudgeTransform(field, q.x - desktop.x, ShiftHeld());
        // Putting the pointer back makes the next difference a fresh step. Without it a pointer
        // resting 3 pixels away would add 3 again on each pass.
        platform::SetCursorPos(home);
    }
    platform::ShowCursor(true);
    show(rest);
    // A press without effect neither restarts the preview nor writes a key.
    if (ComposerTraysSameTransform(*texture, scale, offset, rotation))
        return kNoErr;
    RestartComposerPreview();
    // The result is held back so that the displacement is refreshed even when keying fails.
    const int32_t keyed = KeyTexturePart(texture, control.keyCode);
    RefreshDisplacement(DisplaceMode(), true);
    return keyed;
}

void CMaterialComposer::ShowScaleReadouts()
{
    for (int32_t field = 0; field < 3; ++field)
        ShowTransformField_(field);
}

// Drags the tray's scale bar: plain dragging changes the scale by small steps, and with Shift the
// bar's height sets it outright. The bar then returns to where it rested, so its position tells
// nothing about the current scale.
int32_t CMaterialComposer::TrackScaleSlider(int32_t slider, const C2iVector& desktop)
{
    auto* bar = slider >= 0 && slider < kSlots ? dynamic_cast<CImElement*>(scaleSliders[slider]) : nullptr;
    if (!bar || bar->ImOpacity() != 1.0f)
        return kNoErr;
    CBaseTexture* texture = TrayTexture(slider);
    if (!texture)
        texture = SlotTexture(slider);
    if (!texture)
        return kNoErr;
    // ShowScaleReadouts reads the selected tray, so this slider's tray has to be selected before
    // the drag starts.
    SelectTray(slider);
    // Fixed at the press for the whole drag, while Control is read again at each step and can be
    // changed midway.
    const bool shift = ShiftHeld();
    const CImage* image = bar->Image();
    const int32_t height = image && image->IsValid() ? int32_t(image->TotalRows()) : bar->Location().Height();
    // The height is the divisor for the Shift scale below, so zero must not get past this point.
    if (height <= 0)
        return kNoErr;

    const C2iVector start = bar->ImLogicalOrigin();
    C2iVector origin = start;
    bool changed = false;
    const POINT home{desktop.x, desktop.y};
    platform::ShowCursor(false);
    C2iVector q = desktop;
    while (EditDialogTrackPointer(q)) {
        const int32_t dy = q.y - desktop.y;
        if (dy == 0)
            continue;
        // The bar travels between 0 and its height. Once it is held at an end, y equals origin.y
        // and the scale stops changing too.
        const int32_t y = std::clamp(origin.y + dy, 0, height);
        if (y != origin.y) {
            origin.y = y;
            bar->SetImLogicalOrigin(origin, true);
            if (shift) {
                // The top gives 1 and the bottom 0: with a height of 100 and y at 25 all axes
                // become 0.75, or -0.75 while Control is held.
                const double s = (ControlHeld() ? -1.0 : 1.0) * (1.0 - double(y) / double(height));
                texture->scale = C3dVector(s, s, s);
            } else {
                // Dragging down shrinks and dragging up enlarges. Four pixels down take 0.004 off
                // each axis, or 0.04 with Control. The same amount comes off all three, so unequal
                // axes keep their difference, not their ratio.
                const double loss = (ControlHeld() ? 0.01 : 0.001) * dy;
                texture->scale = C3dVector(texture->scale.x - loss, texture->scale.y - loss, texture->scale.z - loss);
            }
            ShowScaleReadouts();
            changed = true;
        }
        platform::SetCursorPos(home);
    }
    platform::ShowCursor(true);
    // The bar slides back to its resting place a pixel at a time.
    while (origin.y != start.y) {
        origin.y += origin.y < start.y ? 1 : -1;
        bar->SetImLogicalOrigin(origin, true);
        // Draws the bar at each step; the loop has no other pause, so the slide is as fast as the
        // drawing.
        ForceUpdate();
    }
    if (!changed)
        return kNoErr;
    const int32_t keyed = KeyTexturePart(texture, 1);
    RestartComposerPreview();
    return keyed;
}

int32_t CMaterialComposer::EditTransformField(int32_t kind, [[maybe_unused]] int32_t index)
{
    // Kinds 2 to 10 stand for fields 0 to 8, so kind 6 is field 4, rotate y.
    const int32_t field = kind - 2;
    if (field < 0 || field > 8 || !procEdit)
        return kErrInvalidParameter;
    CElement* text = FindEditDialogElement(procEdit, kComposerTraysFields[field]);
    if (!text)
        return kErrInvalidParameter;
    const int32_t shown = ShowValuePopup(text, kComposerTraysFields[field], nullptr, TransformFieldValue_(field));
    // Both good answers from the pop-up are reported as kStatusCancelled; anything else is passed
    // on unchanged.
    return shown == kStatusHandled || shown == kNoErr ? int32_t(kStatusCancelled) : shown;
}

// The reverse of TransformFieldValue_: 150 typed for a scale is stored as 1.5, and angles are
// typed in degrees. Unlike a nudge, a typed angle is not held within 179.9 degrees.
int32_t CMaterialComposer::ApplyTypedTransformValue(const char* name, double value)
{
    const int32_t field = ComposerTraysField(name);
    CBaseTexture* texture = SlotTexture(selectedTray);
    if (field < 0 || !texture)
        return kNoErr;
    const int32_t k = field % 3;
    int32_t code = 1;
    if (field < 3) {
        ComposerTraysSetComponent(texture->scale, k, value / 100.0);
    } else if (field >= 6) {
        ComposerTraysSetComponent(texture->offset, k, value / 100.0);
        code = 2;
    } else {
        // The other two angles are carried over from the present rotation, so typing one leaves
        // them as they were.
        C3dVector angles = ComposerTraysAngles(texture->rotation);
        ComposerTraysSetComponent(angles, k, value * kComposerTraysRadians);
        EulerToQuaternion(angles, texture->rotation);
        code = 3;
    }
    if (const int32_t err = KeyTexturePart(texture, code))
        return err;
    ShowTransformField_(field);
    RestartComposerPreview();
    RefreshDisplacement(DisplaceMode(), true);
    return kStatusHandled;
}

// Bit n stands for item n of the mapping menu, as in ComposerShadingTicks. Items 1 to 18 are
// exclusive modes and 19 to 25 independent switches.
uint32_t ComposerMappingTicks(const CBaseTexture& texture)
{
    const int32_t flags = texture.mapping.flags;
    const int32_t mode = texture.mapping.mode;
    const bool picture = texture.TypeCode() == FourCC("pctx");
    uint32_t ticks = 0;
    // The range test keeps the shift defined when a texture carries a mode beyond the menu's
    // items.
    const auto tick = [&ticks](int32_t item, bool on) {
        if (on && item >= 0 && item < 32)
            ticks |= 1u << item;
    };
    using T = CBaseTexture;
    tick(19, flags & T::kMirror);
    tick(20, flags & T::kTile);
    tick(21, picture && (flags & T::kInvertScale));
    // The flag may be set in any mode, but the tick appears just in modes 2 and 3.
    tick(22, (mode == 2 || mode == 3) && (flags & T::kCentred));
    tick(23, flags & T::kBlendColour);
    tick(24, flags & T::kMultiplyValue);
    // The polarity is reversed here: the item is ticked while the nearest pixel flag is clear.
    tick(25, picture && !(flags & T::kNearestPixel));
    // An item is its mode plus one, except that two trade places: mode 4 is item 14 and mode 13 is
    // item 5. ComposerApplyMappingItem holds the inverse, and both must change together.
    tick(mode == 4 ? 14 : mode == 13 ? 5 : mode + 1, true);
    return ticks;
}

// Returns true when the texture was changed, which is what makes MappingMenu update the tray and
// write a key.
bool ComposerApplyMappingItem(CBaseTexture& texture, int32_t item)
{
    int32_t& flags = texture.mapping.flags;
    const auto toggle = [&flags](int32_t bit) { flags ^= bit; };
    using T = CBaseTexture;
    switch (item) {
    case 19:  // mirror tiles: excludes repeat tiles
        toggle(T::kMirror);
        // The other flag is cleared only when this one has just gone on. Switching mirror off does
        // not bring repeat back, so both can be off but not both on through this menu.
        if (flags & T::kMirror)
            flags &= ~T::kTile;
        return true;
    case 20:  // repeat tiles: excludes mirror tiles
        toggle(T::kTile);
        if (flags & T::kTile)
            flags &= ~T::kMirror;
        return true;
    case 21: toggle(T::kInvertScale); return true;
    case 22: toggle(T::kCentred); return true;
    case 23: toggle(T::kBlendColour); return true;
    case 24: toggle(T::kMultiplyValue); return true;
    case 25: toggle(T::kNearestPixel); return true;
    default: break;
    }
    if (item < 1 || item > 18)
        return false;
    // Undoes the exchange made for the ticks: item 5 gives mode 13, item 14 gives mode 4, and item
    // 6 gives mode 5 as usual.
    const int32_t mode = item == 5 ? 13 : item == 14 ? 4 : item - 1;
    if (mode == texture.mapping.mode)
        return false;
    texture.mapping.mode = mode;
    return true;
}

int32_t CMaterialComposer::MappingMenu(int32_t tray, const C2iVector& point)
{
    // The texture the channels use comes first, and the tray's own slot stands in when no channel
    // uses the tray.
    CBaseTexture* texture = TrayTexture(tray);
    if (!texture)
        texture = SlotTexture(tray);
    if (!texture)
        return kNoErr;
    int32_t item = 0;
    if (const int32_t err = PopUpMenu_(702, point, ComposerMappingTicks(*texture), item))
        return err;
    if (item > 0 && ComposerApplyMappingItem(*texture, item)) {
        if (CElement* element = tray >= 0 && tray < kSlots ? trayElements[tray] : nullptr)
            if (auto* mapping = dynamic_cast<CTxElement*>(ComposerTraysChild(element, "tray mapping mode")))
                SetTxTextIndex(mapping, uint32_t(std::max(texture->mapping.mode, 0)), true, -1);
        working_.UpdateTexturedFlag();
        KeyTexturePart(texture, 0);
    }
    RestartComposerPreview();
    return kNoErr;
}

void CMaterialComposer::ShowTransformPanel_(const C2iVector& desktopPoint)
{
    // A panel that is already open stays where it is.
    if (!procEdit || procEdit->Visible())
        return;
    // The pair (-1, -1) means that no position has been stored yet, so the first opening takes the
    // point of the click.
    if (panelPosition.x == -1 && panelPosition.y == -1)
        panelPosition = desktopPoint;
    // The panel lies wholly inside the window (which covers the desktop).
    const C2iVector local = HoElement()->FulcrumDesktopToLocal(panelPosition);
    const CiRect bounds = HoElement()->LocalLocation();
    const CiRect own = procEdit->Location();
    const C2iVector parentOrigin = procEdit->Parent() ? procEdit->Parent()->Translate(C2iVector(0, 0), nullptr)
                                                      : C2iVector(0, 0);
    // With a window from 0 to 1000 and a panel 300 wide, a wanted x of 900 becomes 700.
    int32_t x = std::min(std::max(local.x, bounds.left), bounds.right - own.Width());
    int32_t y = std::min(std::max(local.y, bounds.top), bounds.bottom - own.Height());
    // Matters when the panel is larger than the window: the right-hand limit then falls below the
    // left edge, and this puts the left and top edges back in view.
    x = std::max(x, bounds.left);
    y = std::max(y, bounds.top);
    // The position was worked out in the window's coordinates, but the panel is placed relative to
    // its parent, hence the subtraction.
    procEdit->SetLocation(C2iVector(x - parentOrigin.x, y - parentOrigin.y), false);
    procEdit->Show(true);
}

int32_t CMaterialComposer::OpenTextureEditor(int32_t tray)
{
    // Remembered because UsePictureFromLibrary puts the chosen picture into the selected tray.
    selectedTray = tray;
    CBaseTexture* texture = SlotTexture(tray);
    // The texture's class picks the editor. An empty tray fails both casts and counts as handled.
    if (auto* procedural = dynamic_cast<C3dTexture*>(texture)) {
        CDTE2* editor = CDTE2::Current();
        if (!editor)
            return kStatusHandled;
        editor->animation = Clock();
        editor->SetCloseMessage("mat comp");
        const int32_t error = editor->EditTexture(procedural);
        return error != kNoErr ? error : int32_t(kStatusHandled);
    }
    if (auto* picture = dynamic_cast<CPictTexture*>(texture)) {
        CPictTextures* library = CPictTextures::Current();
        if (!library)
            return kStatusHandled;
        const bool elsewhere = library->SetCurrentMonitor(CDTE2::Current() ? CDTE2::Current()->monitorPreference : 0u);
        // Set up on first use; a failure ends the opening before the grid is filled.
        if (!library->IsSetup())
            if (const int32_t error = library->Setup())
                return error;
        library->opener = "mat comp";
        library->FillGrid(picture);
        // The answer from SetCurrentMonitor decides between an ordinary window and a modal one.
        if (elsewhere)
            library->Show(true, false);
        else
            library->BeginModal(false);
    }
    return kStatusHandled;
}

int32_t CMaterialComposer::UsePictureFromLibrary()
{
    // The library's current picture is preferred, then the first entry of the picture list. With
    // neither, the tray keeps its texture.
    CPictureHolder* chosen = gPictLibraryCurrent;
    if (!chosen && gPictureList && gPictureList->Used() != 0)
        chosen = gPictureList->GetEntry(0)->picture;
    if (!chosen)
        return kStatusHandled;
    CPictTexture* texture = NewPictTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetPicture(chosen);
    texture->Reference();  // held while the tray and the channels take their own
    const int32_t error = SetComposerSlotTexture(*this, texture, selectedTray, true);
    KeyEditedTexture(texture);
    // True means that nobody else holds the texture, as when the slot did not take it, so it has
    // to be deleted here. Keying comes before this because the pointer may be gone afterwards.
    if (texture->Unreference())
        delete texture;
    return error != kNoErr ? error : int32_t(kStatusHandled);
}

int32_t CMaterialComposer::HandleTrayAction_(CUIMessage* message)
{
    const char* cls = message->IDClass();
    // The byte ShowTray stored as the class. The cast through uint8_t keeps it from going
    // negative, so testing the upper bound is enough; a missing class counts as tray 0.
    const int32_t tray = cls ? int32_t(uint8_t(cls[0])) : 0;
    if (tray >= kSlots)
        return kNoErr;
    if (message->NameEqual("tray edit button")) {
        SelectTray(tray);
        ShowTransformPanel_(message->XY0());
        return CommonTail_();
    }
    if (message->NameEqual("tray deep edit"))
        return OpenTextureEditor(tray);
    // Taken ahead of the actions below, which can alter the material. Opening the transform panel
    // or a texture editor has already returned and takes no snapshot.
    TakeSnapshot();
    if (message->NameEqual("tray texture sel")) {
        // Clicking the mark of the type the tray already has keeps its texture instead of
        // replacing it with a random one.
        if (!ComposerTraysIsProcedural(SlotTexture(tray)))
            if (const int32_t err = NewRandomSlotTexture(*this, tray))
                return err;
        ShowTray(tray, true);
        // Selecting again points an open panel at the new texture and refreshes its nine fields.
        if (procEdit && procEdit->Visible())
            SelectTray(tray);
        return CommonTail_();
    }
    if (message->NameEqual("tray pict sel")) {
        if (!ComposerTraysIsPicture(SlotTexture(tray)))
            if (const int32_t err = PictureSlotTexture(*this, tray, -1))
                return err;
        ShowTray(tray, true);
        if (procEdit && procEdit->Visible())
            SelectTray(tray);
        return CommonTail_();
    }
    if (message->NameEqual("tray name") || message->NameEqual("tray name popup")) {
        const int32_t answer = ClickComposerSlot(message->XY0(), tray, *this);
        // kStatusHandled counts as success here, so the tray is redrawn for it too.
        if (answer != kNoErr && answer != kStatusHandled)
            return answer;
        ShowTray(tray, true);
        return CommonTail_();
    }
    if (message->NameEqual("tray map popup") || message->NameEqual("tray mapping mode")) {
        if (const int32_t err = MappingMenu(tray, message->XY0()))
            return err;
        return CommonTail_();
    }
    return kNoErr;
}

// Writes a key for the part of the texture named by code. Outside animation mode, or without a
// clock or texture, it does nothing and reports no error, so callers need not check first.
int32_t CMaterialComposer::KeyTexturePart(CBaseTexture* texture, int32_t code)
{
    w3dCAnimManager* clock = Clock();
    if (!texture || !clock || !clock->AnimationMode())
        return kNoErr;
    // A key set beyond the present key duration would lie outside it, so the duration is extended
    // before the time is read.
    if (clock->CurrentTime() > clock->KeyDuration())
        clock->ExtendDurationToCurrent();
    const double t = clock->AnimationTime();
    uint8_t changed = 0;
    texture->SetKeyAtTime(&t, &changed, code);
    return kNoErr;
}

// Passes -1, where the transform edits pass 1 to 3 and the mapping menu passes 0.
void CMaterialComposer::KeyEditedTexture(CBaseTexture* texture) { KeyTexturePart(texture, -1); }
