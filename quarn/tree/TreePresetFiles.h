#pragma once
// Tree object files (".vto") and the blocks between block preset files and trees: the tree
// settings and their size, the crown curve, the leaf mesh, and the trunk and leaf materials,
// which travel as the bytes of a resource file written to and read from a temporary file.
//
// The temporary file is "Preset.pmat" in a folder of this process's own (made on first use
// under the system's temporary folder), so two running programs never share it. It is deleted
// after every material operation.

#include <cstdint>
#include <string>

class CBlocksPreset;
class CFile;
class CFileSp;
class CMatBlock;
class CMeshBlock;
class CSplineBlock;
class CTreeSettingsBlock;
class CTreeSettingsBlock_v2;
class C3dTree;
class CLeafMeshSet;
class C3dMaterial;

// The header name, version and flags of the tree object files.
extern const char* const kTreePresetName;
constexpr int32_t kTreePresetVersion = 500;

// The path of the temporary material file; false when its folder cannot be made.
bool TempPresetMaterialFile(std::string& path);

// Writes the tree as a tree object file: trunk material (when there is one), settings (with the
// tree's size), crown curve, leaf mesh and leaf material. 0; 1 on failure (an old file of the
// name then stays as it was).
int32_t WriteTreeObjectFile(const CFileSp& spec, C3dTree* tree);
// Reads a tree object file and applies its blocks to the tree (settings, curve, leaf mesh and
// both materials); settingsVersion becomes 0 after first-version settings, 1 after the second.
// 0; 1 for a missing tree or a file that cannot be opened; -36 for a damaged file (nothing is
// applied then).
int32_t ReadTreeObjectFile(char* settingsVersion, const CFileSp& spec, C3dTree* tree);
// Reads the open file into the preset through a stream of its own: 0; 1 when the stream cannot
// be made; -36 for a damaged file (the blocks read before the damage stay in the list).
int32_t ReadPresetFile(CFile& file, CBlocksPreset& preset);

// Blocks from a tree, appended to the preset; 0, or 1 (nothing added).
int32_t MakeTreeSettingsBlock(CBlocksPreset* preset, C3dTree* tree);
int32_t StoreShapeCurveBlock(C3dTree* tree, CBlocksPreset* preset);
int32_t MakeLeafMeshBlock(C3dTree* tree, CBlocksPreset* preset);
int32_t MakeLeafMaterialBlock(C3dTree* tree, CBlocksPreset* preset);
// The material written as a resource file to the temporary "Preset.pmat", the file's bytes the
// block's data (the file deleted); false when either step fails.
bool MakeMaterialBlock(C3dMaterial& material, CMatBlock& block);
int32_t MakeTrunkMaterialBlock(CBlocksPreset* preset, C3dMaterial* material);

// Blocks applied to a tree; 0, or 1 (the tree unchanged).
// The second version sets the tree's size, then every parameter but the rotation.
int32_t ApplyTreeSettingsBlock(C3dTree* tree, CTreeSettingsBlock_v2* block);
// The first version: the parameters but the rotation, the size left alone.
int32_t ApplyTreeSettingsBlockV1(C3dTree* tree, CTreeSettingsBlock* block);
// The first four points become the crown curve when they keep it in the unit square.
int32_t ApplySplineBlock(C3dTree* tree, CSplineBlock* block);
// The leaf shape of the tree's parameters gets one mesh built from the block (the old meshes
// go only once the new one stands); its material stays.
int32_t ApplyMeshBlockToTree(C3dTree* tree, CMeshBlock* block);
// The same for a leaf shape of its own (the tree lab's working one).
int32_t ApplyMeshBlockToShape(CLeafMeshSet* shape, CMeshBlock* block);
int32_t ApplyLeafMaterialBlock(CMatBlock* block, C3dTree* tree);
int32_t ApplyTrunkMaterialBlock(CMatBlock* block, C3dTree* tree);

// A material preset file (".pmat": a resource file holding the material as resource 1). Loading
// reads it into the material (a damaged file leaves the material as it was); saving writes it
// beside the target and then puts it in its place. 0; 1 on failure.
int32_t LoadMaterialPresetFile(const CFileSp& spec, C3dMaterial& material);
int32_t SaveMaterialPresetFile(const CFileSp& spec, C3dMaterial& material);

// A new leaf shape (one reference, for the caller) with the source's name, words and copies of
// its meshes; false when either is missing or memory is short.
bool CopyLeafShape(const CLeafMeshSet* source, CLeafMeshSet*& copy);
