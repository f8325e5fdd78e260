#pragma once
// One save request of the library, and its defaults.

#include <cstdint>

class CFileSp;
class CImLink;
class CImageQ;
enum eImageIs_What : int32_t;

using SaveImageCallback = int32_t (*)(void* data);

struct sSaveImageParams {
    CImageQ* target = nullptr;     // the image to write
    int32_t bitDepth = 0;          // 24 or 32
    float horizontalRes = 0.0f;    // dots per inch; 0 means 72
    float verticalRes = 0.0f;
    CFileSp* destination = nullptr;
    SaveImageCallback beforeSave = nullptr;
    SaveImageCallback afterSave = nullptr;
    uint8_t showDialog = 1;
    uint32_t fileType = 0;         // four-character code; 0: the extension decides
    int32_t compression = 0;
    char extension[6] = {};
    uint8_t deleteFirst = 0;
};

class CImageGate_SaveImage {
public:
    // No target or destination, depth 0, resolutions 0, no callbacks, the dialog shown; with
    // jpegDefaults the type 'JPEG', compression 3 and ".jpg", else none of them. 0.
    static int32_t Construct_SaveImageParams(sSaveImageParams& params, uint8_t jpegDefaults);
    // Writes the request: the before-save callback (its error ends the save), the built-in
    // writer of the request's type or extension (2 when there is none), the after-save
    // callback. A failed write deletes the partial file.
    static int32_t SaveImageNoDialog(sSaveImageParams& params, CFileSp* defaultPlace);
    // Asks where to save (with the writer list) when the request shows the dialog, then writes.
    static int32_t SaveImageViaDialogNoPopup(sSaveImageParams& params, CFileSp* defaultPlace);
    // The save dialog for a request: 0 with the request's destination, extension and
    // compression set (type 0); 24 (cancelled) or the dialog's error, the request unchanged.
    static int32_t SaveImageDialog(sSaveImageParams* params, CFileSp* folder);
    static int32_t SaveImageViaDialog(uint8_t& usePlugInPopup, sSaveImageParams& params, CFileSp* defaultPlace);
};
// The library's own save request, shared by every save and kept with the path preferences.
sSaveImageParams& LibrarySaveRequest();
// The link's resolutions (0 as 72) and depth (32, else 24) into the request, whose target
// queue takes the image: 0; 1 without a link.
int32_t FillSaveRequestFromLink(sSaveImageParams& request, CImLink* link, void* image, eImageIs_What kind);
// A plug-in's save of the queue: into a temporary file (its path into the buffer), else the
// path in the buffer (base-relative or full), else where the save dialog says; the type that
// the extension names, a 24-bit request. 0 or the save's error.
int32_t SaveImageForPlugInRequest(CImageQ* queue, const char* extension, int32_t compression,
                                  uint8_t useTemporaryFile, char* pathBuffer, int32_t pathSize);
