/*
 * Keeps the pixel size, resolution and printed size of an export consistent while the user types,
 * then renders from those values. LoadExportRender takes the document's size and proportions and
 * has to run before edits, since the proportions steer them. A notification from a number field
 * goes through ApplyExportEdit, which touches only the settings, and the dialog then rewrites its
 * fields from the result. The field names, the field table and EExportField share one index, so
 * their orders must agree. The ok message closes the dialog before the settings go to
 * RenderExportImage.
 */
#include "quarn/renderui/ExportRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/EditDialogSupport.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/render/DiskRenderCommand.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"

namespace {

// Truncates toward zero and brings the result into 1..high. clamped is only ever set here, not
// cleared, so the caller has to start it at false.
int32_t ExportClamp(float value, int32_t high, bool& clamped)
{
    // The test is on the value before truncation: with high 65535, 65535.5 counts as clamped and
    // gives 65535, while 1.9 becomes 1 without the flag.
    if (value < 1.0f || value > float(high)) {
        clamped = true;
        // The bounds of 2e9 come before the cast because converting a float beyond the int32_t
        // range is undefined; the clamp to 1..high then works on a valid integer.
        return std::clamp(int32_t(std::max(-2.0e9f, std::min(2.0e9f, std::trunc(value)))), 1, high);
    }
    return int32_t(std::trunc(value));
}

// The silent counterpart of ExportClamp for derived sides, in double: 49151.25 gives 49151, and
// 0.4 gives 1.
int32_t ExportSide(double value)
{
    return std::clamp(int32_t(std::max(-2.0e9, std::min(2.0e9, std::trunc(value)))), 1, SExportSettings::kMaxSide);
}

// Entry n of the element's own text list, or null.
const char* ExportListText(CTxElement* element, uint32_t n)
{
    CIxText* list = element ? element->TxText() : nullptr;
    if (!list || !list->IsValid() || n >= list->Entries())
        return nullptr;
    return list->Text(n);
}

} // namespace

// Set by the constructor, so the dialog constructed last is the one found here.
CExportRender* CExportRender::sDialog = nullptr;

int32_t SmallestMultiplier(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    const float r = float(a) / float(b);
    for (int32_t i = 1; i <= 99; ++i) {
        const float x = float(i) * r;
        // Only an excess above a whole number is accepted; a product just below one, such as
        // 3.9995, fails. For 1920 x 1080 the ratio is about 1.7778 and the first match is i = 9,
        // giving 16.
        if (x - std::floor(x) < 0.001f)
            return i;
    }
    return 0;
}

void AspectOf(int32_t width, int32_t height, float& aspectX, float& aspectY)
{
    const int32_t i = SmallestMultiplier(width, height);
    // A zero height also makes SmallestMultiplier return 0, so the result is then 1:1 and nothing
    // is divided by zero.
    const float ratio = height ? float(width) / float(height) : 1.0f;
    if (i) {
        aspectX = float(i) * ratio;
        aspectY = float(i);
    } else {
        aspectX = ratio;
        aspectY = 1.0f;
    }
}

// Works from the field that was edited to the values that depend on it, so the order inside each
// case matters. The divisions rely on a resolution of at least 1 and on nonzero proportion terms,
// which the clamps and AspectOf provide for sides of at least 1.
bool ApplyExportEdit(SExportSettings& s, EExportField field, float v, bool& beepWidth)
{
    bool clamped = false;
    beepWidth = false;
    switch (field) {
    case kExportSizeX:
    case kExportSizeY: {
        const int32_t side = ExportClamp(v, SExportSettings::kMaxSide, clamped);
        const bool x = field == kExportSizeX;
        (x ? s.width : s.height) = side;
        // The other side follows from the proportion: at 4:3 a width of 800 gives 3 / 4 x 800 =
        // 600.
        const double other = x ? double(s.aspectY) / s.aspectX * s.width : double(s.aspectX) / s.aspectY * s.height;
        // The upper limit is 65536 and not 65535 because truncation still brings 65535.9 into
        // range. At 4:3 a height of 60000 asks for a width of 80000, so the width becomes 65535
        // and the height goes back to 49151.
        if (other < 1.0 || other >= double(SExportSettings::kMaxSide) + 1.0) {
            // The other side would leave its range: it takes its bound and the edited side follows.
            (x ? s.height : s.width) = std::clamp(int32_t(std::trunc(std::max(-2.0e9, std::min(2.0e9, other)))), 1,
                                                 SExportSettings::kMaxSide);
            (x ? s.width : s.height) = x ? ExportSide(double(s.aspectX) / s.aspectY * s.height)
                                         : ExportSide(double(s.aspectY) / s.aspectX * s.width);
            beepWidth = true;
        } else {
            (x ? s.height : s.width) = int32_t(std::trunc(other));
        }
        // Computed after both sides are final, because the branch above may have changed the
        // edited side too.
        s.printedWidth = float(s.width) / float(s.resolution);
        s.printedHeight = float(s.height) / float(s.resolution);
        break;
    }
    // A new resolution leaves the pixels alone and changes only the printed size: 720 pixels are
    // 10 inches at 72 dpi and 5 inches at 144.
    case kExportDpi:
        s.resolution = ExportClamp(v, SExportSettings::kMaxResolution, clamped);
        s.printedWidth = float(s.width) / float(s.resolution);
        s.printedHeight = float(s.height) / float(s.resolution);
        break;
    case kExportOutsizeX:
    case kExportOutsizeY: {
        // An inch value in range keeps its fraction, so 8.5 stays 8.5 and gives 612 pixels at 72
        // dpi. Only a value outside 1..9999 passes through ExportClamp, which returns a whole
        // number.
        const float inches = clamped || v < 1.0f || v > float(SExportSettings::kMaxResolution)
                                 ? float(ExportClamp(v, SExportSettings::kMaxResolution, clamped))
                                 : v;
        if (field == kExportOutsizeX) {
            s.printedWidth = inches;
            s.printedHeight = s.aspectY / s.aspectX * s.printedWidth;
        } else {
            s.printedHeight = inches;
            s.printedWidth = s.aspectX / s.aspectY * s.printedHeight;
        }
        s.width = ExportSide(double(s.printedWidth) * s.resolution);
        s.height = ExportSide(double(s.resolution) * s.printedHeight);
        break;
    }
    }
    // The sides are widened before the multiplication, since a product of two int32_t sides could
    // overflow. 640 x 480 gives 1,228,800 bytes.
    s.imageBytes = uint64_t(s.width) * uint64_t(s.height) * 4u;
    return clamped;
}

// The units are decimal and the limits themselves belong to the smaller unit: 10,000 is shown in
// bytes and 10,001 as "10 " with entry 3. The two large units are rounded to two decimals, entry 3
// is truncated; 1,228,800 gives "1.23 " and entry 2.
int32_t FormatImageBytes(uint64_t bytes, char* text, size_t size)
{
    const double b = double(bytes);
    if (b > 1e9) {
        std::snprintf(text, size, "%.2f ", b / 1e9);
        return 1;
    }
    if (b > 1e6) {
        std::snprintf(text, size, "%.2f ", b / 1e6);
        return 2;
    }
    if (b > 10000.0) {
        std::snprintf(text, size, "%ld ", long(bytes / 1000));
        return 3;
    }
    std::snprintf(text, size, "%ld ", long(bytes));
    return 4;
}

CExportRender::CExportRender(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    exportTwins = true;
    sDialog = this;
}

CExportRender::~CExportRender()
{
    fields_.DeleteFields();
    // A dialog constructed later may have taken the pointer over, and destroying this one must not
    // clear it.
    if (sDialog == this)
        sDialog = nullptr;
}

int32_t CreateExportRender(CExportRender*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

// Loads the layout first, because the element lookups that follow search in it. The first nonzero
// result ends the setup and is returned, with the steps already done left in place.
int32_t CExportRender::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    CElement* found = nullptr;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &TrackPostingButton, nullptr, &TrackPostingKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = FindGetElementProcs("auto rotate check", found, &TrackCheckButton, nullptr, nullptr)))
        return err;
    // An element of another type turns into a null pointer here and in the loop below; the code
    // that fills the texts checks for that.
    rotateCheck_ = dynamic_cast<CImElement*>(found);
    CTxElement** texts[] = {&docTitle_, &info1_, &info2_};
    const char* textNames[] = {"doc title", "info text 1", "info text 2"};
    for (int i = 0; i < 3; ++i) {
        if ((err = FindGetElementProcs(textNames[i], found, nullptr, nullptr, nullptr)))
            return err;
        *texts[i] = dynamic_cast<CTxElement*>(found);
    }
    // Fields are added only to an empty table, so a second setup does not append duplicates. They
    // go in by the order of kFieldNames, which is what lets Field(i) answer to an EExportField
    // value.
    if (fields_.Used() == 0) {
        for (const char* name : kFieldNames) {
            if ((err = FindGetElementProcs(name, found, &TextFieldClick, &TextFieldHover, nullptr)))
                return err;
            CTextEdit* field = nullptr;
            if ((err = AddNumericField(field, *this, fields_, found)))
                return err;
        }
    }
    // found holds a different element by now, so "size x" is looked up again to become the current
    // text element.
    if ((err = FindGetElementProcs("size x", found, &TextFieldClick, &TextFieldHover, nullptr)))
        return err;
    currentTextElement = found;
    return kNoErr;
}

void CExportRender::ShowImageBytes()
{
    if (!info2_)
        return;
    // Entry 0 is the text before the number; entries 1 to 4 are the units, matching what
    // FormatImageBytes returns.
    const char* lead = ExportListText(info2_, 0);
    char number[64];
    const int32_t entry = FormatImageBytes(settings.imageBytes, number, sizeof number);
    const char* unit = ExportListText(info2_, uint32_t(entry));
    if (!lead || !unit)
        return;  // the text stays as it was
    // Converted before the parts are joined, so that a '.' in the lead or unit text is left alone.
    CIntlSupport::ConvertToIntlRadix(number);
    char text[256];
    std::snprintf(text, sizeof text, "%s%s%s", lead, number, unit);
    SetTxLocalString(info2_, text, true, -1);
}

void CExportRender::ShowFields(int32_t except, bool select)
{
    // In the order of EExportField, because i indexes both this array and the field table.
    const float values[5] = {float(settings.width), float(settings.height), float(settings.resolution),
                             settings.printedWidth, settings.printedHeight};
    for (int32_t i = 0; i < 5; ++i) {
        // The field being typed in can be left out, so its text is not replaced under the user.
        if (i == except)
            continue;
        SetFieldNumber(Field(i), values[i]);
        MirrorFieldText(Field(i));
        if (select && Field(i))
            Field(i)->SelectAll(true);
    }
    ShowImageBytes();
}

void CExportRender::LoadExportRender(CDiskRenderWindow& owner, int32_t imageWidth, int32_t imageHeight,
                                     const char* title)
{
    window = &owner;
    // Only the size is taken over; resolution and rotate keep what the settings already held. The
    // proportions below come from the clamped sides.
    settings.width = std::clamp(imageWidth, 1, SExportSettings::kMaxSide);
    settings.height = std::clamp(imageHeight, 1, SExportSettings::kMaxSide);
    if (docTitle_) {
        char converted[256] = {};
        CIntlSupport::CharWinToMac(converted, sizeof converted, title ? title : "");
        SetTxLocalString(docTitle_, converted, true, -1);
    }
    AspectOf(settings.width, settings.height, settings.aspectX, settings.aspectY);
    if (info1_) {
        char aspect[64];
        // aspectY is a whole number from AspectOf, but aspectX need not be: 1000 x 333 has no
        // multiplier up to 99 and is shown as 3.00:1.
        if (settings.aspectX == std::trunc(settings.aspectX))
            std::snprintf(aspect, sizeof aspect, " %ld:%ld", long(settings.aspectX), long(settings.aspectY));
        else
            std::snprintf(aspect, sizeof aspect, " %.2f:%ld", double(settings.aspectX), long(settings.aspectY));
        CIntlSupport::ConvertToIntlRadix(aspect);
        const char* lead = ExportListText(info1_, 0);
        char text[256];
        std::snprintf(text, sizeof text, "%s%s", lead ? lead : "", aspect);
        SetTxLocalString(info1_, text, true, -1);
    }
    settings.imageBytes = uint64_t(settings.width) * uint64_t(settings.height) * 4u;
    settings.printedWidth = float(settings.width) / float(settings.resolution);
    settings.printedHeight = float(settings.height) / float(settings.resolution);
    SetElementOn(true, rotateCheck_, settings.rotate != 0);
    ShowFields(-1, true);
}

int32_t CExportRender::DispatchUIMessage(CUIMessage* message)
{
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify)
        return message && Visible() ? CUIHostCanvas::DispatchUIMessage(message) : 0;
    // Comes before the visibility test, because this message opens the dialog while it may still
    // be hidden. The name has to be the layout's and the group a different one; the dialog's own
    // elements send the layout as their group.
    if (!message->GroupEqual(kLayout) && message->NameEqual(kLayout)) {
        OpenEditDialogModal(*this);
        raisedModality = Modality();
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (message->GroupEqual(kLayout)) {
        for (int32_t i = 0; i < 5; ++i) {
            if (!message->NameEqual(kFieldNames[i]))
                continue;
            bool beepWidth = false;
            const bool clamped = ApplyExportEdit(settings, EExportField(i), lastTypedNumber, beepWidth);
            if (beepWidth) {
                const int32_t pushed = i == kExportSizeY ? kExportSizeY : kExportSizeX;
                // ShowFields below skips the edited field unless the value was clamped, so a side
                // pushed back by the proportion is rewritten here. A result not above its
                // proportion term is left alone: typing 1 as the width at 4:3 leaves 1, and since
                // 4 is not below 1 there is no rewrite and no beep.
                if ((i == kExportSizeX && settings.aspectX < float(settings.width)) ||
                    (i == kExportSizeY && settings.aspectY < float(settings.height))) {
                    SetFieldNumber(Field(pushed), float(pushed == kExportSizeX ? settings.width : settings.height));
                    if (Field(pushed))
                        Field(pushed)->SelectAll(true);
                    ++beeps;
                    FulcrumBeep_();
                }
            }
            // After a clamp every field is rewritten, the edited one included, because its text no
            // longer matches the settings. Otherwise it keeps its text and the others are
            // refreshed and selected.
            ShowFields(clamped ? -1 : i, !clamped);
            if (clamped) {
                fields_.RedrawInRect(nullptr);
                ++beeps;
                FulcrumBeep_();
            }
            break;
        }
        // Only the flag changes, with width and height left as they are; the message then goes on
        // to the base class.
        if (message->NameEqual("auto rotate check"))
            settings.rotate = settings.rotate ? 0 : 1;
        if (message->NameEqual("cancel")) {
            EndModal();
            Hide();
            return kStatusHandled;
        }
        if (message->NameEqual("ok")) {
            // The dialog is closed before the pointers are checked, so it is gone even when the
            // render cannot start. LoadExportRender sets window but not plugins, which has to be
            // assigned separately. The caller gets the render's result instead of kStatusHandled.
            EndModal();
            Hide();
            if (!window || !plugins)
                return kErrInvalidParameter;
            return RenderExportImage(settings, *window, *plugins, GetProcessorCount());
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

bool CExportRender::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // Drawn after the canvas so that the fields end up on top of it.
    fields_.RedrawInRect(rect);
    return done;
}

void ExportWorkImageSize(const SExportSettings& s, uint32_t processors, uint32_t& width, uint32_t& height)
{
    // Rotation matters only for the strip: 800 x 600 rotated needs 600 x 2 with one processor, but
    // stays 800 x 600 with two or more.
    const int32_t rowLength = s.rotate ? s.height : s.width;
    width = uint32_t(processors < 2 ? rowLength : s.width);
    height = uint32_t(processors < 2 ? 2 : s.height);
}

int32_t RenderExportImage(const SExportSettings& s, CDiskRenderWindow& window, CImageExportPlugins& plugins,
                          uint32_t processors)
{
    uint32_t workWidth = 0, workHeight = 0;
    ExportWorkImageSize(s, processors, workWidth, workHeight);
    CImParms own;
    CImage work(CImCreation(nullptr, workWidth, workHeight), own);
    if (!work.IsValid())
        return kErrOutOfMemory;
    // Width and height are passed unrotated together with the flag. The work image is local and is
    // released on return, so it must not be kept beyond this call.
    return RenderToDisk(window, plugins, s.width, s.height, s.rotate != 0, float(s.resolution), work);
}
