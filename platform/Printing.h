#pragma once
// Printing. Linux has no system print dialog or printer device context the program could draw
// into, so a printer here is a page in memory: the print dialog asks (through the save dialog's
// provider) for the file the page goes to, and the finished page is written there as a 24-bit
// portable pixmap ("P6"). The page is US Letter at 600 dots per inch with a quarter-inch margin.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class PrintDialogAnswer { Printed, Cancelled };

struct PrintDialogRequest {
    int32_t copies = 1;   // in: shown; out: chosen
    std::string output;   // out: the file the page goes to
};

// Asks for the output file: Cancelled when the user cancels or no dialog can be shown.
PrintDialogAnswer RunPrintDialog(PrintDialogRequest& request);

// One printed document: a white page of printer pixels that bands are stretched onto.
class PrintPage {
public:
    static constexpr float kDotsPerInch = 600.0f;
    static constexpr int32_t kPrintableWidth = 4800;  // 8 inches
    static constexpr int32_t kPrintableHeight = 6300; // 10.5 inches

    explicit PrintPage(std::string output) : output_(std::move(output)) {}

    int32_t Width() const { return kPrintableWidth; }
    int32_t Height() const { return kPrintableHeight; }
    // false when the page cannot be had (memory).
    bool StartPage();
    // Stretches a bottom-up 24-bit bitmap (blue, green, red; rows padded to 4 bytes) of
    // width x rows onto the page's rectangle at (x, y) of size w x h, clipped to the page.
    void StretchBand(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits, int32_t width, int32_t rows);
    // Writes the page to the output file: false when it cannot be written.
    bool EndDocument();

    // The page's pixel at (x, y) as 0x00RRGGBB (tests and previews).
    uint32_t Pixel(int32_t x, int32_t y) const;

private:
    std::string output_;
    std::vector<uint8_t> rgb_;
};

} // namespace platform
