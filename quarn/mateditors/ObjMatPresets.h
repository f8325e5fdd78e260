#pragma once
// CObjMatPresets: the preset library window of materials, objects and textures. Here: what a
// new preset needs of it, the picture of its preview area, the texts of its add-preset dialog,
// its name and description texts, and the storing of a new preset's preview and description.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/QuarnDataFile5.h"

class C3dBaseSys;
class C3dDocument;
class C3dObject;
class CFileSp;
class CElement;
class CImage;
class CPresetImportReaders;
class CResourceEnv;
class CSpoolSys;
struct SOlderGroupRecord;

class CObjMatPresets {
public:
    // kind: 0 materials, 1 objects, 2 textures. scratch: where pictures and descriptions are
    // made before they move into a library (not owned).
    CObjMatPresets(int32_t kind, CSpoolSys* scratch) : kind_(kind), scratch_(scratch) {}
    virtual ~CObjMatPresets() = default;
    CObjMatPresets(const CObjMatPresets&) = delete;
    CObjMatPresets& operator=(const CObjMatPresets&) = delete;

    int32_t Kind() const { return kind_; }
    // The picture the preview area shows (not owned; null when there is none).
    void SetPreviewImage(CImage* image) { preview_ = image; }
    CImage* PreviewImage() const { return preview_; }
    // The name and text the user typed into the add-preset dialog.
    void SetAddPresetTexts(const char* name, const char* text);
    // The name and description texts the window shows.
    const std::string& NameText() const { return nameText_; }
    const std::string& DescriptionText() const { return descriptionText_; }
    // The name no preset of the open library may take; none for objects and textures.
    const char* ReservedPresetName() const { return nullptr; }

    // Stores a copy of the preview picture and a description made from the add-preset
    // dialog's texts into env under id, with the kind's types, and shows the texts. A step
    // that fails leaves its resource out of the library; the answer is 0 in every case.
    int32_t StorePreviewAndDescription(int32_t id, CResourceEnv* env);

    // The open library's composite file (owned), or null.
    void SetLibraryFile(std::unique_ptr<CQuarnDataFile5> library);
    CQuarnDataFile5* LibraryFile() const { return libraryFile_.get(); }
    // Lets the library go; with Control and Alt held and a writable file, its file is rebuilt
    // first (through a temporary file, under the busy pointer). 0 or the rebuild's error.
    int32_t CompactLibrary(bool controlAndAltHeld);
    // ---- The open library ------------------------------------------------------------------
    // One entry per preset in list order; a flagged entry marks where imported presets go.
    struct SLibraryEntry {
        int32_t id = 0;
        uint32_t flags = 0;
    };
    // The open library (not owned) and its entries.
    void SetLibrary(CResourceEnv* library) { library_ = library; }
    CResourceEnv* Library() const { return library_; }
    std::vector<SLibraryEntry>& LibraryEntries() { return entries_; }
    bool LibraryModified() const { return libraryModified_; }
    void MarkLibraryModified() { libraryModified_ = true; }
    // The grid's scroller and its thumb (not owned), and the scroll position (0 .. 10 x (rows - 5)).
    void SetScroller(CElement* scroller, CElement* thumb) { scroller_ = scroller, thumb_ = thumb; }
    void SetScrollPosition(int32_t position) { scrollPosition_ = position; }
    int32_t ScrollPosition() const { return scrollPosition_; }
    static constexpr int32_t kGridPresets = 50;
    // Set while a preset is written.
    static bool sSavingPreset;

    // Saves the object and its descendants as a new preset of the library under the library's
    // next preset id; its entry is added last. 16 without a library or object.
    int32_t SaveObjectAsPreset(C3dObject* object, C3dDocument* document);
    // Copies the preview picture and the description stored under fromId in from to the
    // library's preset id; a part that is missing is left out. 0, or 16 without the two
    // environments.
    int32_t CopyPreviewAndDescription(CResourceEnv* from, int32_t fromId, int32_t id);

    // Imports the objects of a file into the library: each root object list of an object preset
    // file becomes one preset, a Windows 2.x object file (".obj") and an older whole-file object
    // document go through the readers. 0 or the first error; presets saved before it stay.
    int32_t ImportObjects(const CFileSp& file, CPresetImportReaders* readers);

    // What the window shows, brought up to date (the window's own drawing does the work).
    virtual void RestartPreview() {}
    virtual void StartNameEditing(const char* name) { nameText_ = name ? name : ""; }
    virtual void RefreshList() {}
    // With more presets in the open library than the grid's fifty, the scroller is shown and its
    // thumb laid out for the scroll position (LayoutPresetScroller: top and height inside the
    // scroller); otherwise it is hidden. Nothing without a scroller.
    virtual void UpdateScroller();
    virtual void BuildThumbnails() {}

private:
    int32_t kind_;
    CSpoolSys* scratch_;
    CImage* preview_ = nullptr;
    std::string addName_;
    std::string addText_;
    std::string nameText_;
    std::string descriptionText_;
    std::unique_ptr<CQuarnDataFile5> libraryFile_;
    CResourceEnv* library_ = nullptr;
    std::vector<SLibraryEntry> entries_;
    bool libraryModified_ = false;
    CElement* scroller_ = nullptr;
    CElement* thumb_ = nullptr;
    int32_t scrollPosition_ = 0;
};

// The readers of the object files that are not preset files.
class CPresetImportReaders {
public:
    virtual ~CPresetImportReaders() = default;
    // Reads a Windows 2.x object file into the database and adds its objects to the window's
    // library; 0 or the reader's error.
    virtual int32_t ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window) = 0;
    // Reads an older whole-file object document into the database with its group records; its
    // own error when the file is not one.
    virtual int32_t ReadOlderObjects(const CFileSp& file, C3dBaseSys* database,
                                     std::vector<SOlderGroupRecord>& groups) = 0;
};
