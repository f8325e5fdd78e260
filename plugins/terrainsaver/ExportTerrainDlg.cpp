// The terrain export's options dialog: life cycle, set-up from the resource file, the element
// procedures and the dispatch of buttons and keys, closing with or without export.
#include "plugins/terrainsaver/ExportTerrainDlg.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UINameTable.h"
#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/HeldPixels.h"
#include "plugins/terrainsaver/render/RenderGlobals.h"

#include <cstdio>
#include <cstring>

namespace {

// Style bits that the constructor hands to the modal canvas base.
constexpr uint32_t kExportDlgStyle = 0x80000000u;
// Returned by handlers that have consumed an event or command. It is not an error, so
// ButtonPressProc turns it back into 0, while 0 from HandleElementNamed means the name is unknown
// and any other value is a failure.
constexpr int32_t kExportDlgHandled = 26;
constexpr int32_t kExportDlgPressTicks = 2;
// Repaint compares the driver's result with this value to decide on a second try, and CloseDialog
// passes the same number to Tell.
constexpr int32_t kExportDlgNoMemory = 9;
constexpr int32_t kExportDlgNoDocument = 13;
constexpr int32_t kExportDlgBadNesting = 23;

// The element procedures are static and receive no dialog, so they reach it through this pointer.
// It holds one dialog at a time and does not own it.
CExportTerrain* gExportTerrainDialog = nullptr;

void ExportDlgWait()
{
    CTimer timer;
    timer.DelayTicks(kExportDlgPressTicks);
}

// Gives -1 when there is no image element or it has no picture, so HoverProc's tests for entry 0
// and for entries above 0 both fail and nothing is redrawn.
int32_t ExportDlgEntry(CImElement* element)
{
    return element && element->IxImage() ? int32_t(element->IxImage()->Index()) : -1;
}

// The procedures here use entry 0 for the normal picture, 1 for the pointer being over the button
// and 2 for pressed. A null element or a negative entry is ignored, so callers can pass a failed
// cast straight in.
void ExportDlgShowEntry(CImElement* element, int32_t entry)
{
    if (element && entry >= 0)
        CUIHostCanvas::SetImage(element, uint32_t(entry), true);
}

// The keys' flash: the pressed picture for two ticks, then the normal one.
void ExportDlgFlash(CElement* element)
{
    auto* image = dynamic_cast<CImElement*>(element);
    ExportDlgShowEntry(image, 2);
    ExportDlgWait();
    ExportDlgShowEntry(image, 0);
}

} // namespace

// Accepts a format that consumes exactly one integer. "%d polygons" and "%5ld (100%%)" pass; "%s",
// "%d of %d" and plain text without a conversion fail. A "*" width or a precision such as "%.2d"
// fails as well, because neither is skipped before the conversion letter is tested.
bool IsPolygonCountFormat(const char* format)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // A doubled percent sign prints one character and takes no argument, so both characters
        // are passed over without being counted.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        // The test of *p has to come first: strchr also finds the terminating zero of its search
        // string, so without it the scan would run past the end of the format.
        while (*p && std::strchr("-+ 0#", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        // One "l" is allowed, so "%ld" passes and "%lld" stops at its second "l" and is refused.
        if (*p == 'l')
            ++p;
        // A format that ends right after the percent sign is refused here too, since *p is then
        // the terminating zero.
        if (*p != 'd' && *p != 'i')
            return false;
        ++conversions;
    }
    return conversions == 1;
}

namespace {

// The text goes in as an argument and not as the format, so percent signs in it are copied
// literally. Text that is too long is cut to size - 1 characters and still terminated.
void ExportDlgCopyText(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

CAppl* ExportDlgAppl()
{
    return CAppl::Appl();
}

// The flash comes before the dispatch because the command may close the dialog. The dialog is
// looked up after the flash, and nothing is dispatched if there is none.
void ExportDlgFlashAndDispatch(CElement* element)
{
    ExportDlgFlash(element);
    if (CExportTerrain* dialog = CExportTerrain::Current())
        dialog->HandleElementNamed(element->Name());
}

} // namespace

// ---- Life cycle ------------------------------------------------------------------------------

CExportTerrain::CExportTerrain() : CModalHostCanvas(kExportDlgStyle)
{
    shadowsEnabled_ = true;
    // A canvas that failed to build is not published, so Current() does not hand it to the
    // procedures. CreateExportDialog makes the same test and deletes the object.
    if (!IsValid())
        return;
    gExportTerrainDialog = this;
}

CExportTerrain::~CExportTerrain()
{
    // Clears the pointer only if it is this dialog's, so destroying one that was not published
    // leaves the current dialog reachable.
    if (gExportTerrainDialog == this)
        gExportTerrainDialog = nullptr;
    resources = nullptr;
    // Takes the font style off the text element before the two styles are deleted below, so that
    // the element is not left referring to a freed style.
    if (formatText)
        formatText->SetTxStyle(static_cast<CFoStyle*>(nullptr), false, false, false, false);
    delete smallFormatFont;
    delete formatFont;
    delete previewTarget;
    CPB_Delete(context);
}

CExportTerrain* CExportTerrain::Current()
{
    return gExportTerrainDialog;
}

// Returns null if the resources are invalid, the canvas could not be built or an element is
// missing. A half-built dialog is deleted here, so the caller gets either a fully bound dialog or
// nothing.
CExportTerrain* CreateExportDialog(CResourceEnv* env)
{
    if (!env || !env->IsValid())
        return nullptr;
    auto* dialog = new CExportTerrain();
    if (!dialog->IsValid() || dialog->BuildFromRes(env) != kNoErr) {
        delete dialog;
        return nullptr;
    }
    dialog->resources = env;
    return dialog;
}

// ---- Set-up ----------------------------------------------------------------------------------

int32_t CExportTerrain::FindNamed_(const char* name, CElement*& found)
{
    return FindInLayout(name, found);
}

// Looks an element up and checks its class. A name that exists but belongs to another class gives
// kErrUnexpectedType and leaves found null, so the resource layout must match both the names and
// the kinds expected here.
template <class T>
int32_t CExportTerrain::FindKind_(const char* name, T*& found)
{
    CElement* element = nullptr;
    if (const int32_t error = FindNamed_(name, element))
        return error;
    found = dynamic_cast<T*>(element);
    return found ? kNoErr : kErrUnexpectedType;
}

int32_t CExportTerrain::BuildFromRes(CResourceEnv* env)
{
    return SetupElements(env);
}

// Loads the layout and then binds every element the dialog uses. The first failure ends the set-up
// with its error, which makes each name in the tables below mandatory in the resource file.
int32_t CExportTerrain::SetupElements(CResourceEnv* env)
{
    if (const int32_t error = SetupFromRes(*env, kLayoutName))
        return error;
    struct Bound {
        const char* name;
        CElement::TButtonProc button;
        CElement::THeartbeatProc heartbeat;
        CElement::TKeyProc key;
    };
    // One row per clickable element. Just "ok" and "cancel" have hover and key procedures;
    // DispatchProc rows act at once on the press, whereas ButtonPressProc waits for the release.
    const Bound buttons[] = {
        {"ok", &ButtonPressProc, &HoverProc, &ReturnKeyProc},
        {"cancel", &ButtonPressProc, &HoverProc, &EscapeKeyProc},
        {"wire", &DispatchProc, nullptr, nullptr},
        {"shaded", &DispatchProc, nullptr, nullptr},
        {"textured", &DispatchProc, nullptr, nullptr},
        {"combo", &DispatchProc, nullptr, nullptr},
        {"plus", &DispatchProc, nullptr, nullptr},
        {"minus", &DispatchProc, nullptr, nullptr},
        {"render options", &OptionButtonProc, nullptr, nullptr},
        {"size options", &OptionButtonProc, nullptr, nullptr},
        {"poly options", &OptionButtonProc, nullptr, nullptr},
        {"format options", &OptionButtonProc, nullptr, nullptr},
        {"slider groove", &SliderGrooveProc, nullptr, nullptr},
        {"preview", &PreviewProc, nullptr, nullptr},
        {"back color", &SwatchProc, nullptr, nullptr},
        {"shaded color", &SwatchProc, nullptr, nullptr},
        {"wire color", &SwatchProc, nullptr, nullptr},
    };
    for (const Bound& b : buttons) {
        CElement* element = nullptr;
        if (const int32_t error = FindNamed_(b.name, element))
            return error;
        element->SetButton(b.button);
        // Null entries are set as well, so these elements carry exactly the procedures named in
        // their row.
        element->SetHeartbeat(b.heartbeat);
        element->SetKey(b.key);
        element->SetPointer(nullptr);
    }
    struct Text {
        const char* name;
        CTxElement** field;
    };
    // Each row pairs a name with the address of the member to fill, so adding a text element means
    // adding one row and one field.
    const Text texts[] = {{"render mode text", &modeText}, {"poly count text", &polyCountText},
                          {"min poly text", &minPolyText}, {"max poly text", &maxPolyText},
                          {"doc res x", &resXText},        {"doc res y", &resYText},
                          {"img format", &formatText},     {"img format ext", &formatExtText}};
    for (const Text& t : texts)
        if (const int32_t error = FindKind_(t.name, *t.field))
            return error;
    struct Image {
        const char* name;
        CImElement** field;
    };
    const Image images[] = {{"wire", &wireCheck},          {"shaded", &shadedCheck},       {"textured", &texturedCheck},
                            {"combo", &comboCheck},        {"back color", &backSwatch},    {"shaded color", &shadedSwatch},
                            {"wire color", &wireSwatch},   {"preview", &previewElement},   {"color picker", &picker}};
    for (const Image& i : images)
        if (const int32_t error = FindKind_(i.name, *i.field))
            return error;
    if (const int32_t error = FindNamed_("plus", plusButton))
        return error;
    if (const int32_t error = FindNamed_("minus", minusButton))
        return error;
    if (const int32_t error = FindNamed_("slider groove", sliderGroove))
        return error;
    // The ball lies inside the groove.
    if (const int32_t error = HoElement()->FindByPathName("slider groove|slider ball", sliderBall))
        return error;
    sliderBall->SetButton(&SliderBallProc);
    // Boxes and captions are numbered from 0, so the first pass looks for "map 0" and "map text
    // 0".
    for (int i = 0; i < kMapBoxes; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "map %d", i);
        if (const int32_t error = FindKind_(name, mapBoxes[i]))
            return error;
        mapBoxes[i]->SetButton(&MapBoxProc);
        std::snprintf(name, sizeof name, "map text %d", i);
        if (const int32_t error = FindKind_(name, mapTexts[i]))
            return error;
    }
    if (const int32_t error = CFoStyle::CreateFromRes(smallFormatFont, *env, "img format font small"))
        return error;
    if (const int32_t error = CFoStyle::CreateFromRes(formatFont, *env, "img format font"))
        return error;
    if (const int32_t error = formatText->SetTxStyle(formatFont, true, false, false, true))
        return error;
    CIxText list(*env, "poly count text", CIxText::kNone);
    // Entries 0 to 3 are read below, so the list needs at least four. With a shorter or unreadable
    // list the texts keep what they held before, and the set-up still succeeds.
    if (list.Result() == kNoErr && list.IsValid() && list.Entries() > 3) {
        CIxTxHolder holder(&list, true);
        const char* format = list.Text(0);
        // The format comes from a file: only a format for one long is used as a format.
        if (IsPolygonCountFormat(format))
            ExportDlgCopyText(polygonFormat, sizeof polygonFormat, format);
        ExportDlgCopyText(modeNames[0], sizeof modeNames[0], list.Text(1));
        ExportDlgCopyText(modeNames[1], sizeof modeNames[1], list.Text(2));
        ExportDlgCopyText(outOfMemoryText, sizeof outOfMemoryText, list.Text(3));
    }
    resources = env;
    UpdateModeText();
    return kNoErr;
}

// Must come before Run, which refuses to start until ready is set. That happens only once there is
// a record, a host table and a document from the host; stopping earlier leaves ready as it was.
void CExportTerrain::AttachHost(PluginExportRecord* record, PluginHostTable* hostTable)
{
    if (!record)
        return;
    exportRecord = record;
    if (!hostTable)
        return;
    host = hostTable;
    document = host->HostGetDocument ? host->HostGetDocument() : nullptr;
    if (!document)
        return;
    // The map records start out blank, as their array is later handed to the host to be freed.
    for (PluginImageRecord& map : previewMaps)
        map = PluginImageRecord{};
    ready = 1;
}

// Takes twelve floats: three axis rows, then the translation at 9 to 11. The terrain is centred by
// moving its origin along those axes. With identity axes, a width of 256 and a terrain that is not
// symmetric, the translation gains (-128, -32767, -128); a symmetric one gets no vertical shift.
void CExportTerrain::SetTerrainTransform(const float m[12], int32_t width, bool symmetricIn)
{
    std::memcpy(terrainTransform.m, m, sizeof terrainTransform.m);
    const float c = -float(width) * 0.5f, d = symmetricIn ? 0.0f : -32767.0f;
    float* t = terrainTransform.m;
    for (int j = 0; j < 3; ++j)
        t[9 + j] += c * m[j] + d * m[3 + j] + c * m[6 + j];
    // The inverse is taken after the shift, so that it matches the stored matrix.
    terrainTransform.Inverse(inverseTerrainTransform);
}

// Gives the mesh its height grid and picks the triangulation. Init comes before SetRange and the
// switch to adaptive mode, which work on the mesh it has set up. Both modes end with the output
// marked invalid and the mesh dirty; if the switch fails, its error is returned before those marks
// are set.
int32_t CExportTerrain::AttachTerrainGrid(int32_t width, int32_t height, const uint16_t* grid)
{
    mapWidth = mapHeight = 256;
    ApplyMapSize(false, true);
    mesh.Init(host, grid, width, height);
    mesh.SetRange(clipLow, clipHigh);
    if (gridMode) {
        mesh.gridMode = true;
        mesh.outputValid = false;
        mesh.dirty = true;
        return 0;
    }
    if (const int error = mesh.SwitchToAdaptive(5, 5))
        return error;
    mesh.outputValid = false;
    mesh.dirty = true;
    return 0;
}

// ---- Running ---------------------------------------------------------------------------------

int32_t CExportTerrain::Run()
{
    if (!ready || !host || !exportRecord)
        return kExportDlgNoDocument;
    int32_t type = 0;
    if (host->HostGetObjectType)
        if (const int32_t error = host->HostGetObjectType(document, exportRecord->object, &type))
            return error;
    // Settled before the mesh, the camera and the starting resolution are set up, since the mesh
    // and the starting fraction depend on it.
    symmetric = TerrainExportIsSymmetric(type) ? 1 : 0;
    if (const int32_t error = CreatePreview())
        return error;
    float box[6] = {};
    if (!host->HostGetObjectAttributes)
        return kPlugErrNullArg;
    if (const int32_t error = host->HostGetObjectAttributes(document, exportRecord->object, 12, box))
        return error;
    mesh.SetSymmetric(symmetric != 0);
    InitCamera();
    renderMode = 1;
    if (context)
        context->SetShadeMode(kCPB_ShadeGouraud);
    UpdateChecks();
    UpdateLimitText(false);
    UpdateLimitText(true);
    // On a large grid the first preview is held to 64 points a row, or 32 if symmetric: a width of
    // 256 gives 0.25 or 0.125. Smaller grids and adaptive mode start at 0.4.
    const float start = gridMode && mesh.width > 128 ? float(symmetric ? 32 : 64) / float(mesh.width) : 0.4f;
    if (const int32_t error = SetSliderFraction(start, true)) {
        TearDown();
        return error;
    }
    UpdateModeText();
    if (const int32_t error = UpdateSwatches())
        return error;
    if (const int32_t error = ResetMapOptions())
        return error;
    ShowDialog(false);
    // Read after ShowDialog, so the count includes whatever showing the dialog did to it.
    // HoverProc and HostGate_ compare against it, and a different count later makes them ignore
    // input.
    int32_t count = 0;
    if (host->HostGetModality && host->HostGetModality(&count) == 0)
        modalityAtOpen = count;
    idle = 0;
    if (CAppl* appl = ExportDlgAppl()) {
        // Drops events that were queued while the preview was being built, so that old clicks do
        // not reach the new dialog. RunModal then holds control until CloseDialog ends it.
        appl->FlushQueue();
        appl->RunModal(true, true);
    }
    idle = 1;
    const int32_t result = TearDown();
    HideWithShadow();
    return result;
}

void CExportTerrain::ShowDialog(bool erase)
{
    ShowCentredFor(host, erase);
}

void CExportTerrain::HideDialog()
{
    if (host && host->HostDecreaseModality)
        host->HostDecreaseModality();
    HideWithShadow();
}

// Collects the job and writes the file while the dialog still exists. The job points at the
// dialog's own mesh and record, so both have to outlive TerrainExportRun.
int32_t CExportTerrain::ExportRun()
{
    if (!host || !exportRecord)
        return 6;
    ApplyMapSize(true, false);
    STerrainExportJob job;
    job.host = host;
    job.record = exportRecord;
    job.mesh = &mesh;
    job.mapSize[0] = mapWidth;
    job.mapSize[1] = mapHeight;
    job.symmetric = symmetric != 0;
    job.terrainTransform = terrainTransform;
    // The lambda captures nothing and therefore finds the dialog through Current(). It lets the
    // export give up the mesh output and the preview part-way through to gain memory.
    job.releaseMeshAndPreview = [](STerrainExportJob&) {
        CExportTerrain* dialog = CExportTerrain::Current();
        return dialog ? int(dialog->ReleaseMeshAndPreview()) : 0;
    };
    // The preview's texture and cached buffers are not needed while the file is written.
    previewTexture = nullptr;
    // The texture is unbound from the context as well as cleared in the dialog, so the context
    // does not keep using it.
    if (context) {
        context->SetTexture(nullptr, 0);
        ReleaseCaches();
    }
    return TerrainExportRun(job);
}

// Exports first if asked, then ends the modal loop in either case, so a failed export closes the
// dialog too. Running out of memory is the one failure reported to the user here.
void CExportTerrain::CloseDialog(bool exportIt)
{
    if (exportIt) {
        const int32_t result = ExportRun();
        if (result == kPlugErrMemory)
            if (CAppl* appl = ExportDlgAppl())
                appl->Tell(kExportDlgNoMemory);
    }
    EndModalFor(host);
    idle = 0;
}

// Gives back spare capacity without losing mesh data: shrink_to_fit keeps the elements. This is
// why Repaint can call it and then draw again.
int32_t CExportTerrain::ReleaseCaches()
{
    mesh.vertices.shrink_to_fit();
    mesh.normals.shrink_to_fit();
    mesh.indices.shrink_to_fit();
    mesh.texCoords.shrink_to_fit();
    if (context)
        context->activeCache->FreeArrays();
    return 0;
}

// Frees the mesh output, the preview target and the context. It can run during an export and again
// in TearDown, so each pointer is set to null once freed; otherwise the second pass or the
// destructor would free it twice. The key handler tests context for null for the same reason.
int32_t CExportTerrain::ReleaseMeshAndPreview()
{
    if (const int error = mesh.ResetToGrid())
        return error;
    if (const int error = mesh.ClearOutput())
        return error;
    ReleaseCaches();
    delete previewTarget;
    previewTarget = nullptr;
    previewTexture = nullptr;
    CPB_Delete(context);
    context = nullptr;
    if (host && host->HostFreeTextureMaps)
        return host->HostFreeTextureMaps(previewMaps, nullptr);
    return 0;
}

// The context goes before CPB_Terminate, because it has to be deleted while its library is still
// running.
int32_t CExportTerrain::TearDown()
{
    if (const int32_t error = ReleaseMeshAndPreview())
        return error;
    const int32_t result = host && host->HostFreeTextureMaps ? host->HostFreeTextureMaps(previewMaps, nullptr) : 0;
    CPB_Terminate();
    resources = nullptr;
    return result;
}

// ---- Dispatch --------------------------------------------------------------------------------

int32_t CExportTerrain::HandleElementNamed(const char* name)
{
    if (!name)
        return 0;
    auto is = [name](const char* s) { return UINameIs(name, s); };
    // The menus open at the pointer.
    using Menu = int32_t (CExportTerrain::*)();
    const struct {
        const char* name;
        Menu menu;
    } menus[] = {{"render options", &CExportTerrain::RenderOptionsMenu},
                 {"size options", &CExportTerrain::SizeOptionsMenu},
                 {"poly options", &CExportTerrain::PolyOptionsMenu},
                 {"format options", &CExportTerrain::ChooseImageFormat}};
    for (const auto& m : menus)
        if (is(m.name)) {
            const int32_t error = (this->*m.menu)();
            return error ? error : kExportDlgHandled;
        }
    // The groove has its own button procedure, so its name is just acknowledged here.
    if (is("slider groove"))
        return kExportDlgHandled;
    // The position in this list is the render mode number: "wire" is 0, "shaded" 1 and "textured"
    // 2. Run starts in mode 1.
    const char* modes[3] = {"wire", "shaded", "textured"};
    for (int32_t m = 0; m < 3; ++m)
        if (is(modes[m])) {
            const int32_t error = SetRenderMode(m, true, true);
            return error ? error : kExportDlgHandled;
        }
    if (is("combo")) {
        wireOverlay = wireOverlay ? 0 : 1;
        comboCheck->SetImOpacity(wireOverlay ? 1.0f : 0.0f, true);
        UpdateCamera();
        const int32_t error = RenderPreview();
        return error ? error : kExportDlgHandled;
    }
    if (is("cancel")) {
        CloseDialog(false);
        return kExportDlgHandled;
    }
    if (is("ok")) {
        if (exportRecord) {
            CAppl* appl = ExportDlgAppl();
            // Records whether the option key is down when the command arrives. It must be stored
            // before CloseDialog, which runs the export from this same record.
            exportRecord->extraMap.valid = appl && appl->OptionDown() ? 1 : 0;
        }
        CloseDialog(true);
        return kExportDlgHandled;
    }
    return 0;
}

int32_t CExportTerrain::DispatchProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    if (CExportTerrain* dialog = Current())
        dialog->HandleElementNamed(element->Name());
    return 0;
}

// Shows the button at full opacity while its menu is open, then restores the opacity it had
// before.
int32_t CExportTerrain::OptionButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    if (!dialog)
        return 0;
    auto* image = dynamic_cast<CImElement*>(element);
    const float opacity = image ? image->ImOpacity() : 1.0f;
    if (image)
        image->SetImOpacity(1.0f, true);
    const int32_t result = dialog->HandleElementNamed(element->Name());
    if (image)
        image->SetImOpacity(opacity, true);
    return result;
}

// Shows the pressed picture, follows the mouse until it is released and dispatches only if the
// release is inside the button. The short wait keeps the pressed picture visible even for a very
// quick click.
int32_t CExportTerrain::ButtonPressProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    hit = element;
    ExportDlgShowEntry(image, 2);
    ExportDlgWait();
    const CiRect location = element->Location();
    CAppl* appl = ExportDlgAppl();
    C2iVector at = appl ? appl->PointerLoc() : C2iVector(0, 0);
    bool inside = true;
    while (appl && appl->TrackMouseDown(at)) {
        const C2iVector local = element->FulcrumDesktopToLocal(at);
        const bool now = local.x > 0 && local.x < location.Width() && local.y > 0 && local.y < location.Height();
        // Redraws only when the pointer crosses the edge, not on each pass of the loop.
        if (now != inside) {
            inside = now;
            ExportDlgShowEntry(image, inside ? 2 : 0);
        }
    }
    ExportDlgShowEntry(image, 0);
    if (!inside)
        return 0;  // released outside: nothing
    CExportTerrain* dialog = Current();
    const int32_t result = dialog ? dialog->HandleElementNamed(element->Name()) : 0;
    return result == kExportDlgHandled ? 0 : result;
}

// Switches between the normal and hover pictures. It does nothing while the host's modality count
// differs from the one at opening, for example when another modal window is on top.
int32_t CExportTerrain::HoverProc(CElement* element, const C2iVector& point)
{
    CExportTerrain* dialog = Current();
    if (!dialog || !dialog->host || !dialog->host->HostGetModality)
        return 0;
    int32_t count = 0;
    if (const int32_t error = dialog->host->HostGetModality(&count))
        return error;
    if (count != dialog->modalityAtOpen)
        return 0;
    auto* image = dynamic_cast<CImElement*>(element);
    const CiRect location = element->Location();
    const C2iVector local = element->FulcrumDesktopToLocal(point);
    const bool inside = local.x >= 0 && local.x < location.Width() && local.y >= 0 && local.y < location.Height();
    const int32_t entry = ExportDlgEntry(image);
    if (inside) {
        // Only the normal picture changes to hover, so a pressed picture stays until the press
        // ends.
        if (entry == 0)
            ExportDlgShowEntry(image, 1);
        return kExportDlgHandled;
    }
    if (entry > 0)
        ExportDlgShowEntry(image, 0);
    return 0;
}

int32_t CExportTerrain::ReturnKeyProc(CElement* element, CElement*& hit, CPlatformData& event)
{
    if (event.CharCode() != 13)
        return 0;
    hit = element;
    ExportDlgFlashAndDispatch(element);
    return 0;
}

int32_t CExportTerrain::EscapeKeyProc(CElement* element, CElement*& hit, CPlatformData& event)
{
    const uint32_t c = event.CharCode();
    // Accepts Control+N as the letter or as control code 14, and in both cases only with the
    // command key down, so a plain "n" stays free to toggle the normals.
    const bool controlN = (c == 'n' || c == 14) && event.CommandWasDown();
    if (c != 27 && !controlN)
        return 0;
    hit = element;
    ExportDlgFlashAndDispatch(element);
    return 0;
}

// ---- Events of the canvas --------------------------------------------------------------------

bool CExportTerrain::HostGate_(int32_t& error) const
{
    error = 0;
    if (!host || !host->HostGetModality)
        return Visible();
    int32_t count = 0;
    if ((error = host->HostGetModality(&count)) != 0)
        return false;
    return Visible() && count == modalityAtOpen;
}

int32_t CExportTerrain::HandleButtonDown(CPlatformData& data)
{
    int32_t error = 0;
    if (!HostGate_(error))
        return error;
    return CModalHostCanvas::HandleButtonDown(data);
}

int32_t CExportTerrain::HandleKeyDown(CPlatformData& data)
{
    int32_t error = 0;
    if (!HostGate_(error))
        return error;
    CAppl* appl = ExportDlgAppl();
    // An error is returned before the flush. On success, keys that piled up during a slow render
    // are dropped, so holding a key does not leave a backlog of renders.
    auto handled = [&](int32_t result, bool flush) {
        if (result)
            return result;
        if (flush && appl)
            appl->FlushQueue();
        return kExportDlgHandled;
    };
    auto rerender = [&]() {
        UpdateCamera();
        return RenderPreview();
    };
    const uint32_t c = data.CharCode();
    switch (c) {
    case '\t': {
        // Stepping by 2 modulo 3 is one step back without going negative: from mode 0, Shift+Tab
        // gives 2 and Tab gives 1.
        const int32_t step = data.ShiftWasDown() ? 2 : 1;
        return handled(SetRenderMode((renderMode + step) % 3, true, true), true);
    }
    case '#': return handled(SetSliderFraction(1, true), true);
    case '$': return handled(SetSliderFraction(0, true), true);
    case '*': {
        // The fraction is read before the polygon limit changes and applied again afterwards, so
        // the slider keeps its relative place. A negative fraction is replaced by the middle, 0.5.
        float f = mesh.ResolutionFraction();
        if (f < 0)
            f = 0.5f;
        AddPolygons(mesh.MaxVertexCount());
        UpdateLimitText(true);
        if (const int32_t e = SetSliderFraction(f, true))
            return e;
        return handled(rerender(), true);
    }
    case '+':
    case '=':
    case '-':
    case '_': {
        if (!mesh.gridMode) {
            // Adaptive: a tenth of the range a step, both ways, within 0..1.
            const float f = mesh.ResolutionFraction();
            const float step = (c == '+' || c == '=') ? 0.1f : -0.1f;
            return handled(SetSliderFraction(std::clamp(f + step, 0.0f, 1.0f), true), true);
        }
        // Grid mode moves by one point a row, kept between 2 and the grid's width. With 64 points
        // on a width of 256, "+" asks for 65/256.
        const int32_t n = (c == '+' || c == '=') ? std::min(mesh.pointsPerRow + 1, mesh.width)
                                                 : std::max(mesh.pointsPerRow - 1, 2);
        return handled(SetSliderFraction(float(n) / float(mesh.width), true), true);
    }
    case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        // Each digit doubles the size: "1" gives 64, "4" gives 512 and "7" gives 4096, the same
        // for width and height.
        mapWidth = mapHeight = 64 << (c - '1');
        ApplyMapSize(false, true);
        return kExportDlgHandled;
    case 'B': case 'b':
        if (!context)
            return kExportDlgHandled;
        // Passing the current "no culling" state as the new culling state flips it.
        context->SetCulling(context->noCulling != 0);
        return handled(rerender(), true);
    case 'C': case 'c':
        if (!context)
            return kExportDlgHandled;
        context->SetFrontFace(context->frontFace ? 0 : 1);
        return handled(rerender(), true);
    case 'D': case 'd':
        if (!context)
            return kExportDlgHandled;
        context->twoSided = context->twoSided ? 0 : 1;
        return handled(rerender(), true);
    case 'G': case 'g':
        if (!context)
            return kExportDlgHandled;
        gridMode = gridMode ? 0 : 1;
        SetTriangulationMode(gridMode != 0);
        return kExportDlgHandled;
    case 'L': case 'l':
        if (context)
            context->SetDepthBias(context->depthBias == 0);
        return handled(rerender(), true);
    case 'N': case 'n':
        // Control+N is the cancel button's key.
        if (data.CommandWasDown())
            return CModalHostCanvas::HandleKeyDown(data);
        showNormals = showNormals ? 0 : 1;
        return handled(rerender(), true);
    case 'T': case 't':
        wireOverlay = wireOverlay ? 0 : 1;
        return handled(rerender(), true);
    case 'U': case 'u': return handled(rerender(), true);
    case '[': SetMinimumToCurrent(); return handled(0, true);
    case ']': SetMaximumToCurrent(); return handled(0, true);
    case '\\': ResetMaximum(); return handled(0, true);
    // Keys without a case of their own, Return and Escape among them, go on to the base canvas.
    default: return CModalHostCanvas::HandleKeyDown(data);
    }
}

bool CExportTerrain::Repaint(const CiRect* area)
{
    if (!Visible())
        return true;
    CiRect region = Local();
    // The requested area is cut to the canvas; if nothing remains, no drawing is started.
    if (area)
        region = CiRect::Intersection(region, *area);
    if (region.Empty())
        return true;
    // A repaint that begins while another is running is reported and dropped, which keeps the
    // driver from being entered twice.
    if (repainting_) {
        if (CAppl* appl = ExportDlgAppl())
            appl->Tell(kExportDlgBadNesting);
        return true;
    }
    repainting_ = true;
    int32_t error = RepaintDriver(region);
    // Running out of memory gets one more try after the caches are released. If that fails too,
    // its error is the one reported below.
    if (error == kExportDlgNoMemory) {
        ReleaseCaches();
        error = RepaintDriver(region);
    }
    repainting_ = false;
    if (error) {
        // Milliseconds become sixtieths of a second: 1000 * 3 / 50 is 60. errMinDelay is compared
        // in the same unit.
        const int32_t now = int32_t(CTimer::MilliSeconds() * 3 / 50);
        if (now - errLastTime >= errMinDelay)
            if (CAppl* appl = ExportDlgAppl())
                appl->Tell(error == kExportDlgNoMemory ? 120 : 121);
        // Updated on every failure, shown or not, so the delay counts from the last failure and a
        // steady run of failing repaints does not bring up message after message.
        errLastTime = now;
    }
    return true;
}
