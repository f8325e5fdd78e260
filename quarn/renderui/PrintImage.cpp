/*
 * Sends a picture to the printer in horizontal strips, turning 32-bit pixels into padded 24-bit
 * rows on the way. CPrintImage::Print drives a job in a fixed order: the print dialog,
 * StartDocument for the size, StartPage for the fit, PrintBand for each strip, then EndPage and
 * EndDocument. The scale worked out by SetupDialog is shrunk by StartPage and used again by
 * PrintBand, so these calls build on each other's results. The options dialog and the print job
 * meet in one shared settings object, part of which is reset when a CPrinter is made.
 */
#include "quarn/renderui/PrintImage.h"

#include "quarn/edit/DocWindowLink.h"
#include "quarn/renderui/PrintOptionsDialog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

// Callers get a reference to the one object, so what one of them writes the others read at once.
SPrintSettings& PrintSettings()
{
    static SPrintSettings settings;
    return settings;
}

// Making a printer discards the copies and resolution chosen earlier; the centre choice survives.
CPrinter::CPrinter(const char* documentName)
{
    if (documentName)
        std::snprintf(documentName_, sizeof documentName_, "%s", documentName);
    PrintSettings().resolution = 72;
    PrintSettings().copies = 1;
}

int32_t CPrinter::SetupDialog()
{
    SPrintSettings& settings = PrintSettings();
    if (settings.centre)
        settings.placement = 0;
    platform::PrintDialogRequest request;
    request.copies = settings.copies;
    if (platform::RunPrintDialog(request) != platform::PrintDialogAnswer::Printed)
        return kStatusCancelled;
    // The number of copies from the dialog is kept for the next job; zero or less counts as one.
    settings.copies = request.copies > 0 ? request.copies : 1;
    page_ = std::unique_ptr<platform::PrintPage>(new (std::nothrow) platform::PrintPage(request.output));
    if (!page_)
        return kErrOutOfMemory;
    dpiX_ = dpiY_ = platform::PrintPage::kDotsPerInch;
    printableWidth_ = page_->Width();
    printableHeight_ = page_->Height();
    // The scale is printer pixels per picture pixel: at 300 printer dots an inch, a picture at 72
    // would get about 4.17 and one at 150 would get 2. A resolution of zero or less falls back to
    // 72, which keeps the division defined.
    const float resolution = float(settings.resolution > 0 ? settings.resolution : 72);
    scaleX_ = dpiX_ / resolution;
    scaleY_ = dpiY_ / resolution;
    return kNoErr;
}

int32_t CPrinter::StartDocument(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
    if (!page_ || width <= 0 || height <= 0)
        return kErrOutOfMemory;
    pageStarted_ = 1;
    return kNoErr;
}

// A picture that comes to 1000 by 3000 printer pixels on a printable area of 500 by 1000 is first
// halved to 500 by 1500, then reduced by two thirds to 333 by 1000, and is placed at x 83, y 0.
int32_t CPrinter::StartPage()
{
    rowsPrinted_ = 0;
    outputWidth_ = int32_t(float(width_) * scaleX_);
    outputHeight_ = int32_t(float(height_) * scaleY_);
    if (outputWidth_ > printableWidth_ && outputWidth_ > 0) {
        const float ratio = float(printableWidth_) / float(outputWidth_);
        outputWidth_ = printableWidth_;
        outputHeight_ = int32_t(float(outputHeight_) * ratio);
        // The scales shrink along with the size because PrintBand takes the height of its strips
        // from scaleY_, not from outputHeight_.
        scaleX_ *= ratio;
        scaleY_ *= ratio;
    }
    // This tests the height left by the width step. It can only narrow the picture further, so the
    // width still fits afterwards.
    if (outputHeight_ > printableHeight_ && outputHeight_ > 0) {
        const float ratio = float(printableHeight_) / float(outputHeight_);
        outputHeight_ = printableHeight_;
        outputWidth_ = int32_t(float(outputWidth_) * ratio);
        scaleX_ *= ratio;
        scaleY_ *= ratio;
    }
    x_ = (printableWidth_ - outputWidth_) / 2;
    y_ = (printableHeight_ - outputHeight_) / 2;
    if (!page_ || !page_->StartPage())
        return kErrOutOfMemory;
    pageStarted_ = 1;
    return kNoErr;
}

int32_t CPrinter::PrintBand(const uint8_t* rows, int32_t rowBytes, int32_t count)
{
    if (!pageStarted_ || !page_)
        return kErrUnexpectedStatus;
    // Every row of the picture is sent, the last one included.
    count = std::min(count, height_ - rowsPrinted_);
    if (count <= 0 || !rows)
        return kNoErr;
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes of colour
    // and gets a stride of 16.
    const size_t stride = size_t((width_ * 24 + 31) / 32) * 4;
    const size_t bytes = stride * size_t(count);
    // The buffer is kept between bands and only replaced by a larger one. After a failed
    // allocation its size is set to 0, so the next call tries again instead of writing through
    // null.
    if (bytes > bandBytes_) {
        bandBits_.reset(new (std::nothrow) uint8_t[bytes]);
        bandBytes_ = bandBits_ ? bytes : 0;
        if (!bandBits_)
            return kErrOutOfMemory;
    }
    // Bottom-up: the band's last row first.
    for (int32_t r = 0; r < count; ++r) {
        const uint8_t* source = rows + size_t(count - 1 - r) * size_t(rowBytes);
        uint8_t* out = bandBits_.get() + size_t(r) * stride;
        for (int32_t x = 0; x < width_; ++x, source += 4, out += 3) {
            uint32_t pixel;
            // Copying the four bytes avoids any demand on the alignment of source. The low byte,
            // blue, goes out first and the alpha byte is dropped.
            std::memcpy(&pixel, source, 4);
            out[0] = uint8_t(pixel);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel >> 16);
        }
        std::memset(out, 0, stride - size_t(width_) * 3);
    }
    page_->StretchBand(x_, y_, outputWidth_, int32_t(float(count) * scaleY_), bandBits_.get(), width_, count);
    rowsPrinted_ += count;
    // The position moves on by the same truncated height the strip was drawn with, so the next
    // strip starts where this one ends: 128 rows at a scale of 2.5 move it by 320.
    y_ = int32_t(float(count) * scaleY_ + float(y_));
    return kNoErr;
}

int32_t CPrinter::EndPage()
{
    pageStarted_ = 0;
    return kNoErr;
}

int32_t CPrinter::EndDocument()
{
    pageStarted_ = 0;
    return page_ && page_->EndDocument() ? kNoErr : kErrOutOfMemory;
}

int32_t CPrintImage::PrintOptions([[maybe_unused]] CResourceEnv* env)
{
    // The printer has to exist before the dialog opens, because its constructor resets settings
    // that the dialog shows and stores. Setup later finds this printer and leaves the choices
    // alone.
    if (!printer_)
        printer_.reset(new (std::nothrow) CPrinter());
    if (!printer_ || !printer_->IsValid())
        return kErrOutOfMemory;
    CDocWindowLink* link = CDocWindowLink::sDocWindowLink;
    if (int32_t err = RunPrintOptionsDialog(link ? link->LinkedCommands() : nullptr)) {
        printer_.reset();
        return err;
    }
    return kNoErr;
}

int32_t CPrintImage::Setup(const char* name)
{
    if (!printer_)
        printer_.reset(new (std::nothrow) CPrinter(name));
    if (!printer_ || !printer_->IsValid())
        return kErrOutOfMemory;
    if (int32_t err = printer_->SetupDialog()) {
        printer_.reset();
        return err;
    }
    return kNoErr;
}

int32_t CPrintImage::Print(CImage* picture, const char* name)
{
    if (int32_t err = Setup(name))
        return err;
    if (!picture)
        return kErrOutOfMemory;
    CPrinter& printer = *printer_;
    const int32_t width = int32_t(picture->UnitsPerRow()), height = int32_t(picture->TotalRows());
    if (printer.StartDocument(width, height))
        return kErrOutOfMemory;
    CImNavigator navigator(picture);
    // The copy loop below reads width pixels from each of height rows, so the navigator must cover
    // at least that area.
    if (!navigator.IsValid() || navigator.TotalX() < width || navigator.TotalY() < height)
        return kErrOutOfMemory;
    if (printer.StartPage())
        return kErrOutOfMemory;
    // The band's rows are gathered into one buffer: a picture's rows need not be contiguous.
    const size_t rowBytes = size_t(width) * 4;
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[rowBytes * kPrintBandRows]);
    if (!band) {
        printer.EndPage();
        printer.EndDocument();
        return kErrOutOfMemory;
    }
    int32_t result = kNoErr;
    CProgress progress(uint32_t(height / kPrintBandRows), nullptr, 0);
    for (int32_t offset = 0; offset < height; offset += kPrintBandRows) {
        const int32_t count = std::min(height - offset, kPrintBandRows);
        for (int32_t r = 0; r < count; ++r)
            std::memcpy(band.get() + size_t(r) * rowBytes, navigator.AtAbs(0, offset + r), rowBytes);
        if ((result = printer.PrintBand(band.get(), int32_t(rowBytes), count)) != kNoErr) {
            printer.EndPage();
            printer.EndDocument();
            return result;
        }
        progress.Advance(nullptr, 1);
    }
    result = printer.EndPage();
    if (int32_t err = printer.EndDocument())
        result = err;
    return result;
}

SPrintOptionsEntry CurrentPrintOptions()
{
    const SPrintSettings& settings = PrintSettings();
    SPrintOptionsEntry entry;
    entry.centre = settings.centre != 0;
    entry.copies = settings.copies;
    // The choice is derived, not stored: a custom resolution typed as 72 comes back as the default
    // one.
    entry.defaultResolution = settings.resolution == 72;
    entry.resolution = settings.resolution;
    return entry;
}

bool ApplyPrintOptions(const SPrintOptionsEntry& entry, CResourceEnv* env, std::string& message, std::string& title)
{
    SPrintSettings& settings = PrintSettings();
    settings.centre = entry.centre ? 1 : 0;
    if (entry.copies < 1) {
        message = CIxString("Number of copies cannot be less than 1!", 10, "plugin text", env).IxString();
        title = CIxString("Number of copies error", 11, "plugin text", env).IxString();
        return false;
    }
    // With the default chosen the typed number is ignored, so a leftover 50 in the field is not
    // refused.
    const int32_t resolution = entry.defaultResolution ? 72 : entry.resolution;
    if (resolution < 72) {
        message = CIxString("DPI cannot be less than 72!", 12, "plugin text", env).IxString();
        title = CIxString("DPI error", 13, "plugin text", env).IxString();
        return false;
    }
    // Copies and resolution are stored together, after both have passed their checks.
    settings.copies = entry.copies;
    settings.resolution = resolution;
    return true;
}
