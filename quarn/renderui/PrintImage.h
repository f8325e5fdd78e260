#pragma once
// Printing a picture: CPrinter is one printer connection with its page geometry, CPrintImage the
// print job front end the document window owns. A picture is sent in bands of 128 rows as
// bottom-up 24-bit bitmaps, scaled so that one picture pixel covers (printer dots per inch /
// picture dots per inch) printer pixels, shrunk to fit the printable area and centred.
// The printer is the platform's page stand-in: the print dialog chooses the file the page is
// written to.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Printing.h"

class CImage;
class CResourceEnv;

// The program-wide print options.
struct SPrintSettings {
    int32_t resolution = 72; // picture dots per inch
    int32_t copies = 1;
    uint8_t centre = 1;
    int32_t placement = 0; // 0 centred
};
SPrintSettings& PrintSettings();

constexpr int32_t kPrintBandRows = 128;

class CPrinter {
public:
    // Resets the resolution to 72 and the copies to 1.
    explicit CPrinter(const char* documentName = nullptr);
    virtual ~CPrinter() = default;
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    virtual bool IsValid() const { return valid_ != 0; }
    virtual int32_t PrintableWidth() const { return printableWidth_; }
    virtual int32_t PrintableHeight() const { return printableHeight_; }
    virtual float DotsPerInchX() const { return dpiX_; }
    virtual float DotsPerInchY() const { return dpiY_; }
    // The print dialog: 0, 24 when cancelled, 9 without a printer.
    virtual int32_t SetupDialog();
    // 9 when the document cannot be started.
    virtual int32_t StartDocument(int32_t width, int32_t height);
    // Fits and places the picture on the page: 0 or 9.
    virtual int32_t StartPage();
    // count rows of 0xAARRGGBB pixels, rowBytes apart: 0, 15 outside a page, 9 without memory.
    virtual int32_t PrintBand(const uint8_t* rows, int32_t rowBytes, int32_t count);
    virtual int32_t EndPage();
    virtual int32_t EndDocument();

    int32_t OutputWidth() const { return outputWidth_; }
    int32_t OutputHeight() const { return outputHeight_; }
    int32_t PositionX() const { return x_; }
    int32_t PositionY() const { return y_; }
    int32_t RowsPrinted() const { return rowsPrinted_; }
    float ScaleX() const { return scaleX_; }
    float ScaleY() const { return scaleY_; }
    const platform::PrintPage* Page() const { return page_.get(); }

private:
    uint8_t valid_ = 1;
    uint8_t pageStarted_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t rowsPrinted_ = 0;
    char documentName_[64] = {};
    int32_t printableWidth_ = 0, printableHeight_ = 0;
    float dpiX_ = 0.0f, dpiY_ = 0.0f;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    int32_t x_ = 0, y_ = 0;
    int32_t outputWidth_ = 0, outputHeight_ = 0;
    std::unique_ptr<platform::PrintPage> page_;
    std::unique_ptr<uint8_t[]> bandBits_;
    size_t bandBytes_ = 0;
};

class CPrintImage {
public:
    virtual ~CPrintImage() = default;
    // The print options dialog: 0, 9 without a printer, else the dialog's error.
    virtual int32_t PrintOptions(CResourceEnv* env);
    // The print dialog: 0, 9 without a printer, 24 when cancelled.
    virtual int32_t Setup(const char* name);
    // Prints the picture: 0, the set-up's error, 9 when it cannot be printed.
    virtual int32_t Print(CImage* picture, const char* name);

    CPrinter* Printer() const { return printer_.get(); }

private:
    std::unique_ptr<CPrinter> printer_;
};

// The entries of the print options dialog and what OK does with them: true when they are
// stored (the dialog closes); false with the message and its title when a value is refused.
struct SPrintOptionsEntry {
    bool centre = true;
    int32_t copies = 1;
    bool defaultResolution = true;
    int32_t resolution = 72;
};
bool ApplyPrintOptions(const SPrintOptionsEntry& entry, CResourceEnv* env, std::string& message, std::string& title);
// The entries the dialog opens with, from the settings.
SPrintOptionsEntry CurrentPrintOptions();
