#pragma once
// The files behind the sky preset library: category files (".vsk", creator "Vld6", type
// "Vbsk"), each a resource composite file in which a preset is the set of resources sharing one
// 32-bit id: the sky ("C3dBaseSky" with the sky's own resources), its sun light
// ("C3dSunLight"), a preview picture ("skyprevcimage") and a description ("CPresetDescr"). The
// entries of the "C3dBaseSky" type table are the category's presets in their order; user word
// 0 of an entry is the window's selection mark.
//
// A category file is outside input: a damaged or short file answers the framework's error code
// when it is opened or read, never more.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/PresetLibrary.h"

class C3dEntityStore;
class C3dSky;
class C3dSunLight;
class CImage;
class CResourceEnv;
class CSpoolSys;

constexpr char kSkyPresetCreator[] = "Vld6";
constexpr char kSkyPresetFileType[] = "Vbsk";
constexpr char kSkyPresetExtension[] = ".vsk";
constexpr char kSkyPresetType[] = "C3dBaseSky";
constexpr char kSkySunPresetType[] = "C3dSunLight";
constexpr char kSkyPreviewType[] = "skyprevcimage";
constexpr char kSkyDescriptionType[] = "CPresetDescr";
// The preset of the default category that new documents and the palette's reset take.
constexpr char kDefaultSkyPresetName[] = "Quarn Default Sky";

// The window's fixed counts: 14 category lines, a grid of 7 by 5 cells.
constexpr int32_t kSkyCategoryLines = 14;
constexpr int32_t kSkyGridColumns = 7;
constexpr int32_t kSkyGridRows = 5;
constexpr int32_t kSkyGridCells = kSkyGridColumns * kSkyGridRows;
constexpr uint32_t kSkyCategoryNameChars = 127;

// ---- Scroller numbers ------------------------------------------------------------------------

// The category scroller's thumb with n categories (n > 14): 220 - 4 (n - 14), at least 16.
int32_t SkyCategoryThumbHeight(int32_t categories);
// Its top for the first shown category: 10 + (214 - h) x first / (n - 14), truncated.
int32_t SkyCategoryThumbTop(int32_t categories, int32_t first);
// The largest first shown category: max(1, n - 14).
int32_t SkyCategoryLastFirst(int32_t categories);
// The grid's extra rows with n presets: ceil(n / 7) - 5, and 1 below 36 presets. It is also the
// largest first row the grid may show.
int32_t SkyGridExtraRows(int32_t presets);
// The grid thumb: 214 - 10 r, at least 40; its top 10 + (214 - h) x (scroll / 7) / r.
int32_t SkyGridThumbHeight(int32_t presets);
int32_t SkyGridThumbTop(int32_t presets, int32_t scroll);
// The scroll offset that shows the last row after a preset was added: 7 (ceil(n / 7) - 5), 0
// for 35 presets or fewer.
int32_t SkyGridScrollToLast(int32_t presets);

// ---- Categories ------------------------------------------------------------------------------

// A category's name: the file name without its folder and extension, cut to 127 characters.
std::string SkyCategoryName(const std::string& path);
// Whether a typed name may become a category file in the current folder: not empty, not "."
// or "..", no path separator and no control character, at most 127 characters.
bool IsAcceptableCategoryName(const std::string& name);
// The regular files of folder whose extension is ".vsk" (in any case), sorted by name; a
// folder that cannot be read gives none.
std::vector<std::string> ListSkyCategoryFiles(const std::string& folder);
// The index of the category whose name equals name without regard to case; -1 for none.
int32_t FindSkyCategory(const std::vector<std::string>& files, const std::string& name);
// Two paths compared without regard to case.
bool SameSkyPresetPath(const std::string& a, const std::string& b);
// The preset folders: the "Quarn" folders of the user's and the common documents folders, then
// the given ones, without repeats.
std::vector<std::string> SkyPresetFolders(const std::vector<std::string>& fromResources);

// ---- A category file ---------------------------------------------------------------------------

class CSkyPresetFile {
public:
    // scratch: where blocks are made before they move into the file (not owned).
    explicit CSkyPresetFile(CSpoolSys* scratch);
    virtual ~CSkyPresetFile();
    CSkyPresetFile(const CSkyPresetFile&) = delete;
    CSkyPresetFile& operator=(const CSkyPresetFile&) = delete;

    // Opens (creating when missing) the category file for reading and writing. With
    // readOnlyRetry a file that may not be written (-54) is opened for reading only. Any other
    // failure leaves the file closed and answers its code; 9 when memory runs out.
    int32_t Open(const std::string& path, bool readOnlyRetry);
    // Opens an existing file for reading only (a file to import from): its code when it cannot.
    int32_t OpenForReading(const std::string& path);
    void Close();
    bool IsOpen() const { return env_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }
    const std::string& Path() const { return path_; }
    CResourceEnv* Env() const { return env_.get(); }
    C3dEntityStore& Store() const { return *store_; }
    CSpoolSys* Scratch() const { return scratch_; }

    // The presets, in the order of the "C3dBaseSky" table: their ids, and each one's mark. A
    // file without the table holds none.
    int32_t Ids(std::vector<int32_t>& ids) const;
    int32_t Count() const;
    int32_t MarkAt(int32_t index, bool& marked) const;
    int32_t SetMarkAt(int32_t index, bool marked);
    int32_t ClearMarks();
    // The entry at from moves to to, the others keeping their order.
    int32_t MoveEntry(int32_t from, int32_t to);

    // A preset's description: 6 when it has none, 8 when its record is not 521 bytes.
    int32_t ReadDescription(int32_t id, CPresetDescription& description) const;
    int32_t WriteDescription(int32_t id, const CPresetDescription& description);
    // The index of the first preset whose description is named name; -1 when none is.
    int32_t FindPresetByName(const char* name, int32_t& index) const;

    // Writes the sky (under an id of its own, renewed when the file holds it already) and the
    // sun light under the sky's final id; a sun light of that id already in the file is kept
    // and nothing is written for the light. id: the preset's id.
    int32_t WritePreset(C3dSky& sky, C3dSunLight& sun, int32_t& id);
    // Reads preset id's sky and sun light (named "sunlight"); the first error. A missing sun
    // light leaves the given one as it is and answers 6 through sunMissing only.
    int32_t LoadPreset(int32_t id, C3dSky& sky, C3dSunLight& sun, bool* sunMissing = nullptr);
    // Removes the sky with its resources, the sun light with its resources, the preview and
    // the description of id.
    int32_t DeletePresetResources(int32_t id);

    // The preview picture of id, read into a new image of the scratch environment (the
    // caller deletes it): 6 when it has none.
    int32_t ReadPreview(int32_t id, std::unique_ptr<CImage>& picture) const;
    // Stores a copy of picture as id's preview, replacing one it has.
    int32_t WritePreview(int32_t id, CImage& picture);

protected:
    // The environment of the file opened with the permission (null when memory runs out);
    // openOnly creates nothing.
    virtual std::unique_ptr<CResourceEnv> OpenEnvironment(const std::string& path, int32_t permission, bool openOnly);

private:
    // Keeps a valid environment with its store: the open's answer.
    int32_t Adopt_(std::unique_ptr<CResourceEnv> env, const std::string& path, bool readOnly);

    CSpoolSys* scratch_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<C3dEntityStore> store_;
    std::string path_;
    bool readOnly_ = false;
};

// A description as the library stores it: the name cut to nameChars (62 from the add dialog,
// 63 otherwise) and the text to 456; reserved (or null) gets " 01" appended when the name
// equals it.
CPresetDescription MakeSkyPresetDescription(const char* name, const char* text, uint32_t nameChars,
                                            const char* reserved);

// Copies preset sourceId's preview and description from source into destination under
// destinationId, the description's name through the reserved-name rule. A part the source lacks
// is left out; the first error of writing is answered.
int32_t CopyPreviewAndDescription(const CSkyPresetFile& source, CSkyPresetFile& destination, int32_t sourceId,
                                  int32_t destinationId, const char* reserved);

// The preview of a new preset: a copy of the window's preview picture of the cell's size, with
// the HDRI mark's colour channels in its bottom-right corner when mark is given. Null when the
// picture cannot be made.
std::unique_ptr<CImage> MakeSkyPresetPreview(CSpoolSys* scratch, CImage& preview, CImage* mark);

// Copies every preset of source into destination: from the last to the first when none of
// destination's presets is marked, else from the first to the last, each moved to the index of
// the last marked one; either way the copied presets form one block in the reverse of their
// source order. Marks are cleared first. The first error ends the copy, keeping what was
// copied. sun: the light that carries each preset's sun light (left with the last one's).
int32_t ImportSkyPresets(CSkyPresetFile& destination, CSkyPresetFile& source, C3dSunLight& sun,
                         const char* reserved);

// Writes destination's copy of every marked preset of source, from the last to the first;
// a preset that cannot be read or written is left out. sun is the light that carries each
// preset's sun light and ends as it began. 6 without a marked preset.
int32_t ExportSkyPresets(CSkyPresetFile& source, CSkyPresetFile& destination, C3dSunLight& sun);

// Copies every sky of an older resource-format sky file, with its sun light and preview, into a
// category file: 0 with nothing copied when the source lacks "C3dBaseSky" or "C3dSunLight"; a
// sky that cannot be read is skipped; a sun light that cannot be read leaves its sky without sun
// light and picture; a sky without a sun light entry is written with a default sun light. The
// first error of writing is answered, keeping what was copied. 9 when memory runs out.
int32_t ImportSkyFilePresets(CSkyPresetFile& source, CSkyPresetFile& destination);
// The sky and its sun light as a new preset of library, with the preview picture (none: no
// picture) under the preset's id. The write's answer.
int32_t AddSkyPreset(C3dSky& sky, C3dSunLight& sun, CSkyPresetFile& library, CImage* preview, int32_t& id);

// The extension of a chosen export name becomes ".vsk" (appended when it has none).
std::string SkyExportFileName(const std::string& chosen);
