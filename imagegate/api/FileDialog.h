#pragma once
// The library's open and save dialogs for images. The open dialog offers every readable format
// (headed by an all-types filter); the save dialog offers every writable format with a
// compression list of the chosen writer's options, and keeps the typed name's extension in
// step with the chosen format. Both start in a remembered folder.
//
// The window itself is an ImageDialogProvider: the default one runs the platform's file
// dialog (which has no compression list, so the option stays as it was); tests install a
// scripted one.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FileSp.h"
#include "platform/FileDialogs.h"

struct sSaveImageParams;

constexpr int32_t kMaxCompressionOptions = 254;

// One showing of the dialog, as its window sees it.
struct SImageDialogPage {
    bool save = false;
    const char* filter = nullptr;    // a file-type list
    const char* initialFolder = "";  // never null
    char* path = nullptr;            // in: the initial name; out: the chosen full path
    uint32_t pathSize = 0;
    int32_t filterIndex = 1;         // in and out, from 1
    const char* defaultExtension = ""; // ".jpg": the chosen filter's extension
    // The compression list of the filter shown first (save only): names, their count, and the
    // selection from 1 (0 with the list disabled). The window reports the selection back.
    const char* const* options = nullptr;
    int32_t optionCount = 0;
    int32_t option = 0;
};
using ImageDialogProvider = platform::FileDialogAnswer (*)(SImageDialogPage& page);
// Null restores the platform's dialog.
void SetImageDialogProvider(ImageDialogProvider provider);

// The framework has a class of this name too (the dialog window it draws): the library's lives
// in a namespace of its own, so that neither library's members stand in for the other's.
namespace imagegate {

class CFileDialog : public CBaseObject {
public:
    explicit CFileDialog(void* owner = nullptr);
    bool IsValid() const { return valid_ != 0; }
    CFileSp& FileSpec() { return spec_; }
    uint32_t Target_FileType() const { return type_; }
    void Set_Target_FileType(uint32_t type) { type_ = type; }
    uint32_t Target_SubTypeB1() const { return subtype_; }
    void Set_Target_SubTypeB1(uint32_t subtype) { subtype_ = subtype; }
    char* Target_Extension() { return extension_; }
    static int32_t sizeof_Target_Extension() { return 6; }

    // The open dialog on spec: 0 (cancelled tells a cancel apart) with type the reader type of
    // the chosen file's extension; the dialog's error otherwise.
    int32_t GetFile(CFileSp& spec, uint32_t& type, uint8_t& cancelled, CFileSp* folder, uint8_t withVideo);
    // The save dialog on the dialog's file spec and target extension: 0 (with cancelled, and
    // replaced when the chosen file existed); 24 with cancelled for an empty writer list.
    int32_t PutFile(uint8_t& cancelled, uint8_t& replaced, CFileSp* folder);

protected:
    // The platform dialog's steps of GetFile and PutFile, on the dialog's file spec: 0 with the
    // spec set to the chosen file; 24 when cancelled; the dialog's error. The first argument of
    // WinGetFile is not used.
    int32_t WinGetFile(char* unused, CFileSp* folder);
    int32_t WinPutFile(uint8_t& replaced, CFileSp* folder);

private:
    CFileSp spec_;
    uint32_t type_ = 0;
    uint32_t subtype_ = 1;
    void* owner_ = nullptr;
    char extension_[6] = {};
    uint8_t valid_ = 1;
};

} // namespace imagegate

// The open dialog on the remembered file: 0 with target set (and remembered), 24, or the
// dialog's error.
int32_t OpenImageFileDialog(void* owner, CFileSp* target, CFileSp* folder, uint8_t withVideo);
// The compression names of the writer-list pair's writer: their count (0 without options), and
// subtype brought into 1..count (1 when outside).
int32_t FillCompressionCombo(const char* list, int32_t size, int32_t filterIndex, char (*names)[256],
                             int32_t capacity, uint32_t& subtype);
// Resets the folders, filter index and subtype the dialogs remember.
void ResetFileDialogMemory_();
