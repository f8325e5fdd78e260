/*
 * Keeps the page as an RGB buffer in memory. RunPrintDialog obtains the output path, StartPage
 * fills the buffer with white, StretchBand scales bands into it and EndDocument writes it out.
 * Until StartPage succeeds the buffer is empty: bands are ignored, writing fails and pixels read
 * as 0.
 */
#include "platform/Printing.h"

#include <cstdio>
#include <new>

#include "platform/FileDialogs.h"

namespace platform {

PrintDialogAnswer RunPrintDialog(PrintDialogRequest& request)
{
    char path[4096] = "print.ppm";
    FileDialogRequest dialog{};
    dialog.kind = FileDialogKind::Save;
    dialog.filter = "Portable pixmap (*.ppm)\0*.ppm\0\0";
    dialog.title = "Print to File";
    dialog.initialFolder = "";
    dialog.path = path;
    dialog.pathSize = sizeof path;
    dialog.filterIndex = 1;
    if (RunFileDialog(dialog) != FileDialogAnswer::Chosen || !path[0])
        return PrintDialogAnswer::Cancelled;
    request.output = path;
    if (request.copies < 1)
        request.copies = 1;
    return PrintDialogAnswer::Printed;
}

bool PrintPage::StartPage()
{
    try {
        rgb_.assign(size_t(kPrintableWidth) * kPrintableHeight * 3, 0xFF);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void PrintPage::StretchBand(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits, int32_t width,
                            int32_t rows)
{
    if (rgb_.empty() || !bits || w <= 0 || h <= 0 || width <= 0 || rows <= 0)
        return;
    // Rows are rounded up to whole 32-bit units: a width of 5 has 120 bits, so the stride is 16
    // bytes for 15 bytes of pixels.
    const size_t stride = size_t((width * 24 + 31) / 32) * 4;
    const int32_t top = y < 0 ? 0 : y, bottom = y + h > kPrintableHeight ? kPrintableHeight : y + h;
    const int32_t left = x < 0 ? 0 : x, right = x + w > kPrintableWidth ? kPrintableWidth : x + w;
    // Takes the nearest source pixel, counting from the unclipped y and x so that clipping does
    // not shift the picture. With rows 2 and h 4, page rows 0 and 1 of the band read source row 1,
    // and rows 2 and 3 read row 0.
    for (int32_t py = top; py < bottom; ++py) {
        // Bottom-up: the band's first row in memory is its lowest.
        const int32_t sourceRow = rows - 1 - int32_t(int64_t(py - y) * rows / h);
        const uint8_t* line = bits + size_t(sourceRow) * stride;
        uint8_t* out = rgb_.data() + (size_t(py) * kPrintableWidth + size_t(left)) * 3;
        for (int32_t px = left; px < right; ++px, out += 3) {
            const uint8_t* p = line + size_t(int64_t(px - x) * width / w) * 3;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
}

bool PrintPage::EndDocument()
{
    if (rgb_.empty())
        return false;
    std::FILE* file = std::fopen(output_.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fprintf(file, "P6\n%d %d\n255\n", kPrintableWidth, kPrintableHeight) > 0 &&
              std::fwrite(rgb_.data(), 1, rgb_.size(), file) == rgb_.size();
    // fclose comes first in the condition so that the file is closed even after a failed write;
    // its own result counts because buffered bytes may only be written then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

uint32_t PrintPage::Pixel(int32_t x, int32_t y) const
{
    if (rgb_.empty() || x < 0 || y < 0 || x >= kPrintableWidth || y >= kPrintableHeight)
        return 0;
    const uint8_t* p = rgb_.data() + (size_t(y) * kPrintableWidth + size_t(x)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

} // namespace platform
