#pragma once
// CReportRender: the modal dialog that reports a finished render: the document's title, the
// render time and the ray statistics, from the layout "report render time" of
// "reportrender.dat". It opens itself on the message "report render time" from another
// window, raising the callback chain's modality level by one, and closes on "ok", Return or
// Escape (Escape only while no dialog is modal above it).

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CResourceEnv;
class CTxElement;
struct SRenderStatistics;

// The render-time text: d: only with days, h: with hours or after days, then mm:ss (59 s read
// 00:59, 3725 s 1:02:05, 86405 s 1:00:00:05).
void FormatElapsedTime(uint32_t seconds, char* text, size_t size);
// Sets the element's text and centres it in the element.
void SetCentredText(CTxElement* element, const char* text);
// The report's number format: "%.2f", or in millions to quintillions with the texts of the
// report's "abbreviations" list (the light routines' abbreviated number).
int32_t FormatReportNumber(CTxElement* element, CResourceEnv* env, double value);

class CReportRender : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "report render time";
    static constexpr uint32_t kTexts = 16;
    // The text elements, in binding order.
    static constexpr const char* kTextNames[kTexts] = {
        "report doc title",       "report time text",     "report pixels rendered", "report pixels antialiased",
        "primary rays total",     "primary rays per pixel", "shadow rays total",    "shadow rays per pixel",
        "total rays total",       "total rays per pixel", "ray hits total",         "ray hits per pixel",
        "ray misses total",       "ray misses per pixel", "intersects total",       "intersects per pixel",
    };

    CReportRender(CUICmFunction* function, CResourceEnv* env);
    ~CReportRender() override = default;

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    CTxElement* Text(uint32_t i) const { return i < kTexts ? texts_[i] : nullptr; }
    uint32_t RaisedModality() const { return raisedModality_; }

private:
    uint32_t raisedModality_ = 0;
    CTxElement* texts_[kTexts] = {};
};

// Makes the dialog (not yet set up): 9 when memory runs out, 13 when the canvas is not valid.
[[nodiscard]] int32_t CreateReportRender(CReportRender*& out, CUICmFunction* function, CResourceEnv* env);

// Sets the dialog up, fills its texts from the statistics (totals up to 1,000,000 as whole
// numbers, larger ones and every per-pixel value abbreviated; per-pixel values "N/A" when no
// pixel was rendered) and opens it when it is not shown. The set-up's error, else 0.
int32_t FillRenderReport(const SRenderStatistics& statistics, CReportRender& dialog, const char* title);
