/*
 * Computes small shading terms, shows numbers in text elements, finds objects by name, and feeds
 * previews and window images. The routines keep no changing state of their own, and most can be
 * called in any order. Number display is the one chain: SetAbbreviatedNumber fetches the formats,
 * FormatAbbreviatedNumber picks one by size, the decimal point is then localised, and
 * ShowNumberText measures and places the result.
 */
#include "quarn/light/LightRoutines.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "garnet/kernel/GarnetContext.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/SceneHelpers.h"

// With base 100, depth 10 and height 107, h is 107 - 100 - 3 = 4 and a is 2. At a right angle to
// the centre s is 1, so w is 3 and the colour gains 0.3, 0.6 and 3.0. The sum is not clamped.
void AddSkyScatterTerm(double height, const SScatterLayer& layer, const C3dVector& direction, C3dColor& accumulator,
                       const C3dVector& point)
{
    const double h = height - layer.base - 0.3 * layer.depth;
    if (h < 0.0)
        return;
    const double a = 0.5 * h;
    C3dVector d = point - layer.centre;
    d.Normalize();
    const double c = C3dVector::Dot(direction, d);
    // Both branches give 1 at c = 0, so the term has no jump there. Towards the centre it rises to
    // 2; away from it the 16th power drops it almost to nothing. This presumes a direction of unit
    // length, which is not enforced here.
    const double s = c > 0.0 ? 1.0 + c : std::pow(1.0 + c, 16.0);
    const double w = s * a * 1.5;
    accumulator.r += float(0.1 * w);
    accumulator.g += float(0.2 * w);
    accumulator.b += float(1.0 * w);
}

C3dColor ColorFromPixel(CImVector pixel)
{
    return C3dColor(float(pixel.R_()) / 255.0f, float(pixel.G_()) / 255.0f, float(pixel.B_()) / 255.0f);
}

// ---- Abbreviated numbers ----

const char* const kBuiltInAbbreviations[kAbbreviationFormats] = {"%.2f mil", "%.2f bil", "%.2f tri", "%.2f qua",
                                                                 "%.2f qui"};

void FormatAbbreviatedNumber(double value, const char* const* formats, char* text, size_t size)
{
    static constexpr double kThresholds[kAbbreviationFormats] = {1e6, 1e7, 1e8, 1e9, 1e10};
    // Runs from the largest threshold down, so the first one reached is the right one: 2500000
    // passes only 1e6 and becomes "2.50 mil".
    for (int i = kAbbreviationFormats - 1; i >= 0; --i) {
        // The negated comparison also turns away NaN, which like negative and small values ends in
        // the plain "%.2f" text.
        if (!(value >= kThresholds[i]))
            continue;
        const char* format = formats ? formats[i] : kBuiltInAbbreviations[i];
        std::snprintf(text, size, format, value / kThresholds[i]);
        return;
    }
    std::snprintf(text, size, "%.2f", value);
}

void ReadAbbreviationFormats(CResourceEnv* env, std::string formats[kAbbreviationFormats])
{
    for (int i = 0; i < kAbbreviationFormats; ++i)
        formats[i] = IxFormat_(kBuiltInAbbreviations[i], uint32_t(i), "abbreviations", env);
}

int32_t SetAbbreviatedNumber(CTxElement* element, CResourceEnv* env, double value)
{
    if (!element)
        return kErrInvalidParameter;
    std::string listed[kAbbreviationFormats];
    ReadAbbreviationFormats(env, listed);
    // These pointers borrow from listed, which has to stay alive and unchanged until the text is
    // formatted.
    const char* formats[kAbbreviationFormats];
    for (int i = 0; i < kAbbreviationFormats; ++i)
        formats[i] = listed[i].c_str();
    char text[128];
    FormatAbbreviatedNumber(value, formats, text, sizeof text);
    // Done after formatting, because FormatAbbreviatedNumber writes a plain '.'.
    CIntlSupport::ConvertToIntlRadix(text);
    return ShowNumberText(element, text);
}

int32_t ShowNumberText(CTxElement* element, const char* text)
{
    if (!element)
        return kErrInvalidParameter;
    element->SetTxLocalString(text, 0, true, true, true, false, CIntlSupport::kDefaultEncoding);
    // The text is measured at the origin first; its final place depends on those bounds.
    element->SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), true, true, false);
    CiRect bounds;
    // A failed measurement does not stop the display; the text is then placed by a default
    // rectangle.
    if (element->TxBounds(bounds) != kNoErr)
        bounds = CiRect();
    const CiRect location = element->Location();
    // In a 100 by 20 element, a text of 40 by 12 gets x = 100 - 40 - 5 = 55 and y = 20.5 / 2 - 6 =
    // 4.25.
    const float x = float(location.Width() - bounds.Width() - 5);
    const float y = float((double(location.Height()) + 0.5) * 0.5 - double(bounds.Height()) * 0.5);
    element->SetTxLogicalOrigin(C2Vector(x, y), true, true, false);
    return element->TxChanged(true, true, true);
}

// ---- Object lookup ----

int32_t FindObjectByName(const CDynTable<C3dObject*>& table, uint32_t start, const char* name, C3dObject*& found,
                         uint32_t& at)
{
    // Both outputs are set before any check, so found is null on every failure. To look for a
    // further object of the same name, call again with at + 1; if the match was the last entry,
    // that gives kErrInvalidParameter.
    found = nullptr;
    at = start;
    if (table.Used() == 0)
        return kErrNotFound;
    if (start >= table.Used())
        return kErrInvalidParameter;
    for (uint32_t i = start; i < table.Used(); ++i) {
        C3dObject* object = *table[i];
        // Empty slots are skipped. Only the first 256 characters count, so longer names that agree
        // that far are equal.
        if (object && std::strncmp(object->Name(), name, 256) == 0) {
            found = object;
            at = i;
            return kNoErr;
        }
    }
    at = table.Used();
    return kErrNotFound;
}

int32_t FindObjectByName(const CDynTable<C3dObject*>& table, const char* name, C3dObject*& found)
{
    uint32_t at = 0;
    return FindObjectByName(table, 0, name, found, at);
}

// ---- Sample offsets and weights ----

namespace {
// Entry i pairs with entry i of the V table, as in (0.5, 0.0) for 0 and the centre (0.5, 0.5) for
// 4. Reordering one table alone would change the points.
constexpr double kLightSampleOffsetU[24] = {0.5,  0.25, 0.75, 0.0,  0.5,  0.25, 0.75, 1.0,
                                            0.5,  1.0,  1.0,  0.0,  0.0,  0.0,  0.25, 0.25,
                                            0.25, 0.5,  0.5,  0.75, 0.75, 0.75, 1.0,  1.0};
constexpr double kLightSampleOffsetV[24] = {0.0,  0.25, 0.25, 0.5,  0.5,  0.75, 0.75, 0.5,
                                            1.0,  1.0,  0.0,  1.0,  0.25, 0.75, 0.25, 0.5,
                                            0.75, 0.25, 0.75, 0.25, 0.5,  0.75, 0.25, 0.75};
} // namespace

// The index wraps: 25 reads entry 1, the point (0.25, 0.25). Use the same i for U and V.
double SampleOffsetU(uint32_t i) { return kLightSampleOffsetU[i % 24]; }
double SampleOffsetV(uint32_t i) { return kLightSampleOffsetV[i % 24]; }

// Each factor maps a sine to 0..1, so an angle of 0 gives 0.5 and three zero angles give 0.125.
// Angles beyond the chosen dimensions are ignored.
double SineFalloffWeight(double a, double b, double c, int32_t dimensions)
{
    switch (dimensions) {
    case 0: return (1.0 - std::sin(a)) / 2.0;
    case 1: return (1.0 - std::sin(a)) * (1.0 - std::sin(b)) / 4.0;
    case 2: return (1.0 - std::sin(a)) * (1.0 - std::sin(b)) * (1.0 - std::sin(c)) / 8.0;
    default: return 0.0;
    }
}

int32_t GetWorldPlacement(C3dObject& object, C3dVector& position, C3dVector& angles)
{
    // The parts are taken apart from a copy of the frame matrix, so that the object's own parts
    // keep matching its main matrix.
    STransformComponents parts;
    ResetTransformComponents(parts);
    object.FrameMatrix().Decompose(parts);
    // A factor of 10.24, so a position of 50 becomes 512.
    const double toDisplay = 1024.0 / 100.0;
    position = C3dVector(parts.Position.position.x * toDisplay, parts.Position.position.y * toDisplay,
                         parts.Position.position.z * toDisplay);
    GetRotationAngles(parts.Rotation, angles);
    const double toDegrees = 180.0 / M_PI;
    angles = C3dVector(angles.x * toDegrees, angles.y * toDegrees, angles.z * toDegrees);
    return 0;
}

void ApplyPreviewRenderStyle(const SViewPreviewSettings& view, bool tracking)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    CGarnetRenderStyle& style = context->GetRenderStyle();
    style.SetDetails(view.staticDetail, view.selectDetail, view.motionDetail);
    // Splits 0x00RRGGBB: 0xFF8000 gives 1.0, about 0.502 and 0. The top byte is ignored and alpha
    // is fixed at 1.
    const auto colour = [](uint32_t rgb) {
        return CRGBAColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                          float(rgb & 0xFF) / 255.0f, 1.0f);
    };
    style.SetWireColor(colour(view.wireColour));
    style.SetBackGroundColor(colour(view.backgroundColour));
    style.SetGroundClip(view.groundClip);
    style.SetTracking(tracking ? 1 : 0);
}

int32_t LoadWindowImage(CImage*& cached, CResourceEnv* windowResources, int32_t resourceId)
{
    // The slot must hold null or an image that it owns. Clearing it right away keeps every early
    // return below from leaving a dangling pointer.
    delete cached;
    cached = nullptr;
    CSpoolSys* spool = CUIHostCanvas::SpoolEnv();
    if (!spool)
        spool = HostScratchSpool();
    if (!windowResources || !spool)
        return kErrNotFound;
    CImParms own;
    auto* image = new (std::nothrow) CImage(CImCreation(spool, 0, 0), own);
    if (!image)
        return kErrOutOfMemory;
    // Read from this file only, then detached from it: the image outlives the file.
    CImParms parms(true, CImResRef(resourceId, false), CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc,
                   CSuParms::kDefaultPriority);
    // The image reaches the slot only after a successful load; until then it is deleted here on
    // failure.
    if (const int32_t err = CResourceEnv::LoadResource(windowResources, *image, parms, true)) {
        delete image;
        return err;
    }
    cached = image;
    return kNoErr;
}
