/*
 * Keeps the process-wide library strings and fills them from indexed text lists in the data file.
 * A look-up puts the fallback into the buffer first, opens the data file for itself alone and
 * closes it on return, so a failed read leaves the fallback standing. ReadLibraryStrings runs such
 * look-ups from a table, and the status texts then take their prefixes from the result. The
 * application name, signature and Mac path name can also be set by the host; a later
 * ReadLibraryStrings replaces them with the file's texts. Size fitting, time stamps, paint
 * dispatch and the plug-in request are independent helpers.
 */
#include "imagegate/api/ImageGateStrings.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/WinShim.h"

// ==== Strings and callbacks =========================================================================

SLibraryStrings& LibraryStrings()
{
    // Built on the first call, so code that runs during static initialisation can already use it.
    // Callers share and change this one object, and no lock guards its contents.
    static SLibraryStrings strings;
    return strings;
}

void CImageGate_Strings::Set_ImageGate_MacPathname_String(const char* text)
{
    CopyText(text, LibraryStrings().macPathName, sizeof LibraryStrings().macPathName);
}

void CImageGate_Strings::Set_ImageGate_dat_Pathname_String(const char* text)
{
    CopyText(text, LibraryStrings().dataFilePath, sizeof LibraryStrings().dataFilePath);
}

void CImageGate_Strings::Set_ApplicationName_String(const char* text)
{
    CopyText(text, LibraryStrings().applicationName, sizeof LibraryStrings().applicationName);
}

void CImageGate_Strings::Set_Application_Signature(const char* text)
{
    // The buffer holds four characters and the terminator. keptSignature is not changed here:
    // ReadLibraryStrings alone fills it, from the data file's text.
    CopyText(text, LibraryStrings().signature, sizeof LibraryStrings().signature);
}

namespace {

AppCallbackProc gImageGatePaintPump = nullptr;

} // namespace

int32_t CImageGate_AppCallbacks::Set_AppCallback(eAppCallback index, AppCallbackProc procedure)
{
    // Another index leaves the stored procedure as it was. A null procedure is accepted and clears
    // the entry.
    if (index != eAppCallback_PaintPump)
        return kErrGeneric;
    gImageGatePaintPump = procedure;
    return kNoErr;
}

int32_t CImageGate_AppCallbacks::Get_AppCallback(eAppCallback index, AppCallbackProc* procedure)
{
    // On refusal *procedure is not written, so the caller must not read it without checking the
    // result.
    if (index != eAppCallback_PaintPump || !procedure)
        return kErrGeneric;
    *procedure = gImageGatePaintPump;
    return kNoErr;
}

// ==== Texts of the data file ========================================================================

void LibraryFolderName(char* out, int32_t size) { ReadLibraryText(out, 151, 4, size, "ImageGate"); }

// Opens the data file for one look-up: null with the error when it cannot be had.
std::unique_ptr<CResourceEnv> ImageGateStringsOpenData(int32_t& error)
{
    CFileSp spec;
    if ((error = FindLibraryDataFile(spec)) != kNoErr)
        return nullptr;
    // The non-throwing new turns lack of memory into a null that is reported below as an error
    // code.
    std::unique_ptr<CResourceEnv> env(new (std::nothrow) CResourceEnv(
        spec, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), CResourceEnv::DefType(),
        nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true));
    if (!env) {
        error = kErrOutOfMemory;
        return nullptr;
    }
    if (!env->IsValid()) {
        // An environment may be invalid without an error of its own. The substitute code keeps the
        // rule that a null result comes with a non-zero error.
        error = env->ResResult() ? env->ResResult() : kErrInvalidFormat;
        return nullptr;
    }
    return env;
}

namespace {

void ImageGateStringsTake(const char* text, CIntlSupport::EEncoding encoding, char* buffer, int32_t size)
{
    // The conversion starts again from text, not from the copy, which may have been cut to size.
    // Until it writes, the buffer holds the unconverted text.
    CopyText(text, buffer, size);
    CIntlSupport::ConvertToSys(buffer, size, text, encoding);
}

} // namespace

int32_t ReadLibraryText(char* buffer, int32_t listId, uint32_t index, int32_t size, const char* fallback)
{
    // Written before anything can fail, so callers such as ReadLibraryStrings may ignore the
    // result and still use the buffer.
    CopyText(fallback, buffer, size);
    int32_t error = kNoErr;
    std::unique_ptr<CResourceEnv> env = ImageGateStringsOpenData(error);
    if (!env)
        return error;
    // The list reads from *env and the holder below refers to the list. Declared in this order,
    // they are destroyed in reverse: holder, list, environment.
    std::unique_ptr<CIxText> list(new (std::nothrow) CIxText(*env, listId, CIxText::kNone));
    if (!list || !list->IsValid())
        return kErrOutOfMemory;
    // The fallback stays and the result is still 0, so 0 alone does not tell whether the text came
    // from the file.
    if (index >= list->Entries())
        return kNoErr;
    // Held until the return, because the text pointer taken from the list is used for the copy
    // below.
    CIxTxHolder hold(list.get(), true);
    if (hold.Result() != kNoErr)
        return hold.Result();
    ImageGateStringsTake(list->Text(index), list->Encoding(), buffer, size);
    return kNoErr;
}

int32_t ReadLibraryNamedText(char* buffer, const char* listName, int32_t index, int32_t size, const char* fallback)
{
    CopyText(fallback, buffer, size);
    int32_t error = kNoErr;
    std::unique_ptr<CResourceEnv> env = ImageGateStringsOpenData(error);
    if (!env)
        return error;
    // The look-up gets the fallback itself, and its outcome is not reported: once the data file is
    // open the result is 0. A negative index turns into a huge one, -1 into 4294967295.
    CIxString text(fallback ? fallback : "", uint32_t(index), listName, env.get());
    CopyText(text.IxString(), buffer, size);
    return kNoErr;
}

namespace {

bool ImageGateStringsIsShow(const char* signature)
{
    // Just these four spellings count; "show" in small letters does not match. Characters after
    // the fourth are ignored.
    for (const char* form : {"SHOW", "WOHS", "Show", "wohS"}) {
        if (std::strncmp(signature, form, 4) == 0)
            return true;
    }
    return false;
}

} // namespace

void ReadLibraryStrings()
{
    SLibraryStrings& s = LibraryStrings();
    struct SItem {
        int32_t list;
        uint32_t index;
        char* buffer;
        // Stored beside the pointer because sizeof on buffer would give the size of a pointer, not
        // of the array.
        int32_t size;
        const char* fallback;
    };
    // In the order the data file has always been read; the signature comes third.
    const SItem items[] = {
        {152, 7, s.languageName, sizeof s.languageName, "English"},
        {127, 8, s.applicationName, sizeof s.applicationName, nullptr},
        {152, 1, s.signature, sizeof s.signature, nullptr},
        {180, 0, s.statusText, sizeof s.statusText, nullptr},
        {180, 1, s.readingPrefix, sizeof s.readingPrefix, nullptr},
        {180, 2, s.savingPrefix, sizeof s.savingPrefix, nullptr},
        {150, 0, s.acquiredName, sizeof s.acquiredName, nullptr},
        {185, 3, s.filterCategory, sizeof s.filterCategory, nullptr},
        {152, 5, s.shortcutPrefix, sizeof s.shortcutPrefix, "Shortcut to"},
        {151, 12, s.macPathName, sizeof s.macPathName, nullptr},
        {151, 3, s.imageFolderName, sizeof s.imageFolderName, nullptr},
        {152, 6, s.defaultFileName, sizeof s.defaultFileName, nullptr},
        {185, 4, s.registerPlugIns, sizeof s.registerPlugIns, nullptr},
        {188, 0, s.acquireFolder, sizeof s.acquireFolder, nullptr},
        {188, 1, s.selectSource, sizeof s.selectSource, nullptr},
        {188, 2, s.acquire, sizeof s.acquire, nullptr},
        {188, 3, s.saveBuiltIn, sizeof s.saveBuiltIn, nullptr},
        {188, 4, s.exportTitle, sizeof s.exportTitle, nullptr},
        {188, 5, s.pageSetup, sizeof s.pageSetup, nullptr},
        {188, 6, s.print, sizeof s.print, nullptr},
        {152, 4, s.unused152_4, sizeof s.unused152_4, nullptr},
        {152, 0, s.unknownType, sizeof s.unknownType, nullptr},
        {152, 3, s.newImageName, sizeof s.newImageName, nullptr},
    };
    for (const SItem& item : items) {
        // The result is dropped on purpose of the loop: one missing text must not keep the later
        // rows from being read.
        ReadLibraryText(item.buffer, item.list, item.index, item.size, item.fallback);
        // Compares addresses, not characters: it asks whether this row was the signature's. The
        // steps below need the signature just read.
        if (item.buffer != s.signature)
            continue;
        CopyText(s.signature, s.keptSignature[0], sizeof s.keptSignature[0]);
        CopyText(s.signature, s.keptSignature[1], sizeof s.keptSignature[1]);
        // The options are changed for a matching signature only. Another signature does not switch
        // them back, so a host's own settings survive.
        if (ImageGateStringsIsShow(s.signature)) {
            CImageGate_Options::Set_Option_EnablePSFilterPlugins(0);
            CImageGate_Options::Set_Option_AlwaysSavePSImportedImagesToTempFile(1);
        }
    }
}

// ==== Status texts ==================================================================================

namespace {

// The prefix and the name, or the prefix and "..." when together they pass 28 characters.
void ImageGateStringsStatus(const char* prefix, const char* name, char* buffer, int32_t size)
{
    constexpr int32_t kLongestStatus = 28;
    char text[512];
    CopyText(prefix, text, sizeof text);
    AppendText(name, text, sizeof text);
    // With an 8-character prefix, a 20-character name makes 28 and is kept, while a 21-character
    // name makes 29 and is replaced by "...". The prefix itself is never shortened.
    if (TextLength(text) > kLongestStatus) {
        CopyText(prefix, text, sizeof text);
        AppendText("...", text, sizeof text);
    }
    // Converted last, so the limit applies to the system text; the UTF-8 result can take more
    // bytes than that.
    CIntlSupport::ConvertFromSys(buffer, size, text, CIntlSupport::kUTF8);
}

void ImageGateStringsStatus(const char* prefix, const CFileSp& spec, char* buffer, int32_t size)
{
    char name[256];
    FileNameOf(spec, name, sizeof name);
    ImageGateStringsStatus(prefix, name, buffer, size);
}

} // namespace

void ReadingStatusTextFor(const char* name, char* buffer, int32_t size)
{
    ImageGateStringsStatus(LibraryStrings().readingPrefix, name, buffer, size);
}

void ReadingStatusText(const CFileSp& spec, char* buffer, int32_t size)
{
    ImageGateStringsStatus(LibraryStrings().readingPrefix, spec, buffer, size);
}

void SavingStatusText(const CFileSp& spec, char* buffer, int32_t size)
{
    ImageGateStringsStatus(LibraryStrings().savingPrefix, spec, buffer, size);
}

// ==== Size fitting ==================================================================================

void FitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& outWidth,
             int32_t& outHeight)
{
    // Tested before the empty box, so the order of these early returns decides the cases where
    // several sides are 0.
    if (width == boxWidth && height == boxHeight) {
        outWidth = boxWidth, outHeight = boxHeight;
        return;
    }
    if (boxWidth == 0 && boxHeight == 0) {
        outWidth = width, outHeight = height;
        return;
    }
    // Both values are divisors below, so neither may be 0 past this point.
    if (width == 0 || boxWidth == 0) {
        outWidth = 0, outHeight = boxHeight;
        return;
    }
    // Products in 64 bits: image sides times box sides overflow 32.
    const int64_t w = width, h = height, bw = boxWidth, bh = boxHeight;
    int64_t ow, oh;
    // A box flatter than the image limits the height, otherwise the width limits. An image of 4000
    // x 3000 in 800 x 800 compares 1.0 with 0.75, so the width becomes 800 and the height (3000 *
    // 800 + 2000) / 4000 = 600. Adding half the divisor rounds to nearest: 1000 x 667 in 100 x 100
    // gives 67, not 66.
    if (float(boxHeight) / float(boxWidth) < float(height) / float(width)) {
        oh = bh;
        ow = h != 0 ? (w * bh + h / 2) / h : bw;
    } else {
        ow = bw;
        oh = (h * bw + w / 2) / w;
    }
    // A thin strip of 1 x 5000 in 100 x 100 works out at width (100 + 2500) / 5000 = 0 and is
    // raised to 1. The upper bound keeps the cast to 32 bits from changing the value.
    outWidth = int32_t(ow < 1 ? 1 : ow > INT32_MAX ? INT32_MAX : ow);
    outHeight = int32_t(oh < 1 ? 1 : oh > INT32_MAX ? INT32_MAX : oh);
}

// ==== Time stamps and the paint pump ================================================================

int64_t SecondsStampOf(int64_t unixTime)
{
    const std::time_t t = std::time_t(unixTime);
    std::tm u{};
    // gmtime_r fails when the year does not fit its field; 0 then stands for no stamp.
    if (!gmtime_r(&t, &u))
        return 0;
    // In 64 bits: the year's term alone passes 2^31 after the year 69.
    return int64_t(u.tm_sec) + 60 * int64_t(u.tm_min) + 3600 * int64_t(u.tm_hour) + 86400 * int64_t(u.tm_mday) +
           2592000 * int64_t(u.tm_mon + 1) + 31104000 * int64_t(u.tm_year + 1900);
}

int64_t SecondsStamp()
{
    return SecondsStampOf(int64_t(std::time(nullptr)));
}

void FormatTimeStamp(char* buffer, int32_t size)
{
    const std::time_t now = std::time(nullptr);
    std::tm u{};
    gmtime_r(&now, &u);
    // Parts have no leading zeros: nine minutes past five gives "5_9_0" for the time. Underscores
    // replace colons, which Windows does not allow in file names.
    std::snprintf(buffer, size_t(size), "%d-%d-%d %d_%d_%d", u.tm_mon + 1, u.tm_mday, u.tm_year + 1900, u.tm_hour,
                  u.tm_min, u.tm_sec);
}

void PumpPaintMessages()
{
    // Windows reports WM_PAINT again as long as a window's update region is not validated, so
    // without a limit one such window would keep this loop running forever. The filter takes paint
    // messages alone, leaving posted mouse and key input in the queue during long work.
    constexpr int32_t kMostPaints = 202;
    MSG msg{};
    for (int32_t i = 0; i < kMostPaints && platform::PeekMessage(msg, 0, WM_PAINT, WM_PAINT, true); ++i)
        platform::DispatchMessage(msg);
}

// ==== Application extension =========================================================================

const char* AppExtensionFor(const char* text)
{
    // Returns either a literal or the caller's own pointer, so the result must not be freed and
    // lives no longer than text. Null comes back as null.
    return text && CompareNoCase(text, "JPEG") == 0 ? ".jpg" : text;
}

int32_t HandleAppExtensionRequest(int16_t selector, SAppExtensionRecord* record)
{
    // A foreign record is left untouched and still gives 0, so the caller cannot tell it from a
    // handled one by the result.
    if (!record || record->code != kAppExtensionCode)
        return kNoErr;
    switch (selector) {
    case 0:
        record->application = CAppl::Appl();
        return kNoErr;
    case 1: {
        // No queue: the image of the export in progress, which is the library's request's.
        CImageQ* queue = record->image ? record->image : LibrarySaveRequest().target;
        // The outcome of the save goes into record->result. The function itself returns 0 even
        // when saving failed.
        record->result = SaveImageForPlugInRequest(queue, AppExtensionFor(record->extension), record->compression,
                                                   record->useTemporaryFile, record->path, record->pathSize);
        return kNoErr;
    }
    default:
        // For example, selector 2 gives 1 and selector 5 gives 4, with the application cleared.
        record->application = nullptr;
        return selector - 1;
    }
}
