// The tree lab's two preset lists: the presets installed with the program, chosen by their menu
// identity, and any preset file chosen with Option held; and the preset files read into the
// lab's working parameters.

#include "quarn/treeui/TreeLab.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/files/BlockPreset.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"
#include "quarn/tree/TreePresetFiles.h"
#include "quarn/tree/TreePresetNames.h"

namespace {

constexpr int32_t kTreeLabPresetMissingFolder = -120;
constexpr int32_t kTreeLabPresetMissingFile = -43;
constexpr int32_t kTreeLabPresetDamaged = -36;
constexpr int32_t kTreeLabPresetVersion = 500;
constexpr size_t kTreeLabPresetNameSize = 200;

// An empty path counts as no folder, and stat follows symbolic links, so a link to a folder
// passes.
bool TreeLabIsFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A slash goes in only where one is missing: "Presets" and "Presets/" both give "Presets/Leaves".
// An empty folder gives the bare name, with no leading slash.
std::string TreeLabJoin(std::string folder, const char* name)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

// The size is deduced from the field, so only a real array can be passed, not a pointer. Text
// longer than N - 1 bytes is cut, null becomes an empty name, and the last byte is set by hand
// because strncpy leaves a full field unterminated.
template <size_t N>
void TreeLabCopyName(char (&field)[N], const char* text)
{
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = 0;
}

// Reads the open file's preset: false (after telling -36) for a damaged one.
bool TreeLabReadPreset(CFile& file, CBlocksPreset& preset, CTreeLab& lab)
{
    const int32_t read = ReadPresetFile(file, preset);
    // Only the damaged result is told here; any other failure just makes the caller stop.
    if (read == kTreeLabPresetDamaged)
        lab.Tell(kTreeLabPresetDamaged);
    return read == kNoErr;
}

// The name the list shows for a preset, empty when its header asks to keep the list's own.
std::string TreeLabPresetShownName(const CBlocksPreset& preset)
{
    // Bit 0 of the flags counts only in a version 500 header: flags 3 return an empty name there,
    // while flags 2, or flags 3 under another version, go on to the stored name.
    if (preset.GetVersion() == kTreeLabPresetVersion && (preset.GetFlags() & 1) != 0)
        return std::string();
    char name[CPresetBase::kNameSize + 1] = {};
    preset.GetName(name);
    // At most 199 characters are taken, which with the terminator makes 200.
    return std::string(name, strnlen(name, kTreeLabPresetNameSize - 1));
}

} // namespace

// ==== The lists ======================================================================================

int32_t CTreeLab::ResolveApplRelative(const char* path, CFileSp& out)
{
    CAppl* appl = appl_;
    return appl ? appl->ResolveApplRelative(path, out) : kErrNotFound;
}

int32_t CTreeLab::ChooseFile(const char* pattern, std::string& path)
{
    // No application, or one that is not a CPlatform, ends like a cancelled dialog, so callers
    // need no case of their own.
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return kStatusCancelled;
    std::string filter = std::string("Presets (") + pattern + ")";
    // The zeros are pushed one by one because appending a literal would stop at its first zero.
    // For "*.tps" the result is "Presets (*.tps)", zero, "*.tps", zero, zero; the double zero ends
    // the list.
    filter.push_back('\0');
    filter += pattern;
    filter.push_back('\0');
    filter.push_back('\0');
    CFileSp chosen, folder;
    const int32_t answer = platform->GetFile(chosen, folder, filter.c_str(), nullptr, nullptr, nullptr);
    if (answer == kNoErr && chosen.Path())
        path = chosen.Path();
    return answer;
}

int32_t CTreeLab::HandlePresetList(CUIComboBox& list, uint32_t code)
{
    // The list is recognised by its address; one that is not treePresets is handled as the leaf
    // list.
    const bool trees = &list == &treePresets;
    if (code == CUIControl::kComboCustomText) {
        if (UICmF())
            UICmF()->IncreaseModality();
        std::string path;
        const int32_t answer = ChooseFile(trees ? "*.tps" : "*.lps", path);
        // The count is lowered before the answer is looked at, so cancelling and failing leave it
        // balanced too.
        if (UICmF())
            UICmF()->DecreaseModality();
        if (answer != kNoErr || path.empty())
            return kNoErr;
        // Reading is all the lab does with the file: a preset the user may not write still loads.
        CFile file(CFileSp(path.c_str()));
        if (file.Open(CFile::kPermRead) != kNoErr) {
            Tell(kTreeLabPresetMissingFile);
            return kNoErr;
        }
        const bool read = trees ? LoadTreePresetIntoLab(file) : LoadLeafPresetIntoLab(file);
        file.Close();
        // A leaf preset asks only for the second kind of regeneration while it is applied, so
        // geometry is requested here as well. A tree preset needs nothing more:
        // ApplyTreePresetBlocks has already stored its name and asked for geometry.
        if (read && !trees) {
            TreeLabCopyName(working.leafName, path.c_str());
            MarkChanged(true, false);
        }
        return kNoErr;
    }
    if (code != CUIControl::kComboChosen)
        return kNoErr;
    // The earlier preset is looked up from the working file name, since the list's identity is
    // already the new choice. Both notes must be taken before loading, which can change the name
    // and the text.
    const uint32_t noted = trees ? TreePresetIdentityByFile(working.shapeName) : LeafPresetIdentityByFile(working.leafName);
    const std::string notedText = list.GetText() ? std::string(list.GetText()).substr(0, kTreeLabPresetNameSize) : "";
    const auto identity = uint32_t(list.Identity());
    const char* fileName = trees ? TreePresetFileByIdentity(identity) : LeafPresetFileByIdentity(identity);
    // An identity with no preset file behind it leaves the lab as it is.
    if (!fileName)
        return kNoErr;
    // The file name is stored after the load because applying a tree preset writes its shown name,
    // possibly empty, into shapeName. In the other order the next look-up by file name would not
    // find this preset.
    if (LoadInstalledPreset(trees, fileName)) {
        if (trees)
            TreeLabCopyName(working.shapeName, fileName);
        else
            TreeLabCopyName(working.leafName, fileName);
        MarkChanged(true, false);
        return kNoErr;
    }
    // The list shows what it showed before.
    if (noted == 0 || !list.SetIdentity(int32_t(noted)))
        list.SetText(notedText.c_str());
    list.Invalidate();
    return kNoErr;
}

bool CTreeLab::LoadInstalledPreset(bool trees, const char* fileName)
{
    CFileSp presets;
    std::string folder;
    if (ResolveApplRelative("Presets", presets) == kNoErr && presets.Path())
        folder = presets.Path();
    // Each level is checked before the next is added: for trees "Presets", then
    // "Presets/Treeshapes", then "Presets/Treeshapes/Installed". The empty first level tests the
    // base folder itself, so a failed resolution, which leaves folder empty, is also told as -120.
    for (const char* level : {"", trees ? "Treeshapes" : "Leaves", "Installed"}) {
        if (*level)
            folder = TreeLabJoin(folder, level);
        if (!TreeLabIsFolder(folder)) {
            Tell(kTreeLabPresetMissingFolder);
            return false;
        }
    }
    CFile file(CFileSp(TreeLabJoin(folder, fileName).c_str()));
    if (file.Open(CFile::kPermRead) != kNoErr) {
        Tell(kTreeLabPresetMissingFile);
        return false;
    }
    const bool read = trees ? LoadTreePresetIntoLab(file) : LoadLeafPresetIntoLab(file);
    file.Close();
    return read;
}

namespace {

// The list shows the preset's menu item, or its name as a custom text.
void TreeLabShowName(CUIComboBox& list, int32_t identity, int32_t version, const char* name,
                     const std::string& defaultName)
{
    // The order matters: SetIdentity changes the list, so it is tried only for a positive identity
    // of version 500. When it finds no item, the name is shown as text instead.
    if (identity > 0 && version == kTreeLabPresetVersion && list.SetIdentity(identity))
        return;
    list.SetUnknown();
    // Eight bytes take in the terminator, so "Default" matches but "Defaults" does not.
    const bool isDefault = name && std::memcmp(name, "Default", 8) == 0;
    list.SetText(isDefault ? defaultName.c_str() : name ? name : "");
}

} // namespace

void CTreeLab::ShowShapeName(const C3dTreeParms& p)
{
    TreeLabShowName(treePresets, p.shapeIdentity, p.shapeVersion, p.shapeName, defaultName);
    treePresets.Invalidate();
}

void CTreeLab::ShowLeafName(const C3dTreeParms& p)
{
    // The name comes from the leaf shape itself, not from the record's leafName; a record without
    // a shape shows a blank list.
    if (const CLeafMeshSet* leaf = p.LeafMeshSet()) {
        TreeLabShowName(leafPresets, leaf->presetIdentity, leaf->presetVersion, leaf->name, defaultName);
    } else {
        leafPresets.SetUnknown();
        leafPresets.SetText("");
    }
    leafPresets.Invalidate();
}

void CTreeLab::ApplySplineBlockToLab(CSplineBlock& block)
{
    // The count is tested before anything is popped, so a short block keeps its points as well as
    // leaving the curve alone.
    if (block.PointCount() < 4)
        return;
    C3dVector q[4];
    // Each point is read and then popped to bring the next to the front; a fifth point and later
    // ones stay in the block.
    for (C3dVector& v : q) {
        block.FirstPoint(v.x, v.y, v.z);
        block.PopFirstPoint();
    }
    C3dTreeParms::SetShapeFromPoints(q[0], q[1], q[2], q[3], working);
}

// ==== Preset files into the lab ======================================================================

bool CTreeLab::LoadTreePresetIntoLab(CFile& file)
{
    CBlocksPreset preset;
    // The whole file is read before the first block is applied, so a failed read cannot leave the
    // lab half changed.
    if (!TreeLabReadPreset(file, preset, *this))
        return false;
    ApplyTreePresetBlocks(preset);
    return true;
}

bool CTreeLab::LoadLeafPresetIntoLab(CFile& file)
{
    CBlocksPreset preset;
    if (!TreeLabReadPreset(file, preset, *this))
        return false;
    ApplyLeafPresetBlocks(preset);
    return true;
}

void CTreeLab::ApplyTreePresetBlocks(CBlocksPreset& preset)
{
    // This has to come before the blocks, which overwrite the working parameters that it keeps.
    KeepParms();
    CBlockBase* block = nullptr;
    while (preset.FirstBlock(block)) {
        preset.PopFirst();
        // Once popped, the block belongs to this pass and is deleted at its end, including blocks
        // whose identity is not handled. The identity alone decides the unchecked casts below, so
        // it must match the block's real type.
        const std::unique_ptr<CBlockBase> owned(block);
        if (block->Id() == 2)
            LoadLabTrunkMaterial(this, static_cast<CMatBlock*>(block));
        else if (block->Id() == 3)
            ApplySplineBlockToLab(*static_cast<CSplineBlock*>(block));
    }
    const std::string name = TreeLabPresetShownName(preset);
    if (!name.empty()) {
        treePresets.SetText(name.c_str());
        treePresets.Invalidate();
    }
    MarkChanged(true, false);
    // An empty shown name leaves the list's text alone but still clears shapeName; for an
    // installed preset HandlePresetList then puts the file name there.
    TreeLabCopyName(working.shapeName, name.c_str());
    working.shapeIdentity = treePresets.Identity();
    working.shapeVersion = preset.GetVersion();
}

// The block goes straight into the edited tree's material, not into the working parameters;
// without a lab or a tree it is ignored.
void LoadLabTrunkMaterial(CTreeLab* lab, CMatBlock* block)
{
    if (lab && lab->tree)
        ApplyTrunkMaterialBlock(block, lab->tree);
}

void LoadLabLeafMaterial(CTreeLab* lab, CMatBlock* block)
{
    if (lab && lab->tree)
        ApplyLeafMaterialBlock(block, lab->tree);
}

int32_t CTreeLab::BuildDefaultLeaf(CLeafMeshSet*& out) { return BuildDefaultLeafShape(kTreeLabLeafBuildSite, out); }

void CTreeLab::ApplyLeafPresetBlocks(CBlocksPreset& preset)
{
    KeepParms();
    CLeafMeshSet* copy = nullptr;
    // Without a leaf shape, or when copying fails, the blocks stay unapplied and no regeneration
    // is asked for.
    if (!working.LeafMeshSet() || !CopyLeafShape(working.LeafMeshSet(), copy) || !copy)
        return;
    // The lab's leaf shape is its own from here on: the tree's stays as it was until a
    // regeneration gives it the new one.
    working.SetLeafMeshSet(copy);
    // This drops the reference the copy came with; the working parameters hold the shape from here
    // on, so it is fetched from them again below.
    CLeafMeshSet::Release(copy);
    CLeafMeshSet* shape = working.LeafMeshSet();
    CBlockBase* block = nullptr;
    while (preset.FirstBlock(block)) {
        preset.PopFirst();
        const std::unique_ptr<CBlockBase> owned(block);
        if (block->Id() == 1)
            ApplyMeshBlockToShape(shape, static_cast<CMeshBlock*>(block));
        else if (block->Id() == 2)
            LoadLabLeafMaterial(this, static_cast<CMatBlock*>(block));
        else if (block->Id() == 3)
            ApplySplineBlockToLab(*static_cast<CSplineBlock*>(block));
    }
    const std::string name = TreeLabPresetShownName(preset);
    if (!name.empty()) {
        leafPresets.SetText(name.c_str());
        leafPresets.Invalidate();
    }
    // Growing the tree again is not requested here; HandlePresetList adds that once the load has
    // succeeded.
    MarkChanged(false, true);
    // These header values go into the lab's own copy, so the shape the tree still uses keeps its
    // old name and identity.
    shape->SetName(name.c_str());
    shape->presetFlags = preset.GetFlags();
    shape->presetVersion = preset.GetVersion();
    shape->presetIdentity = leafPresets.Identity();
}

// ==== Material preset files ==========================================================================

namespace {

// The literal's implicit terminator supplies the second closing zero that the filter list needs.
constexpr char kTreeLabMaterialFilter[] = "Material Presets (*.pmat)\0*.pmat\0";

// The file dialog (save or open) while the dialog's host counts one more modal window.
int32_t TreeLabMaterialFile(CUIHostCanvas& dialog, bool save, CFileSp& chosen)
{
    auto* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
    if (!platform)
        return kStatusCancelled;
    // The host is fetched once, so the same object is counted up and down; a dialog without one
    // still gets its file dialog.
    CUICmFunction* host = dialog.UICmF();
    if (host)
        host->IncreaseModality();
    CFileSp folder;
    bool replaces = false;
    const int32_t answer = save ? platform->PutFile(chosen, replaces, folder, kTreeLabMaterialFilter, nullptr, "Material.pmat")
                                : platform->GetFile(chosen, folder, kTreeLabMaterialFilter, nullptr, nullptr, nullptr);
    if (host)
        host->DecreaseModality();
    return answer;
}

} // namespace

int32_t OpenMaterialPreset(CUIHostCanvas& dialog, C3dMaterial& material)
{
    CFileSp chosen;
    // Any answer but 0, cancelling included, is returned before the material is touched.
    if (const int32_t answer = TreeLabMaterialFile(dialog, false, chosen))
        return answer;
    return LoadMaterialPresetFile(chosen, material);
}

int32_t SaveMaterialPreset(CUIHostCanvas& dialog, C3dMaterial& material)
{
    CFileSp chosen;
    if (const int32_t answer = TreeLabMaterialFile(dialog, true, chosen))
        return answer;
    return SaveMaterialPresetFile(chosen, material);
}

int32_t CTreeLab::LoadPartMaterial_(int32_t part, const CFileSp& spec)
{
    C3dMaterial* material = PartMaterial(part);
    // A missing material and an unreadable file both come back as 1, and neither asks for a
    // re-render.
    if (!material || LoadMaterialPresetFile(spec, *material) != kNoErr)
        return 1;
    MarkChanged(false, false);
    return kNoErr;
}
