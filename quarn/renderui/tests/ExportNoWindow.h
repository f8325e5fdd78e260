/*
 * Gives the export dialog a window to load from that has no raytrace parameters, reports a 0 by 0
 * image and the document name x, and answers the remaining calls with zero, false or nothing.
 */
#pragma once
// The render to disk's window for the export dialog's tests: it never renders.

#include <cstdio>

#include "quarn/render/DiskRenderCommand.h"

class CExportNoWindow : public CDiskRenderWindow {
public:
    C3dRaytraceParm* RaytraceParm() override { return nullptr; }
    int32_t PrepareRender() override { return 0; }
    void FinishRender() override {}
    void SyncViewToCamera() override {}
    void ImageSize(int32_t& w, int32_t& h) override { w = h = 0; }
    void SetImageSize(int32_t, int32_t) override {}
    void DocumentName(char* out, uint32_t size) override { std::snprintf(out, size, "x"); }
    bool ShowProgress(const char*, double, double) override { return false; }
    int32_t ConfirmCancelRender(int32_t) override { return 0; }
};
