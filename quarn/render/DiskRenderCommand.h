#pragma once
// The render-to-disk command: renders the current document at an output size of the user's
// choice, independent of the window's render image, and writes it row by row through the image
// export plug-ins. With one processor a strip of two rows is rendered, antialiased and handed
// over row by row; with more, the render threads render the whole work image first.
//
// The command reaches the document window and the plug-ins through two small interfaces, which
// the window and the plug-in host implement (the tests use their own). The picture goes to a
// temporary file beside the chosen one that only a completed render moves over it, so a cancel
// or an error leaves a file the user chose to overwrite as it was.

#include <cstdint>

#include "quarn/render/DiskRender.h"

class C3dRaytraceParm;
class CFileSp;
class CImage;

// What the command needs of the document window.
class CDiskRenderWindow {
public:
    virtual ~CDiskRenderWindow() = default;
    virtual C3dRaytraceParm* RaytraceParm() = 0;
    // The document's preparation of a render (0 or its error) and its end, after which the
    // window shows the image information again.
    virtual int32_t PrepareRender() = 0;
    virtual void FinishRender() = 0;
    virtual void SyncViewToCamera() = 0;
    // The image size of the document settings.
    virtual void ImageSize(int32_t& width, int32_t& height) = 0;
    virtual void SetImageSize(int32_t width, int32_t height) = 0;
    virtual void DocumentName(char* out, uint32_t size) = 0;
    // The progress window: shows the text and values; true when the user pressed Escape or
    // closed it since the last call.
    virtual bool ShowProgress(const char* text, double done, double total) = 0;
    virtual void HideProgress() {}
    // The modal cancel-render dialog: 26 when the user confirms the cancel (or the dialog cannot
    // be made), 0 to go on.
    virtual int32_t ConfirmCancelRender(int32_t kind) = 0;
    virtual void DispatchPaintMessages() {}

    // 1: report a finished render.
    uint8_t reportOption = 0;
    // The last render, for the render report: set to 1 with the output file's name.
    uint8_t lastRenderFlag = 0;
    char lastRenderName[256] = {};
};

// What the command needs of the image export plug-ins.
class CImageExportPlugins {
public:
    virtual ~CImageExportPlugins() = default;
    // Loads every plug-in of the plug-in folder: 0, or the loader's error when none loads.
    virtual int32_t Load() = 0;
    virtual void UnloadAll() = 0;
    // Text n of the plug-ins, or null.
    virtual const char* Text(int32_t n) = 0;
    // The save dialog, titled, proposing the name: 0 with the chosen file; 24 or 27 cancelled
    // (in the dialog or by the plug-in); other codes are errors.
    virtual int32_t ChooseFile(const char* title, const char* proposedName, SImageExportRecord& record,
                               CFileSp& chosen) = 0;
    // Opens the export into the file; 0 or the plug-in's error.
    virtual int32_t BeginExport(SImageExportRecord& record, const CFileSp& file) = 0;
    virtual int32_t ExportRow(SImageExportRecord& record) = 0;
    // Ends the export (the file is complete or abandoned); its result is not used.
    virtual int32_t EndExport(SImageExportRecord& record) = 0;
};

// Set exactly while a render-to-disk pass runs; minimising the main window meanwhile drops the
// process to the idle priority.
extern bool gRenderingToDisk;

// The command. work is the caller's work image: a strip of 2 rows of the output row length with
// one processor, the full output size with more. 0 written, or the save dialog cancelled; 9 when
// the work image cannot be walked, the colour grid cannot be held or the shadow cache cannot
// be reset; 26 cancelled by the user; else the error of the plug-ins or of the render.
int32_t RenderToDisk(CDiskRenderWindow& window, CImageExportPlugins& plugins, int32_t width, int32_t height,
                     bool rotated, float resolution, CImage& work);
