// The terrain editor's panels: where they sit, the per-user layout in the preference file,
// the default layouts per window size in the layout defaults file, the Command+digit window
// sizes, the menus opened from panel icons, and the colour table of the previews.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// This name heads both stores: SaveLayout and RestoreLayout pass it to the preference calls, and
// CTerrainLayoutParms uses it for entries in the layout defaults file. Changing it orphans layouts
// that are already stored.
constexpr const char* kLayoutGroup = "terrain editor";
constexpr const char* kLayoutPrefix = "TEEdit";
// Printed with %.2d, so 1 becomes "01" at the end of the name.
constexpr int32_t kLayoutEntryNumber = 1; // the per-user entry's two digits
constexpr int32_t kNewOptionsMenu = 408;
constexpr int32_t kBrushBehaviorMenu = 402;
constexpr int32_t kPreview2dMenu = 409;
constexpr int32_t kTerrainOptionsMenu = 405;
constexpr int32_t kPictureSourceMenu = 407;
constexpr uint32_t kPictureSourceHoldTicks = 11;

// The panels in layout-record order, with the placement flags of their default place.
constexpr const char* kLayoutPanels[STerrainLayoutRecord::kPanels] = {
    "Pnel 2d preview", "Pnel 3d preview", "Pnel Brush Controls", "Pnel Elevation", "Pnel Timeline"};
// Paired by index with kLayoutPanels, so the two arrays must be reordered together.
// EnsurePanelsVisible hands these flags to SetLocation_d.
constexpr uint32_t kLayoutPanelPlaces[STerrainLayoutRecord::kPanels] = {0xC00, 0x240, 0xC0, 0xA00, 0x500};

// Reverses the four bytes, so 0x11223344 becomes 0x44332211. A second call gives back the first
// value, which lets one routine serve both reading and writing.
uint32_t LayoutFlip32(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

// Builds the per-user entry name from the first twelve characters of the first panel's name plus
// two digits, which gives "Pnel 2d prev01". Renaming that panel within those characters also
// changes the key, and saved layouts are then no longer found.
void TerrainUserLayoutName(char (&name)[32])
{
    std::snprintf(name, sizeof name, "%.12s%.2d", kLayoutPanels[0], kLayoutEntryNumber);
}

// Width and height follow the prefix with nothing between them: a size of 800 by 600 gives
// "TEEdit800600".
void TerrainDefaultLayoutName(char (&name)[32], const C2iVector& size)
{
    std::snprintf(name, sizeof name, "%.12s%d%d", kLayoutPrefix, size.x, size.y);
}

// Ties an entry of the layout group to TerrainEditorPlacementStorage, so the byte order is
// converted during loading and storing and the callers handle plain records. ApplyDefaultLayout
// passes restore as true to read, StoreDefaultLayout passes false to write.
class CTerrainLayoutParms : public CSuParms {
public:
    CTerrainLayoutParms(bool restore, const char* name)
        : CSuParms(restore, CResRef(kLayoutGroup, name), CSmRef(), &TerrainEditorPlacementStorage, &CSpoolSys::SSCFProc,
                   kDefaultPriority)
    {
    }
};

} // namespace

// Flips a record in place, one 32-bit word at a time. The buffer must hold kSize bytes, and kSize
// must stay a multiple of 4 or the last step would run past the end. Copying through v avoids any
// demand on the buffer's alignment.
void FlipLongs18(void* record)
{
    auto* bytes = static_cast<uint8_t*>(record);
    for (uint32_t at = 0; at < STerrainLayoutRecord::kSize; at += 4) {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        v = LayoutFlip32(v);
        std::memcpy(bytes + at, &v, 4);
    }
}

// Converts the block after a read, before a write and again after the write. The last flip returns
// the block to memory order, because the write prologue turned the live data itself around. Other
// messages go on to the standard handler.
bool FlipLongs18Storage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    if (msg != CSpoolMem::kSmReadEpilogue && msg != CSpoolMem::kSmWritePrologue && msg != CSpoolMem::kSmWriteEpilogue)
        return CSpoolMem::StorageP(block, msg, param);
    // A block of another size is refused before a byte is touched, since flipping assumes exactly
    // one record. The block is marked with the format error so that later checks of its result see
    // the failure too.
    if (!block || block->Size() != STerrainLayoutRecord::kSize) {
        if (block)
            block->SetSmResult(kErrInvalidFormat);
        return false;
    }
    // The flip comes before the result is looked at, so a write that failed still gets its data
    // turned back to memory order.
    FlipLongs18(block->Get());
    // A block that failed before stays failed.
    return block->SmResult() == kNoErr;
}

// The storage callback that CTerrainLayoutParms registers. It names the three messages that need
// conversion and leaves the rest to StorageP.
bool TerrainEditorPlacementStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    switch (msg) {
    case CSpoolMem::kSmReadEpilogue:
    case CSpoolMem::kSmWritePrologue:
    case CSpoolMem::kSmWriteEpilogue:
        return FlipLongs18Storage(block, msg, param);
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

// Chooses the layout size to look up from the height alone. A 1000 by 700 window maps to 800 by
// 600, and one 500 high maps to 640 by 480. Heights of exactly 600, of 768 and more, and of 20 or
// less come back unchanged with their own width.
C2iVector DefaultLayoutSize(const C2iVector& window)
{
    if (window.y >= 601 && window.y <= 767)
        return C2iVector(800, 600);
    if (window.y >= 21 && window.y <= 599)
        return C2iVector(640, 480);
    return window;
}

// Turns a digit into a window rectangle: '0' takes the whole monitor area, '1' to '7' pick a row
// of the table. For another key the result is false and out is left as it was.
bool WindowSizeTarget(char key, const CiRect& monitor, CiRect& out)
{
    static constexpr int32_t kSizes[7][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 870},
                                             {1280, 960}, {1280, 1024}, {1600, 1200}};
    if (key == '0') {
        out = monitor;
    } else if (key >= '1' && key <= '7') {
        // The table holds width first, while CiRect takes top, left, bottom, right. Key '3' picks
        // row 2, 1024 by 768, and gives the rectangle (0, 0, 768, 1024).
        const int32_t* size = kSizes[key - '1'];
        out = CiRect(0, 0, size[1], size[0]);
        // Each of these two calls repeats two of out's own edges, so it can move just the other
        // two: first top and left are fitted to the monitor, then bottom and right. A size larger
        // than the monitor is therefore cut down, not refused.
        out.Maximize(CiRect(monitor.top, monitor.left, out.bottom, out.right));
        out.Minimize(CiRect(out.top, out.left, monitor.bottom, monitor.right));
    } else {
        return false;
    }
    // Fitting to the monitor may leave no area, and such a rectangle must not reach SetWindowSize
    // as a usable target.
    return out.NotEmpty();
}

// ---- Panels ----------------------------------------------------------------------------------

void CTerrainEditor::PanelsInOrder(CElement* (&panels)[STerrainLayoutRecord::kPanels]) const
{
    // Fills the array in kLayoutPanels order, the same index that the layout record and
    // kLayoutPanelPlaces use. The lookup result is ignored: a panel that is not found, or a
    // missing root, leaves null, and callers test for it.
    CHoElement* root = HoElement();
    for (int32_t i = 0; i < STerrainLayoutRecord::kPanels; ++i) {
        panels[i] = nullptr;
        if (root)
            root->FindByPathName(kLayoutPanels[i], panels[i]);
    }
}

// Records the top left corner of each panel found. A missing panel leaves its slot as the record's
// constructor set it. Sizes are not kept.
STerrainLayoutRecord CTerrainEditor::CurrentLayout() const
{
    STerrainLayoutRecord record;
    CElement* panels[STerrainLayoutRecord::kPanels];
    PanelsInOrder(panels);
    for (int32_t i = 0; i < STerrainLayoutRecord::kPanels; ++i)
        if (panels[i])
            record.SetPanel(i, panels[i]->Location().TopLeft());
    return record;
}

// Moves the panels to the recorded corners without checking that they lie inside the window;
// EnsurePanelsVisible does that separately. The 2D area is updated last because it has to follow
// the new positions.
void CTerrainEditor::ApplyLayout(const STerrainLayoutRecord& record)
{
    CElement* panels[STerrainLayoutRecord::kPanels];
    PanelsInOrder(panels);
    for (int32_t i = 0; i < STerrainLayoutRecord::kPanels; ++i)
        if (panels[i])
            panels[i]->SetLocation(record.Panel(i), false);
    Update2dArea(false);
}

// Writes the record to the preference file in memory byte order, with no flipping as in the layout
// defaults file. RestoreLayout reads it back the same way, so a change to one must be made in
// both.
int32_t CTerrainEditor::SaveLayout()
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return kErrGeneric;
    const STerrainLayoutRecord record = CurrentLayout();
    CMemBlock block(STerrainLayoutRecord::kSize, CMemPool::Data(), false);
    if (!block.Get())
        return kErrOutOfMemory;
    std::memcpy(block.Get(), &record, STerrainLayoutRecord::kSize);
    char name[32];
    TerrainUserLayoutName(name);
    char group[32];
    // The group name is cut at 15 characters. "terrain editor" has 14 and passes whole, but a
    // longer name would be shortened here and in RestoreLayout alike.
    std::snprintf(group, sizeof group, "%.15s", kLayoutGroup);
    return appl->PersAdd(nullptr, group, name, block);
}

// Reports the various failures as kErrNotFound, so a caller needs one test to learn that no user
// layout was applied. The panels are not moved in that case.
int32_t CTerrainEditor::RestoreLayout()
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return kErrNotFound;
    char name[32];
    TerrainUserLayoutName(name);
    char group[32];
    std::snprintf(group, sizeof group, "%.15s", kLayoutGroup);
    CMemBlock* kept = nullptr;
    const int32_t err = appl->PersAtom(nullptr, group, name, kept);
    // Takes ownership before the checks below, so the block is freed on the early return as well.
    // A null pointer is fine here.
    std::unique_ptr<CMemBlock> owned(kept);
    // A larger block is accepted and its first kSize bytes are used; a shorter one would make the
    // copy read past its end.
    if (err != kNoErr || !kept || kept->Size() < STerrainLayoutRecord::kSize)
        return kErrNotFound;
    STerrainLayoutRecord record;
    std::memcpy(&record, kept->Get(), STerrainLayoutRecord::kSize);
    ApplyLayout(record);
    return kNoErr;
}

// Takes the path of the layout defaults file from the first text of the "preset pathnames" list in
// the editor's resources. On failure out is not changed.
bool CTerrainEditor::DefaultLayoutFile(CFileSp& out) const
{
    if (!ResEnv())
        return false;
    CIxText names(*ResEnv(), "preset pathnames", 0);
    if (names.Result() != kNoErr || !names.Text(0))
        return false;
    out = CFileSp(names.Text(0));
    return true;
}

// Opens the layout defaults file for reading, looks up the entry that matches the canvas size,
// loads it through the flipping callback and moves the panels.
int32_t CTerrainEditor::ApplyDefaultLayout()
{
    CFileSp path;
    if (!DefaultLayoutFile(path))
        return kErrNotFound;
    CResourceEnv env(path, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    // An environment can be unusable while its result still says kNoErr. Passing that on would
    // look like success, so kErrNotFound takes its place.
    if (!env.IsValid())
        return env.ResResult() != kNoErr ? env.ResResult() : kErrNotFound;
    const CiRect canvas = HoElement() ? HoElement()->Location() : CiRect();
    char name[32];
    // The size goes through DefaultLayoutSize first, so a 1000 by 700 canvas looks for
    // "TEEdit800600".
    TerrainDefaultLayoutName(name, DefaultLayoutSize(C2iVector(canvas.Width(), canvas.Height())));
    CResEntry entry;
    if (!env.GetResEntry(CResRef(kLayoutGroup, name), entry))
        return kNoErr; // nothing stored for this size: the layout stays as built
    CSuParms scratch;
    // The block is created with size 0 and gets its contents from LoadResource, which is why its
    // size is checked afterwards.
    CSubscriber block(CSuCreation(CAppl::Appl() ? CAppl::Appl()->SpoolEnv() : nullptr, 0), scratch);
    CTerrainLayoutParms parms(true, name);
    if (const int32_t err = CResourceEnv::LoadResource(&env, block, parms, true))
        return err;
    // Holds the block while its bytes are read; Get is not used until the hold and the size are
    // confirmed.
    CHolder holder(&block);
    if (!holder.IsHeld() || block.Size() != STerrainLayoutRecord::kSize)
        return kErrOutOfMemory;
    STerrainLayoutRecord record;
    std::memcpy(&record, block.Get(), STerrainLayoutRecord::kSize);
    ApplyLayout(record);
    return kNoErr;
}

// Stores the current panel positions as the default for the present canvas size, replacing an
// earlier entry of that name. SetWindowSize calls it for the '/' key.
int32_t CTerrainEditor::StoreDefaultLayout()
{
    CFileSp path;
    if (!DefaultLayoutFile(path))
        return kErrNotFound;
    // Made when it does not exist yet.
    CResourceEnv env(path, CFile::kPermReadWrite, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                     CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                     CResourceEnv::kTablePriority, false);
    if (!env.IsValid())
        return env.ResResult() != kNoErr ? env.ResResult() : kErrNotFound;
    const STerrainLayoutRecord record = CurrentLayout();
    CSuParms scratch;
    CSubscriber block(CSuCreation(CAppl::Appl() ? CAppl::Appl()->SpoolEnv() : nullptr, STerrainLayoutRecord::kSize),
                      scratch);
    {
        // The inner scope ends the hold before the block is passed to AddResource.
        CHolder holder(&block, true);
        if (!holder.IsHeld() || block.Size() != STerrainLayoutRecord::kSize)
            return kErrOutOfMemory;
        std::memcpy(block.Get(), &record, STerrainLayoutRecord::kSize);
    }
    const CiRect canvas = HoElement() ? HoElement()->Location() : CiRect();
    char name[32];
    // The canvas size is used as it stands, without the mapping of DefaultLayoutSize.
    TerrainDefaultLayoutName(name, C2iVector(canvas.Width(), canvas.Height()));
    CResourceEnv* holding = nullptr;
    // The old entry is removed first so that the new one takes its place. The result is ignored
    // because there may be no old entry.
    env.RemoveResEntryReC(CResRef(kLayoutGroup, name), holding);
    return CResourceEnv::AddResource(&env, &block, CTerrainLayoutParms(false, name), true);
}

// Sends a panel back to its default place when it is not wholly inside the root element; even a
// partial overhang counts. Panels that fit keep the position the user gave them.
void CTerrainEditor::EnsurePanelsVisible()
{
    CHoElement* root = HoElement();
    if (!root)
        return;
    const CiRect bounds = root->LocalLocation();
    CElement* panels[STerrainLayoutRecord::kPanels];
    PanelsInOrder(panels);
    for (int32_t i = 0; i < STerrainLayoutRecord::kPanels; ++i)
        if (panels[i] && !bounds.Encloses(panels[i]->Location()))
            panels[i]->SetLocation_d(kLayoutPanelPlaces[i], false);
    Update2dArea(false);
}

CiRect CTerrainEditor::MonitorArea() const
{
    return CiRect(platform::WorkArea());
}

// Returns kStatusHandled when the key was used and kNoErr when it was not. For '/' the outcome of
// storing is dropped, and the key counts as handled either way.
int32_t CTerrainEditor::SetWindowSize(char key)
{
    if (key == '/') {
        StoreDefaultLayout();
        return kStatusHandled;
    }
    CiRect target;
    if (!WindowSizeTarget(key, MonitorArea(), target))
        return kNoErr;
    CHoElement* root = HoElement();
    if (!root)
        return kNoErr;
    // Editor and root are hidden while they are resized, so the steps between are not seen.
    // Leaving early after this point would keep the window hidden.
    Hide();
    root->Hide(false);
    // The root gets the target's size but starts at 0, 0, while the editor itself takes the
    // target's position. Both must be set before EnsurePanelsVisible, which measures the panels
    // against the root's new bounds.
    root->SetLocation(CiRect(0, 0, target.Height(), target.Width()), false);
    SetLocation(target, 0xC00, nullptr, C2Vector(0.0f, 0.0f), C2Vector(1.0f, 1.0f));
    EnsurePanelsVisible();
    Show(true);
    root->Show(true);
    return kStatusHandled;
}

// ---- Menus -----------------------------------------------------------------------------------

int32_t CTerrainEditor::TrackEditorMenu(CMenu& menu)
{
    // Returns the code of the chosen item, or 0 when the menu closes without a choice. The callers
    // rely on 0 matching none of their codes.
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu.TrackPopup(PointerLocation(), HWND(0), &chosen, &item, &inSub, true))
        return 0;
    return int32_t(chosen);
}

// Sets the check marks from the current options before the menu opens. The mode, the three flags
// and the four tests are marked separately, hence the independent checks.
void CTerrainEditor::PrepareNewOptionsMenu(CMenu& menu) const
{
    static const uint32_t kFlagCodes[3] = {FourCC("rext"), FourCC("rpos"), FourCC("rchr")};
    static const uint32_t kTestCodes[4] = {FourCC("tnth"), FourCC("tsth"), FourCC("test"),
                                           FourCC("twst")};
    menu.SetFlag(CMenu::kIndependentChecks);
    // Identity counts from 0 and CheckItem from 1: the third item is read with Identity(2) and
    // marked as 3. An identity of 0 ends the list, and the loop also stops at the current mode.
    for (uint32_t n = 1; menu.Identity(n - 1) != 0; ++n) {
        const bool current = uint32_t(menu.Identity(n - 1)) == newTerrainMode;
        menu.CheckItem(n, current, nullptr, true);
        if (current)
            break;
    }
    // Flags show as checked just while no test is selected, in line with ApplyNewOptionsChoice,
    // which treats the two groups as exclusive. Index gives 0 for a code the menu lacks.
    for (int32_t i = 0; i < 3; ++i)
        if (const uint32_t n = menu.Index(int32_t(kFlagCodes[i])))
            menu.CheckItem(n, newTerrainTest == 0 && newTerrainFlags[i] != 0, nullptr, true);
    for (uint32_t code : kTestCodes)
        if (const uint32_t n = menu.Index(int32_t(code)))
            menu.CheckItem(n, newTerrainTest == code, nullptr, true);
    // In this mode the flags and tests are greyed and unchecked in the menu, but their stored
    // values stay and show again after a change of mode. EnableItem takes the item's code,
    // CheckItem its position.
    if (newTerrainMode == FourCC("cm00")) {
        for (const uint32_t* codes : {kFlagCodes, kTestCodes})
            for (int32_t i = 0; i < (codes == kFlagCodes ? 3 : 4); ++i)
                if (const uint32_t n = menu.Index(int32_t(codes[i]))) {
                    menu.EnableItem(int32_t(codes[i]), false);
                    menu.CheckItem(n, false, nullptr, true);
                }
    }
}

// Applies one choice, keeping the flags and the tests exclusive: turning a flag on clears the
// test, and selecting a test clears the flags. A mode choice touches neither.
void CTerrainEditor::ApplyNewOptionsChoice(uint32_t code, bool shift)
{
    if (code == 0)
        return;
    static const uint32_t kFlagCodes[3] = {FourCC("rext"), FourCC("rpos"), FourCC("rchr")};
    for (int32_t i = 0; i < 3; ++i) {
        if (code != kFlagCodes[i])
            continue;
        newTerrainFlags[i] = newTerrainFlags[i] ? 0 : 1;
        if (newTerrainFlags[i])
            newTerrainTest = 0;
        // With Shift, the other flags take the new state of the chosen one. From 0, 1, 0, choosing
        // the first makes it 1 and the result is 1, 1, 1; choosing the second makes it 0 and
        // clears all three.
        if (shift)
            std::fill(newTerrainFlags, newTerrainFlags + 3, newTerrainFlags[i]);
        return;
    }
    for (uint32_t test : {FourCC("test"), FourCC("tnth"), FourCC("tsth"), FourCC("twst")}) {
        if (code != test)
            continue;
        // Choosing the active test again switches it off and leaves no test selected.
        if (newTerrainTest == code) {
            newTerrainTest = 0;
        } else {
            newTerrainTest = code;
            std::fill(newTerrainFlags, newTerrainFlags + 3, uint8_t(0));
        }
        return;
    }
    // The flag and test codes have returned by now, so what arrives here is taken as a mode. A
    // code numerically above "cm26" is ignored.
    if (code <= FourCC("cm26"))
        newTerrainMode = code;
}

int32_t CTerrainEditor::NewOptionsMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kNewOptionsMenu, menu, HWND(0)))
        return err;
    std::unique_ptr<CMenu> owned(menu);
    PrepareNewOptionsMenu(*menu);
    // Shift is read before the menu opens and again after it closes; either counts, so the user
    // may press it late or let go early.
    const bool shiftBefore = KeyHeld(kKeyShift);
    const uint32_t chosen = uint32_t(TrackEditorMenu(*menu));
    ApplyNewOptionsChoice(chosen, shiftBefore || KeyHeld(kKeyShift));
    return kNoErr;
}

int32_t CTerrainEditor::BrushBehaviorMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kBrushBehaviorMenu, menu, HWND(0)))
        return err;
    std::unique_ptr<CMenu> owned(menu);
    // Modes count from 0 and menu items from 1, so mode 2 checks item 3. A mode outside 0 to 5
    // checks nothing.
    if (brush.mode >= 0 && brush.mode <= 5)
        menu->CheckItem(uint32_t(brush.mode + 1), true, nullptr, true);
    const int32_t chosen = TrackEditorMenu(*menu);
    // A closed menu or an unknown code gives 0 here, and the brush stays as it was. Otherwise item
    // 3 sets mode 2.
    if (const uint32_t n = chosen ? menu->Index(chosen) : 0) {
        brush.mode = int32_t(n) - 1;
        brush.RefreshIndicator(KeyHeld(kKeyOption));
    }
    return kNoErr;
}

// Marks the three terrain options for both menus that offer them. Without a working terrain the
// two terrain options show as off, and codes a menu does not contain are skipped.
void CTerrainEditor::CheckTerrainOptions(CMenu& menu) const
{
    const bool anyFlag = workingTerrain && (workingTerrain->capMask & 0x3F) != 0;
    const bool byteFlag = workingTerrain && workingTerrain->smoothShading != 0;
    for (auto [code, on] : {std::pair{FourCC("grad"), colourMapOn}, {FourCC("smth"), byteFlag}, {FourCC("sold"), anyFlag}})
        if (const uint32_t n = menu.Index(int32_t(code)))
            menu.CheckItem(n, on, nullptr, true);
}

// Toggles one terrain option and returns true if the code is one of the three, even when there is
// no working terrain to change. Other codes, including the 0 of a closed menu, do nothing and
// return false.
bool CTerrainEditor::ApplyTerrainOption(uint32_t code)
{
    if (code == FourCC("grad")) {
        colourMapOn = !colourMapOn;
        // Turning the map on in animation mode keys it unless it is animated already.
        if (colourMapOn && (!workingTerrain || !workingTerrain->Timelines().HasTimeline(9)))
            RecordKey(9);
        return true;
    }
    if (code == FourCC("smth")) {
        if (workingTerrain)
            workingTerrain->smoothShading = workingTerrain->smoothShading ? 0 : 1;
        return true;
    }
    if (code == FourCC("sold")) {
        if (workingTerrain) {
            const bool anyFlag = (workingTerrain->capMask & 0x3F) != 0;
            // The low six bits act as one switch: if one or more is set, all six are cleared,
            // otherwise all six are set. 0x45 becomes 0x40 and 0x40 becomes 0x7F; higher bits are
            // kept.
            workingTerrain->capMask = anyFlag ? (workingTerrain->capMask & ~0x3Fu) : (workingTerrain->capMask | 0x3Fu);
        }
        return true;
    }
    return false;
}

int32_t CTerrainEditor::Preview2dMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kPreview2dMenu, menu, HWND(0)))
        return err;
    std::unique_ptr<CMenu> owned(menu);
    const uint32_t vbsh = FourCC("vbsh");
    menu->SetFlag(CMenu::kIndependentChecks);
    // The size items have consecutive codes, so the mode is simply added: mode 3 checks "p2d4".
    // The choice below subtracts the same base to get 3 back, so the codes must stay consecutive.
    if (const uint32_t n = menu->Index(int32_t(FourCC("p2d1") + uint32_t(previewMode2D))))
        menu->CheckItem(n, true, nullptr, true);
    if (const uint32_t n = menu->Index(int32_t(vbsh)))
        menu->CheckItem(n, showBrush, nullptr, true);
    CheckTerrainOptions(*menu);
    const uint32_t chosen = uint32_t(TrackEditorMenu(*menu));
    if (chosen >= FourCC("p2d1") && chosen <= FourCC("p2d8"))
        SetPreviewSize(int32_t(chosen - FourCC("p2d1")), true);
    else if (chosen == vbsh)
        showBrush = !showBrush;
    else if (chosen == FourCC("expi") || chosen == FourCC("expt"))
        PostExportMessage_(chosen == FourCC("expi") ? "TerrainSaverImage" : "TerrainSaver");
    else
        ApplyTerrainOption(chosen);
    return kStatusHandled;
}

// Starts an export by posting a local notification under the given name; the export itself is not
// done here. Without a message function nothing is posted and no error is returned.
void CTerrainEditor::PostExportMessage_(const char* name)
{
    if (CUICmFunction* function = UICmF()) {
        const CUIMessage message(CUIMessage::kUIMsgNotify, name, "CUIHostCanvas", "", CUIMessage::kMsgLocal);
        function->PostMessageA(message);
    }
}

int32_t CTerrainEditor::TerrainOptionsMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kTerrainOptionsMenu, menu, HWND(0)))
        return err;
    std::unique_ptr<CMenu> owned(menu);
    menu->SetFlag(CMenu::kIndependentChecks);
    CheckTerrainOptions(*menu);
    ApplyTerrainOption(uint32_t(TrackEditorMenu(*menu)));
    return kStatusHandled;
}

int32_t CTerrainEditor::PictureSourceMenu(int32_t which, CElement* button)
{
    // The cast gives null for a missing button or one that is not an image element. The menu still
    // works then, just without the change of button image.
    auto* image = dynamic_cast<CImElement*>(button);
    if (image)
        SetImage(image, 1u, true);
    // A click loads a picture file; holding the button for 11 ticks offers the menu.
    const uint32_t start = CurrentTick();
    bool released = false;
    C2iVector at;
    // TrackPointer returning false means the button was let go, which ends the wait early as a
    // click. If the ticks run out first, released stays false and the menu opens.
    while (CurrentTick() - start < kPictureSourceHoldTicks)
        if (!TrackPointer(at)) {
            released = true;
            break;
        }
    int32_t err = kNoErr;
    if (released) {
        err = SetPictureSource(kSourcePictureFile, which);
    } else {
        CMenu* menu = nullptr;
        err = CMenu::GetResMenu(ResEnv(), kPictureSourceMenu, menu, HWND(0));
        std::unique_ptr<CMenu> owned(menu);
        if (err == kNoErr) {
            static const struct {
                uint32_t code;
                uint32_t kind;
            } kChoices[] = {{FourCC("blek"), kSourceBlack},       {FourCC("imag"), kSourcePictureFile},
                            {FourCC("curr"), kSourceCurrentTerrain}, {FourCC("orig"), kSourceSceneTerrain},
                            {FourCC("gr25"), kSourceGrey25},      {FourCC("gr50"), kSourceGrey50},
                            {FourCC("gr75"), kSourceGrey75},      {FourCC("whit"), kSourceWhite}};
            const uint32_t chosen = uint32_t(TrackEditorMenu(*menu));
            // A menu closed without a choice matches no row, so the source stays unchanged and err
            // remains kNoErr.
            for (const auto& c : kChoices)
                if (c.code == chosen)
                    err = SetPictureSource(c.kind, which);
        }
    }
    // Both paths come through here, failures included, so the button does not stay in its pressed
    // image.
    if (image)
        SetImage(image, 0u, true);
    return err;
}

// ---- Colour table ----------------------------------------------------------------------------

void CTerrainEditor::FlipColourTable()
{
    // Reverses entries 1 to 256, swapping 1 with 256 and 2 with 255. Entries 0 and 257 stay where
    // they are.
    std::reverse(colourTable + 1, colourTable + 257);
}

// Fills the 258 entries: 256 colours at 1 to 256, with one extra entry at either end. Index 15
// takes the scene terrain's own colour map, lower ones a column of the gradients picture. Then the
// palette and the 2D preview are rebuilt.
int32_t CTerrainEditor::LoadColourTable()
{
    if (gradientIndex > 15)
        return kErrGeneric;
    if (gradientIndex == 15) {
        if (!sceneTerrain)
            return kErrOutOfMemory;
        colourTable[0] = 0xFF0000u;
        CSpoolMem* map = sceneTerrain->colorMapMemory.Block();
        CHolder holder(map, false);
        if (!map || !holder.IsHeld() || map->Size() < 256 * 4)
            return kErrOutOfMemory;
        // The scene's map is copied in its stored order; the flip below applies to the other
        // branch alone.
        std::memcpy(colourTable + 1, map->Get(), 256 * 4);
        colourTable[257] = 0x0000FFu;
    } else {
        CElement* found = nullptr;
        CImage* gradients = nullptr;
        if (HoElement() && HoElement()->FindByPathName("Pnel 2d preview|Pnel 2d back panel|gradients panel|gradients", found) == kNoErr)
            if (auto* element = dynamic_cast<CImElement*>(found))
                gradients = element->Image();
        if (gradients) {
            CImNavigator nav(gradients);
            if (!nav.IsValid())
                return kErrOutOfMemory;
            // Gradients lie 18 pixels apart and are sampled 4 pixels in: index 0 reads column 4,
            // index 3 column 58. Column and row are both limited to the picture, so a short one
            // repeats its last row.
            const int32_t column = std::min(18 * int32_t(gradientIndex) + 4, nav.TotalX() - 1);
            for (int32_t r = 0; r < 258; ++r)
                colourTable[r] = nav.AtAbs(column, std::min(r, nav.TotalY() - 1))->Get() & 0x00FFFFFFu;
        } else {
            // Without the gradients picture: a grey ramp from white down to black.
            for (int32_t r = 0; r < 258; ++r) {
                // Entries 0 and 1 are 255, entry 2 is 254, and entries 256 and 257 are 0. After
                // the flip entry 1 is 0 and entry 256 is 255, while the two end entries keep 255
                // and 0.
                const uint32_t g = uint32_t(255 - std::min(255, std::max(0, r - 1)));
                colourTable[r] = g << 16 | g << 8 | g;
            }
        }
        FlipColourTable();
    }
    // The palette is rebuilt before the preview so that the redraw follows the new table. Without
    // a working terrain there is no preview to rebuild, and the call still succeeds.
    BuildPalette(false, false);
    if (workingTerrain && Rebuild2DPreview(workingTerrain) != kNoErr)
        return kErrGeneric;
    return kNoErr;
}
