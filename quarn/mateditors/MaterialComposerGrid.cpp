// The Material Composer's channel grid (a row per channel, a cell for the constant and one per
// tray), its 14 value sliders, the colour dots and the surface/volume layout.

#include "quarn/mateditors/MaterialComposer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/mateditors/ColourPickerDrag.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/animui/TimeControls.h"
#include "fulcrum/core/DynTable.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/scene/3dDocument.h"

namespace {

// Row to channel. Rows 0 to 4 live in the top grid and 5 to 14 in the bottom one. Row 11 holds
// channel 3, a colour channel among value rows, which is why several methods treat it apart.
constexpr int32_t kComposerGridRowChannel[CMaterialComposer::kRows] = {0, 1, 2, 4, 5, 6, 7, 8, 13, 11, 12, 3, 9, 10, 14};
// Row to slider, -1 where the row has none. Rows 0 to 4 are colours without a slider. Slider 9 is
// missing here because it belongs to no row.
constexpr int32_t kComposerGridRowSlider[CMaterialComposer::kRows] = {-1, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
// Slider to channel, and it must agree with the two tables above: row 8 has slider 3 and channel
// 13, so entry 3 is 13. A -1 marks a slider whose value is a plain member of the material, such as
// anisotropic (6) or refract (9).
constexpr int32_t kComposerGridSliderChannel[CMaterialComposer::kSliders] = {6, 7, 8, 13, 11, 12, -1,
                                                                             9, 10, -1, 14, -1, -1, -1};
// One high bit per tray, so tray t has the mode 0x10000000 shifted left by t. The last one is
// negative as an int32_t, so modes are compared as uint32_t.
constexpr uint32_t kComposerGridTrayModes[4] = {0x10000000u, 0x20000000u, 0x40000000u, 0x80000000u};
// The refraction indices the names stand for: trunc(refract x -100).
constexpr int32_t kComposerGridRefraction[5] = {-100, -133, -152, -189, -242};

// The n-th child of an element, or null.
CElement* ComposerGridChild(CElement* parent, uint32_t n)
{
    // A null parent gives a null child, so lookups can be chained without a test at each level, as
    // BindControls does for the slider parts.
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    CElement* child = nullptr;
    return children && children->Element(n, child) == kNoErr ? child : nullptr;
}

uint32_t ComposerGridChildCount(CElement* parent)
{
    uint32_t n = 0;
    // Counts by probing until the first index that yields no child, so a null in the middle of the
    // list would end the count there.
    while (ComposerGridChild(parent, n))
        ++n;
    return n;
}

// The colour dot's pick: the picker drag on the real pointer, reported to the composer as the
// kind 2, 3 and 4 messages of "color dot" or "volume color" with the row as the first byte of
// the class.
class CComposerColourDotHost : public CColourPickerHost {
public:
    // The element is borrowed, not owned; it has to outlive the host, which lives on the stack of
    // ComposerColourDotProc.
    CComposerColourDotHost(CElement* element, int32_t row) : element_(element), row_(row) {}
    bool OptionHeld() const override
    {
        auto* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
        return platform && platform->OptionDown();
    }
    CiRect ElementDesktopRect() const override { return element_->LocalToFulcrumDesktop(element_->LocalLocation()); }
    bool TrackPointer(C2iVector& desktop) override { return EditDialogTrackPointer(desktop); }
    void Notify(int32_t kind, uint32_t colour) override
    {
        // The row travels as a raw byte, not as a digit. Row 0 and the volume swatch (row -1) both
        // send a zero byte, and the message name is what tells them apart.
        const char cls[2] = {char(row_ < 0 ? 0 : row_), '\0'};
        CUIMessage message(CUIMessage::EUIMsgType(kind), row_ < 0 ? "volume color" : "color dot", cls, "mat comp",
                           CUIMessage::kMsgLocal);
        // The top byte is cleared, so the receiver gets 0xRRGGBB as TakePickedColor unpacks it.
        message.SetPar2(int32_t(colour & 0x00FFFFFFu));
        element_->Notification(message, element_);
    }

private:
    CElement* element_;
    int32_t row_;
};

// Button procedure shared by the row dots and the volume swatch. BindControls puts the row, or -1
// for the swatch, in the element's user data, and the host turns that into the message name.
int32_t ComposerColourDotProc(CElement* element, CElement*& hit, [[maybe_unused]] const C2iVector& point,
                              CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    CComposerColourDotHost host(element, int32_t(element->UserData0()));
    ColourPickerDrag(host, EditDialogPointer());
    return kStatusHandled;
}

double ComposerGridClamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

} // namespace

int32_t CMaterialComposer::RowChannel(int32_t row) { return row >= 0 && row < kRows ? kComposerGridRowChannel[row] : -1; }
int32_t CMaterialComposer::RowSlider(int32_t row) { return row >= 0 && row < kRows ? kComposerGridRowSlider[row] : -1; }
int32_t CMaterialComposer::SliderChannel(int32_t slider)
{
    return slider >= 0 && slider < kSliders ? kComposerGridSliderChannel[slider] : -1;
}

// Tells whether a cell is lit in a mode. Cell 0 is the constant and cell n is tray n - 1. Mode 2
// lights the first two trays and mode 4 the first three; a tray bit lights one cell, so 0x40000000
// is tray 2 and lights cell 3. An unknown mode lights nothing.
bool CMaterialComposer::ModeLightsCell(int32_t mode, int32_t cell)
{
    switch (uint32_t(mode)) {
    case 0: return cell == 0;
    case 2: return cell == 1 || cell == 2;
    case 4: return cell >= 1 && cell <= 3;
    default:
        for (int32_t tray = 0; tray < 4; ++tray)
            if (uint32_t(mode) == kComposerGridTrayModes[tray])
                return cell == tray + 1;
        return false;
    }
}

// Looks up the elements of the dialog and keeps borrowed pointers to them. Rows, cells and sliders
// are found by child position, so their order in the dialog has to match the tables above; the
// rest are found by name. A missing element leaves a null that the other methods test for.
int32_t CMaterialComposer::BindControls()
{
    gridTop = middle ? FindEditDialogElement(middle, "grid top") : nullptr;
    gridBottom = middle ? FindEditDialogElement(middle, "grid bottom") : nullptr;
    valueSliders = middle ? FindEditDialogElement(middle, "value sliders") : nullptr;
    for (int32_t row = 0; row < kRows; ++row) {
        CElement* element = row < 5 ? ComposerGridChild(gridTop, uint32_t(row)) : ComposerGridChild(gridBottom, uint32_t(row - 5));
        rowElements[row] = element;
        // The cells are the row's composited children, in order (its title is a text).
        int32_t cell = 0;
        for (uint32_t i = 0, n = ComposerGridChildCount(element); i < n && cell < kCells; ++i) {
            CElement* child = ComposerGridChild(element, i);
            // Text elements are passed over so that a row's title does not take a cell index and
            // shift the cells after it.
            if (auto* c = dynamic_cast<CCoElement*>(child); c && !dynamic_cast<CTxElement*>(child))
                cellElements[row][cell++] = c;
        }
        // In a colour row the constant's cell is the dot that opens the picker; its user data
        // tells the button procedure which row was pressed.
        if (IsColorRow(row) && cellElements[row][0]) {
            cellElements[row][0]->SetButton(&ComposerColourDotProc);
            cellElements[row][0]->SetUserData0(row);
        }
    }
    volumeSwatch = gridTop ? FindEditDialogElement<CCoElement>(gridTop, "volume color") : nullptr;
    if (volumeSwatch) {
        volumeSwatch->SetButton(&ComposerColourDotProc);
        // -1 marks the swatch as belonging to no row, which the picker host and TakePickedColor
        // both read as the volume colour.
        volumeSwatch->SetUserData0(-1);
    }
    for (int32_t s = 0; s < kSliders; ++s) {
        sliderElements[s] = dynamic_cast<CImElement*>(ComposerGridChild(valueSliders, uint32_t(s)));
        sliderBars[s] = dynamic_cast<CImElement*>(ComposerGridChild(sliderElements[s], 0));
        sliderTexts[s] = dynamic_cast<CTxElement*>(ComposerGridChild(sliderElements[s], 1));
        // Sliders from 5 up get picture 1 here. Slider 4 is left out because ShowSliderValue
        // switches its picture with the sign of the value.
        if (s >= 5 && sliderBars[s])
            sliderBars[s]->SetImage(1u, false, false, false, false);
    }
    for (int32_t tray = 0; tray < kSlots; ++tray) {
        // Tray names count from 0 but scale slider names from 1, so tray 0 goes with "scale
        // slider1".
        const std::string area = "tray area|tray " + std::to_string(tray);
        const std::string slider = "scale sliders|scale slider" + std::to_string(tray + 1);
        trayElements[tray] = middle ? FindEditDialogElement(middle, area.c_str()) : nullptr;
        const char* const thumbnails[3] = {"tray colour", "tray value", "tray relief"};
        for (int32_t k = 0; k < 3; ++k)
            trayThumbnails[tray][k] =
                trayElements[tray] ? FindEditDialogElement<CImElement>(trayElements[tray], thumbnails[k]) : nullptr;
        scaleSliders[tray] = middle ? FindEditDialogElement(middle, slider.c_str()) : nullptr;
        if (scaleSliders[tray]) {
            // The tray index in the user data lets a notification from this slider be traced back
            // to its tray.
            scaleSliders[tray]->SetUserData0(tray);
            scaleSliders[tray]->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
        }
    }
    qualityGauge = middle ? FindEditDialogElement<CImElement>(middle, "quality gauge") : nullptr;
    refractionText = middle ? FindEditDialogElement<CTxElement>(middle, "refraction text") : nullptr;
    standardMat = middle ? FindEditDialogElement<CImElement>(middle, "standard mat") : nullptr;
    volumeText = middle ? FindEditDialogElement<CTxElement>(middle, "volume text") : nullptr;
    return kNoErr;
}

int32_t CMaterialComposer::ShowValueRow(int32_t row, int32_t mode, bool redraw)
{
    // Cells are filled from the left, so a last cell that is bound proves that the earlier ones
    // are too, and the loop below needs no null test. An incomplete row is refused with an error.
    if (row < 0 || row >= kRows || !cellElements[row][kCells - 1])
        return kErrOutOfMemory;
    // The cells change without a redraw and the row is invalidated once afterwards, so one click
    // does not draw the row several times.
    for (int32_t cell = 0; cell < kCells; ++cell)
        cellElements[row][cell]->SetShown(ModeLightsCell(mode, cell), false);
    if (redraw && rowElements[row])
        rowElements[row]->Invalidated(true);
    return kNoErr;
}

// Unlike ShowValueRow this never touches cell 0, since the dot shows the constant colour in every
// mode. A cell is set, and redrawn if asked, just when its state changes.
int32_t CMaterialComposer::ShowColorRow(int32_t row, int32_t mode, bool redraw)
{
    if (row < 0 || row >= kRows || !cellElements[row][kCells - 1])
        return kErrOutOfMemory;
    // The colour dot (cell 0) stays; the texture cells follow the mode.
    for (int32_t cell = 1; cell < kCells; ++cell) {
        CCoElement* element = cellElements[row][cell];
        const bool lit = ModeLightsCell(mode, cell);
        if (lit != element->Visible())
            element->SetShown(lit, redraw);
    }
    return kNoErr;
}

// Reads the choice back from which cells are visible, so the grid itself is the record. The
// leftmost lit cell wins, and 0 means the constant or that nothing is lit.
int32_t CMaterialComposer::SelectedCell(int32_t row) const
{
    if (row < 0 || row >= kRows)
        return 0;
    // A colour row's dot is always shown: its lit texture cells come first.
    const int32_t first = IsColorRow(row) ? 1 : 0;
    for (int32_t cell = first; cell < kCells; ++cell)
        if (cellElements[row][cell] && cellElements[row][cell]->Visible())
            return cell;
    return 0;
}

// Row 10 is the displacement row (channel 12). Cell n gives the mode of tray n - 1, so cell 3
// gives 0x40000000.
int32_t CMaterialComposer::DisplaceMode() const
{
    const int32_t cell = SelectedCell(10);
    return cell == 0 ? 0 : int32_t(kComposerGridTrayModes[cell - 1]);
}

// Applies a mode to the row's channel: fills its texture slots from the trays, or clears them for
// the constant, then refreshes the textures, restarts the preview and keys the change. A row
// outside the table is ignored.
int32_t CMaterialComposer::SetChannelMode(int32_t mode, int32_t row)
{
    const int32_t channel = RowChannel(row);
    if (channel < 0)
        return kNoErr;
    working_.SetChannelMode(channel, mode);
    // Any mode but 0 gives a non-zero value even when no cell is lit yet, so the texture branch
    // depends on the mode and not on the grid having been updated first.
    const int32_t lit = mode == 0 ? 0 : SelectedCell(row) == 0 ? 1 : SelectedCell(row);
    if (lit != 0) {
        // first is the tray to start from and count the number of slots to fill. A single tray
        // goes to slot 0 whatever its number: 0x40000000 puts tray 2 in slot 0. Modes 2 and 4 put
        // tray i in slot i.
        int32_t first = 0, count = 1;
        switch (uint32_t(mode)) {
        case 2:
            count = 2;
            // Mode 2 uses slots 0 and 1, so a third texture left from mode 4 has to be dropped.
            working_.SetChannelTexture(channel, 2, nullptr);
            break;
        case 4: count = 3; break;
        case 0x20000000u: first = 1; break;
        case 0x40000000u: first = 2; break;
        case 0x80000000u: first = 3; break;
        default: break;
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t tray = first + i;
            if (CBaseTexture* held = SlotTexture(tray)) {
                working_.SetChannelTexture(channel, i, held);
                continue;
            }
            // An empty tray: its scale slider slides in and a new texture made for the
            // channel's slot becomes the tray's.
            if (auto* slider = dynamic_cast<CImElement*>(scaleSliders[tray])) {
                CDynTable<CImElement*> tab(CDynParms(1, 1));
                if (tab.Grow(&slider, 1))
                    AnimatePaletteTab(tab, 0, true, true);
            }
            // A failure returns here, before the flag, rebind, refresh and keying steps below.
            if (const int32_t err = NewTextureForChannel(channel, i))
                return err;
            // The tray is given the very texture the channel now holds in slot i, so the next
            // channel that picks this tray shares it through SlotTexture.
            SetTrayTexture(working_.ChannelTextures(channel)[i], tray);
        }
        // Written again after the slots are filled, so the requested mode is the last one set
        // whatever the texture calls did to it.
        working_.SetChannelMode(channel, mode);
    } else {
        ClearChannelTextures(working_.ChannelRecord(channel));
    }
    working_.UpdateTexturedFlag();
    working_.RebindChannelTextures();
    working_.RefreshTextures();
    RestartComposerPreview();
    return KeyEditedMaterialChannel(channel);
}

// Puts a fresh texture, filled from a random preset, in one of the channel's three slots and keys
// it. A bad channel or slot is ignored without an error.
int32_t CMaterialComposer::NewTextureForChannel(int32_t channel, int32_t slot)
{
    if (channel < 0 || channel >= SKeyBlendRecord::kChannels || slot < 0 || slot > 2)
        return kNoErr;
    // A procedural texture the slot holds now hands its mapping and transform on.
    CBaseTexture* old = working_.ChannelTextures(channel)[slot];
    const bool keep = old && MaterialTextureOps().TypeCode(old) == FourCC("vltx");
    // Copied by value before the swap, because the channel may let go of the old texture as soon
    // as SetChannelTexture replaces it.
    const CBaseTexture::STextureMapping mapping = keep ? old->mapping : CBaseTexture::STextureMapping{};
    const C3dVector scale = keep ? old->scale : C3dVector();
    const C3dVector offset = keep ? old->offset : C3dVector();
    const w3dCQuatL rotation = keep ? old->rotation : w3dCQuatL();
    C3dTexture* texture = NewTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->Reference();  // held while the channel takes its own
    FillFromRandomTexturePreset(*texture);
    working_.SetChannelTexture(channel, slot, texture);
    // This has to follow the preset, or the preset's own mapping and transform could overwrite the
    // ones carried over. It also has to precede the keying below, so that the key records the
    // final values.
    if (keep) {
        texture->mapping = mapping;
        texture->scale = scale;
        texture->offset = offset;
        texture->rotation = rotation;
    }
    KeyEditedTexture(texture);
    // Gives back the temporary hold. If the channel kept a reference the texture lives on; if this
    // was the last one it is deleted here.
    if (texture->Unreference())
        delete texture;
    return kNoErr;
}

int32_t CMaterialComposer::FillFromRandomTexturePreset(C3dTexture& texture)
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    // Without a preset list the texture keeps the state NewTexture gave it, and that counts as
    // success.
    return presets ? presets->ApplyRandomTexturePreset(&texture) : kNoErr;
}

namespace {

// The cell of rows first..last of the group hit by the point (group coordinates); -1 for none.
bool ComposerGridHit(CMaterialComposer& composer, int32_t first, int32_t last, const C2iVector& point, int32_t& row,
                     int32_t& cell)
{
    // The bool alone tells a hit; after a miss row stands at last + 1, not at a usable index.
    // Hidden rows are passed over, so the rows the current layout hides cannot be clicked.
    for (row = first; row <= last; ++row) {
        CElement* element = composer.rowElements[row];
        if (!element || !element->Visible())
            continue;
        const CiRect r = element->Location();
        if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
            continue;
        // Cell rectangles are relative to their row, so the row's corner is taken off first. A
        // point at x 130 in a row starting at 100 is tested against the cells as x 30.
        const C2iVector local(point.x - r.left, point.y - r.top);
        for (cell = 0; cell < CMaterialComposer::kCells; ++cell) {
            CCoElement* c = composer.cellElements[row][cell];
            if (!c)
                continue;
            // Visibility is not tested here: an unlit cell must still take a click, as that is how
            // it gets chosen. The right and bottom edges are outside, so neighbouring cells never
            // both match.
            const CiRect b = c->Location();
            if (local.x >= b.left && local.x < b.right && local.y >= b.top && local.y < b.bottom)
                return true;
        }
    }
    return false;
}

// A plain click picks the constant or one tray: cell 2 gives 0x20000000. With the modifier held it
// picks a blend: cell 3 gives mode 4 over three trays, any other cell mode 2 over two.
int32_t ComposerGridCellMode(int32_t cell, bool control)
{
    if (control)
        return cell == 3 ? 4 : 2;
    return cell == 0 ? 0 : int32_t(kComposerGridTrayModes[cell - 1]);
}

} // namespace

int32_t CMaterialComposer::ClickGridTop(const C2iVector& point)
{
    int32_t row = 0, cell = 0;
    if (!ComposerGridHit(*this, 0, 4, point, row, cell))
        return kNoErr;
    const int32_t mode = ComposerGridCellMode(cell, ControlHeld());
    // The cells change before the channel does, because SelectedCell reads the choice back from
    // them.
    ShowColorRow(row, mode, true);
    return SetChannelMode(mode, row);
}

int32_t CMaterialComposer::ClickGridBottom(const C2iVector& point)
{
    int32_t row = 0, cell = 0;
    if (!ComposerGridHit(*this, 5, 14, point, row, cell))
        return kNoErr;
    const int32_t mode = ComposerGridCellMode(cell, ControlHeld());
    // Row 11 is the one colour row in the bottom grid. ShowValueRow would hide its dot whenever a
    // texture is chosen, so it goes through ShowColorRow.
    if (row == 11)
        ShowColorRow(row, mode, true);
    else
        ShowValueRow(row, mode, true);
    const int32_t result = SetChannelMode(mode, row);
    // Displacement needs its own refresh, done after SetChannelMode so that the new textures are
    // in place.
    if (row == 10)
        RefreshDisplacement(mode, false);
    return result;
}

// Applies the cell under the pointer on the press and again as the pointer moves, so a drag can
// set several rows in one stroke. It ends when tracking stops or a click returns anything but
// kNoErr, and that result is handed back.
int32_t CMaterialComposer::TrackGrid(const C2iVector& desktop)
{
    C2iVector p = desktop;
    // A starting point no real pointer has, so the first pass always runs. In this loop continue
    // jumps to the condition at the bottom, so it still asks for the next pointer position.
    C2iVector last(-100000, -100000);
    int32_t result = kNoErr;
    do {
        if (p.x == last.x && p.y == last.y)
            continue;
        last = p;
        if (gridTop) {
            const C2iVector local = gridTop->FulcrumDesktopToLocal(p);
            const CiRect r = gridTop->LocalLocation();
            if (local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom) {
                result = ClickGridTop(local);
                continue;
            }
        }
        if (gridBottom) {
            const C2iVector local = gridBottom->FulcrumDesktopToLocal(p);
            const CiRect r = gridBottom->LocalLocation();
            if (local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom)
                result = ClickGridBottom(local);
        }
    } while (result == kNoErr && EditDialogTrackPointer(p));
    return result;
}

// The stored value in percent. Refract and htSharp run to 300, and quality is flipped here. Slider
// 10 falls through to its channel and comes back unflipped, so OpenSliderValuePopup flips it: a
// density of 0.25 gives 25 here and 75 in the pop-up.
double CMaterialComposer::SliderValuePercent(int32_t slider) const
{
    switch (slider) {
    case 6: return double(working_.anisotropic) * 100.0;
    case 9: return double(working_.refract) * 100.0;
    case 11: return double(working_.htEdge) * 100.0;
    case 12: return double(working_.htSharp) * 100.0;
    case 13: return (1.0 - double(working_.htQuality)) * 100.0;
    default: break;
    }
    const int32_t channel = SliderChannel(slider);
    return channel < 0 ? 0.0 : double(working_.ValueChannel(channel).constantA) * 100.0;
}

// Draws a slider from a fraction of its full range, 0 to 1, or -1 to 1 for slider 4. Callers do
// the scaling and flipping first: refract is passed divided by 3, density and quality as 1 minus
// the stored value.
int32_t CMaterialComposer::ShowSliderValue(int32_t slider, double value, bool redraw)
{
    if (slider < 0 || slider >= kSliders || !sliderBars[slider] || !sliderTexts[slider])
        return kErrOutOfMemory;
    double shown = 0.0;
    if (slider == 9 || slider == 12) {
        // These two run from 0 to 3, shown as 0 to 300 in whole numbers. A fraction of 0.5 stands
        // for a stored 1.5 and reads 150.
        shown = std::trunc(value * 300.0 + 0.5);
    } else {
        shown = value * 100.0;
        if (shown > 0.0) {
            // The small nudge offsets float error: 0.29 held as a float times 100 falls just below
            // 29, and would read 28 once cut to a whole number. Values above 100 and below 0 are
            // cut that way.
            shown += 0.00001;
            if (shown > 100.0)
                shown = std::trunc(shown);
        } else if (shown < 0.0) {
            shown = std::trunc(shown - 0.00001);
        }
    }
    char text[64];
    FormatValue(text, sizeof text, shown);
    sliderTexts[slider]->SetTxLocalString(text, 0, true, false, false, false, CIntlSupport::kDefaultEncoding);
    if (slider == 4) {
        // Clamped after the text is made, so a typed value beyond full range still shows as its
        // number while the bar stops at its end.
        value = std::min(std::max(value, -1.0), 1.0);
        const uint32_t picture = value < 0.0 ? 2u : 0u;
        // The last picture is remembered, so the image is changed just when the value crosses
        // zero.
        if (bumpBarPicture_ != picture) {
            bumpBarPicture_ = picture;
            sliderBars[slider]->SetImage(picture, false, false, false, false);
        }
    }
    const CiRect bar = sliderBars[slider]->Location();
    // The bar picture slides by up to 80% of the bar's width: a full value gives offset 0 and zero
    // the largest. With a width of 200, 0.25 gives 200 x 0.8 x 0.75 = 120. The absolute value
    // makes -0.25 slide equally far.
    const int32_t offset = int32_t(std::trunc(double(bar.right - bar.left) * 0.8 * (1.0 - std::fabs(value))));
    sliderBars[slider]->SetImLogicalOrigin(C2iVector(offset, 0), false);
    if (redraw && sliderElements[slider])
        sliderElements[slider]->Invalidated(true);
    return kNoErr;
}

// Stores, draws and keys one slider's value. A non-zero delta steps the stored value and value is
// then ignored; with a delta of 0, value is the new fraction. typed matters for slider 4 alone.
int32_t CMaterialComposer::SetSliderValue(int32_t slider, double value, double delta, bool typed)
{
    constexpr bool kRedraw = true;
    switch (slider) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8: {
        const int32_t channel = SliderChannel(slider);
        // Slider 4 takes negative values. Dragging or stepping keeps it within -1 to 1, while a
        // typed number may go to almost 100 times that either way.
        const double lo = slider == 4 ? (typed ? -99.9999 : -1.0) : 0.0;
        const double hi = slider == 4 ? (typed ? 99.9999 : 1.0) : 1.0;
        float& stored = working_.ValueChannel(channel).constantA;
        stored = float(ComposerGridClamp(delta != 0.0 ? double(stored) + delta : value, lo, hi));
        ShowSliderValue(slider, stored, kRedraw);
        // Slider 5 is the displacement amount, so the displaced shape has to follow at once, in
        // the mode its row shows.
        if (slider == 5)
            RefreshDisplacement(DisplaceMode(), true);
        return KeyEditedMaterialChannel(channel);
    }
    case 6:
        working_.anisotropic = float(ComposerGridClamp(delta != 0.0 ? double(working_.anisotropic) + delta : value, 0.0, 1.0));
        ShowSliderValue(slider, working_.anisotropic, kRedraw);
        return KeyEditedMaterialChannel(kMatAnisotropic);
    case 9:
    case 12: {
        float& stored = slider == 9 ? working_.refract : working_.htSharp;
        // value is a fraction of the 0 to 3 range, so 0.5 stores 1.5. For a step just the sign of
        // delta counts and the move is 0.01: 1.5 becomes 1.51 or 1.49.
        double v = ComposerGridClamp(value, 0.0, 1.0) * 3.0;
        if (delta != 0.0)
            v = (double(stored) * 100.0 + (delta > 0.0 ? 1.0 : -1.0)) / 100.0;
        stored = float(ComposerGridClamp(v, 0.0, 3.0));
        ShowSliderValue(slider, double(stored) / 3.0, kRedraw);
        if (slider == 9)
            ShowRefractionName(true);
        return KeyEditedMaterialChannel(slider == 9 ? kMatRefract : kMatHTSharp);
    }
    case 10:
    case 13: {
        float& stored = slider == 10 ? working_.ValueChannel(kMatHTDensity).constantA : working_.htQuality;
        // These two are stored flipped against what they show, so the step is added to the shown
        // value and the sum flipped back. Stored 0.25 shows 0.75; a delta of 0.001 makes that
        // 0.751 and stores 0.249.
        stored = float(delta != 0.0 ? ComposerGridClamp(1.0 - (delta + (1.0 - double(stored))), 0.0, 1.0)
                                    : ComposerGridClamp(1.0 - value, 0.0, 1.0));
        ShowSliderValue(slider, 1.0 - double(stored), kRedraw);
        if (slider == 13)
            ShowQualityGauge(true);
        return KeyEditedMaterialChannel(slider == 10 ? kMatHTDensity : kMatHTQuality);
    }
    case 11:
        working_.htEdge = float(ComposerGridClamp(delta != 0.0 ? double(working_.htEdge) + delta : value, 0.0, 1.0));
        ShowSliderValue(slider, working_.htEdge, kRedraw);
        return KeyEditedMaterialChannel(kMatHTEdge);
    default: return kNoErr;
    }
}

// Follows the pointer over the sliders. A press on a number opens its pop-up, or steps the value
// when Shift is held; elsewhere the bar follows the pointer. The preview is restarted once at the
// end of a drag, not on each move.
int32_t CMaterialComposer::TrackSliders(const C2iVector& desktop)
{
    C2iVector p = desktop;
    bool firstPass = true;
    double sign = 0.0;
    do {
        for (int32_t s = 0; s < kSliders; ++s) {
            CImElement* slider = sliderElements[s];
            if (!slider || !slider->Visible() || !sliderBars[s])
                continue;
            const C2iVector inSlider = slider->FulcrumDesktopToLocal(p);
            const CiRect r = slider->LocalLocation();
            // Height alone decides which slider is meant, so a pointer dragged past either end of
            // the bar still drives it, and SetSliderValue clamps the result.
            if (inSlider.y < r.top || inSlider.y > r.bottom)
                continue;
            // The number is tested for the press alone; a later move across it during a drag just
            // sets the value.
            if (firstPass && sliderTexts[s]) {
                const C2iVector inText = sliderTexts[s]->FulcrumDesktopToLocal(p);
                const CiRect t = sliderTexts[s]->LocalLocation();
                if (inText.x >= t.left && inText.x < t.right && inText.y >= t.top && inText.y < t.bottom) {
                    if (!ShiftHeld())
                        return OpenSliderValuePopup(s);
                    // Shift: each move of the pointer steps the value.
                    C2iVector q = p, lastQ = p;
                    while (EditDialogTrackPointer(q)) {
                        if (q.x == lastQ.x)
                            continue;
                        // Moving right lowers the value, in line with the bar, whose full end is
                        // on the left. Sliders 9 and 12 use just the sign of the step, so 1.0
                        // there still means 0.01.
                        SetSliderValue(s, 0.0, s == 9 || s == 12 ? (q.x > lastQ.x ? -1.0 : 1.0)
                                                                 : (q.x > lastQ.x ? -0.001 : 0.001), false);
                        lastQ = q;
                    }
                    RestartComposerPreview();
                    return kNoErr;
                }
            }
            // The sign is taken once, from the first slider reached, and kept for the drag. A
            // negative slider 4 therefore stays on its negative side, although the pointer
            // position gives a magnitude only.
            if (sign == 0.0)
                sign = SliderValuePercent(s) < 0.0 ? -1.0 : 1.0;
            const C2iVector inBar = sliderBars[s]->FulcrumDesktopToLocal(p);
            const double w = double(sliderBars[s]->LocalLocation().right);
            // The left end is full and the right end zero: at x 50 on a bar 200 wide the fraction
            // is 0.75, or -0.75 with a negative sign. The test above keeps a bar without width
            // from dividing by zero.
            if (w > 0.0)
                SetSliderValue(s, (1.0 - double(inBar.x) / w) * sign, 0.0, false);
        }
        firstPass = false;
    } while (EditDialogTrackPointer(p));
    RestartComposerPreview();
    return kNoErr;
}

int32_t CMaterialComposer::OpenSliderValuePopup(int32_t slider)
{
    CTxElement* text = slider >= 0 && slider < kSliders ? sliderTexts[slider] : nullptr;
    if (!text)
        return kNoErr;
    const double percent = SliderValuePercent(slider);
    // The text element's name goes along as the field's name, and ApplyTypedSliderValue finds the
    // slider again by it. Slider 10 is flipped so that the pop-up opens on the number the slider
    // shows.
    return ShowValuePopup(text, text->Name(), nullptr, slider == 10 ? 100.0 - percent : percent);
}

// Moves editing on from the named field: through the nine transform fields, then the visible
// sliders, then round again. A null or unknown name does nothing.
int32_t CMaterialComposer::ActivateNextField(const char* current)
{
    static const char* const kFields[9] = {"scale x",  "scale y",  "scale z",  "rotate x", "rotate y",
                                           "rotate z", "offset x", "offset y", "offset z"};
    const bool panelShown = procEdit && procEdit->Visible();
    // The pop-up's opening answers 24 or 26 through the field's element.
    const auto opened = [](int32_t answer) {
        // Both statuses mean that the pop-up was opened or dealt with, so callers see them as
        // success; real errors pass through.
        return answer == kStatusCancelled || answer == kStatusHandled ? int32_t(kNoErr) : answer;
    };
    for (int32_t field = 0; current && field < 9; ++field)
        if (std::strcmp(current, kFields[field]) == 0) {
            // The panel's fields in order, then slider 0.
            return opened(field < 8 && panelShown ? EditTransformField(field + 3, (field + 1) % 3)
                                                  : OpenSliderValuePopup(0));
        }
    int32_t slider = -1;
    for (int32_t s = 0; current && s < kSliders; ++s)
        if (sliderTexts[s] && std::strcmp(sliderTexts[s]->Name(), current) == 0)
            slider = s;
    if (slider < 0)
        return kNoErr;
    // The next slider the layout shows; after the last the panel's first field when it is shown.
    for (int32_t s = slider + 1; s < kSliders; ++s)
        if (sliderElements[s] && sliderElements[s]->Visible() && sliderTexts[s])
            return opened(OpenSliderValuePopup(s));
    // Reached when no later slider is visible. In the surface layout that happens after slider 9,
    // as 10 to 13 are hidden; in the volume layout slider 2 goes straight on to 10.
    return opened(panelShown ? EditTransformField(2, 0) : OpenSliderValuePopup(0));
}

// Takes the number typed in a pop-up, in percent, and passes it on as the fraction SetSliderValue
// expects. kStatusHandled tells the caller that the name was a slider's; kNoErr means it was not.
int32_t CMaterialComposer::ApplyTypedSliderValue(const char* name, double typed)
{
    for (int32_t s = 0; s < kSliders; ++s) {
        CTxElement* text = sliderTexts[s];
        if (!text || !name || std::strcmp(text->Name(), name) != 0)
            continue;
        double value = typed / 100.0;
        // The range is 0 to 3, so a typed 150 becomes 1.5 and then the fraction 0.5, which is
        // stored as 1.5 again.
        if (s == 9 || s == 12)
            value /= 3.0;
        if (s == 10)
            value = 1.0 - value;
        RestartComposerPreview();
        // The two flips of slider 10 cancel, so the shown fraction is what goes in: a typed 75
        // passes 0.75 and SetSliderValue stores 0.25.
        SetSliderValue(s, s == 10 ? 1.0 - value : value, 0.0, true);
        return kStatusHandled;
    }
    return kNoErr;
}

void CMaterialComposer::ShowRefractionName(bool redraw)
{
    if (volumeMode || !refractionText)
        return;
    // Cut to a whole hundredth and negated to match the table: 1.0 gives -100 and names entry 0,
    // while 1.25 gives -125, matches nothing and hides the text.
    const int32_t index = int32_t(std::trunc(double(working_.refract) * -100.0));
    for (int32_t entry = 0; entry < 5; ++entry)
        if (kComposerGridRefraction[entry] == index) {
            SetTxTextIndex(refractionText, uint32_t(entry), redraw, -1);
            refractionText->Show(redraw);
            return;
        }
    refractionText->Hide(redraw);
}

void CMaterialComposer::ShowQualityGauge(bool redraw)
{
    if (!qualityGauge || !qualityGauge->Image())
        return;
    const CiRect r = qualityGauge->Location();
    const int32_t width = int32_t(qualityGauge->Image()->UnitsPerRow());
    // The marker travels over the space its own width leaves free. In a gauge 120 wide with a
    // picture 20 wide, a quality of 0.5 puts it at 50.
    const int32_t x = int32_t(std::trunc(double(working_.htQuality) * double(r.right - r.left - width)));
    qualityGauge->SetImLogicalOrigin(C2iVector(x, 0), redraw);
}

// Sets a colour row's dot and the channel's constant together. The components are expected in 0 to
// 1, since a larger one would spill into the next byte of the packed colour.
void CMaterialComposer::SetRowColor(double red, double green, double blue, bool redraw, int32_t row)
{
    const int32_t channel = RowChannel(row);
    // Channels 0 to 5 hold colours; higher ones hold single values and have no colour constant to
    // write. The test also turns away a bad row before it indexes cellElements.
    if (channel < 0 || channel > 5)
        return;
    const uint32_t packed = uint32_t(std::trunc(red * 255.0)) << 16 | uint32_t(std::trunc(green * 255.0)) << 8 |
                            uint32_t(std::trunc(blue * 255.0));
    if (CCoElement* dot = cellElements[row][0])
        dot->SetFillColor(CImVector(0xFF000000u | (packed & 0x00FFFFFFu)), redraw);
    // The channel keeps the unrounded components; the 8-bit form is for the dot alone.
    C3dColor& colour = working_.ColorChannel(channel).constantA;
    colour.r = float(red);
    colour.g = float(green);
    colour.b = float(blue);
}

void CMaterialComposer::SetVolumeColor(bool redraw, double red, double green, double blue)
{
    const uint32_t packed = 0xFF000000u | uint32_t(std::trunc(red * 255.0)) << 16 |
                            uint32_t(std::trunc(green * 255.0)) << 8 | uint32_t(std::trunc(blue * 255.0));
    // The comparison is on the 8-bit colour the swatch shows. When it is unchanged, neither the
    // swatch nor the stored colour is written.
    if (volumeSwatch && volumeSwatch->FillColor().Get() == packed)
        return;
    if (volumeSwatch)
        volumeSwatch->SetFillColor(CImVector(packed), redraw);
    working_.volumeColor.r = float(red);
    working_.volumeColor.g = float(green);
    working_.volumeColor.b = float(blue);
}

// Unpacks the picker's 0xRRGGBB, 255 becoming 1.0, and sends it to the volume colour for a
// negative row or else to that row.
void CMaterialComposer::TakePickedColor(int32_t row, uint32_t colour)
{
    const double r = double((colour >> 16) & 0xFF) / 255.0;
    const double g = double((colour >> 8) & 0xFF) / 255.0;
    const double b = double(colour & 0xFF) / 255.0;
    if (row < 0)
        SetVolumeColor(true, r, g, b);
    else
        SetRowColor(r, g, b, true, row);
}

// channel and row must be a pair from the row table: the colour is read from channel, but
// SetRowColor writes to RowChannel(row), and a mismatch would overwrite another channel.
void CMaterialComposer::LoadColorRow(int32_t channel, int32_t row)
{
    ShowColorRow(row, working_.ChannelMode(channel), false);
    const C3dColor& c = working_.ColorChannel(channel).constantA;
    SetRowColor(c.r, c.g, c.b, false, row);
}

// Fits rows whose slider shows the channel's constant as it is. Row 11, whose slider is
// anisotropic, and row 14, whose slider is flipped, are loaded separately in LoadControls.
void CMaterialComposer::LoadValueRow(int32_t channel, int32_t row)
{
    ShowValueRow(row, working_.ChannelMode(channel), false);
    ShowSliderValue(RowSlider(row), working_.ValueChannel(channel).constantA, false);
}

// Switches between the surface and volume layouts from volumeMode, which has to be set beforehand.
// Rows 0 to 7 and sliders 0 to 2 are left alone and serve both.
void CMaterialComposer::ShowLayout()
{
    const bool volume = volumeMode != 0;
    if (standardMat)
        standardMat->SetImOpacity(volume ? 1.0f : 0.0f, true);
    if (volumeText)
        volumeText->SetShown(volume, true);
    const auto shown = [](CElement* element, bool on) {
        if (element)
            element->SetShown(on, false);
    };
    for (int32_t row = 8; row <= 13; ++row)
        shown(rowElements[row], !volume);
    shown(rowElements[14], volume);
    for (int32_t s = 3; s <= 9; ++s)
        shown(sliderElements[s], !volume);
    for (int32_t s = 10; s <= 13; ++s)
        shown(sliderElements[s], volume);
    if (volume) {
        // Hidden directly, because ShowRefractionName returns at once in volume mode and would
        // leave an old name on screen.
        shown(refractionText, false);
        ShowQualityGauge(false);
        shown(qualityGauge, true);
    } else {
        ShowRefractionName(false);
        shown(qualityGauge, false);
    }
}

// Brings the whole grid in line with the working material. The parts are set without redrawing and
// the three areas are invalidated once near the end, before the trays are loaded.
void CMaterialComposer::LoadControls()
{
    // Any of these three flag bits selects the volume layout. This comes first because ShowLayout
    // and ShowRefractionName read volumeMode.
    volumeMode = (working_.Flags() & 0x700u) != 0 ? 1 : 0;
    ShowLayout();
    // Pairs of channel and row. They must match the row table at the top: channel 4 is row 3, and
    // channel 3 is row 11.
    static constexpr int32_t kColourRows[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {5, 4}, {3, 11}};
    for (const auto& cr : kColourRows)
        LoadColorRow(cr[0], cr[1]);
    static constexpr int32_t kValueRows[][2] = {{6, 5}, {7, 6}, {8, 7}, {13, 8}, {11, 9}, {12, 10}, {9, 12}, {10, 13}};
    for (const auto& vr : kValueRows)
        LoadValueRow(vr[0], vr[1]);
    ShowSliderValue(6, working_.anisotropic, false);
    ShowValueRow(14, working_.ChannelMode(kMatHTDensity), false);
    ShowSliderValue(10, 1.0 - double(working_.ValueChannel(kMatHTDensity).constantA), false);
    ShowSliderValue(9, double(working_.refract) / 3.0, false);
    ShowRefractionName(false);
    ShowSliderValue(11, working_.htEdge, false);
    ShowSliderValue(12, double(working_.htSharp) / 3.0, false);
    ShowSliderValue(13, 1.0 - double(working_.htQuality), false);
    ShowQualityGauge(false);
    SetVolumeColor(false, working_.volumeColor.r, working_.volumeColor.g, working_.volumeColor.b);
    for (CElement* area : {gridTop, gridBottom, valueSliders})
        if (area)
            area->Invalidated(true);
    LoadTrays();
}

// Records an edit as a key at the current time. Without a clock, or outside animation mode, the
// edit stays in the working material and counts as success.
int32_t CMaterialComposer::KeyEditedMaterialChannel(int32_t channel)
{
    w3dCAnimManager* clock = Clock();
    if (!clock || !clock->AnimationMode())
        return kNoErr;
    editInProgress = 0;
    // An edit past the end of the animation first lengthens it to the current time, and the
    // timeline is laid out anew to fit. The time for the key is read after that.
    if (clock->CurrentTime() > clock->KeyDuration()) {
        clock->ExtendDurationToCurrent();
        timeControls.LayoutTimeline();
    }
    const double t = clock->AnimationTime();
    // SetKeyAtTime gets the address of editInProgress, which was cleared above. If it fails, the
    // play highlight is not updated.
    if (const int32_t err = working_.SetKeyAtTime(&t, &editInProgress, channel))
        return err;
    return timeControls.UpdatePlayHilite(true);
}

bool CMaterialComposer::ControlHeld() const
{
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    // The modifier that turns a cell click into a blend is whatever the platform reports as its
    // command key. If the application object is not a CPlatform, it counts as not held.
    return platform && platform->CommandDown();
}
