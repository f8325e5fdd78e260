/*
 * Turns Win32 and errno values into the framework's own codes, finds a text for a code, and
 * reports notifications and failed assertions. Descriptions come from a fixed table or from an
 * installed text procedure, whose answer takes precedence. Each notification or assertion that is
 * not suppressed is formatted into one shared line and sent to the debugger's output; a
 * notification then asks the user, while an assertion breaks at once. The OS variants take their
 * code from err_, so it must be set before they are called. Fatality_ stands apart: it tells the
 * host and ends the process.
 */
#include "fulcrum/core/ErrorReport.h"

#include "fulcrum/core/HostServices.h"
#include "platform/Dialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// One value for the whole process, not one per thread. The OS reports read it when they run, so a
// later failure overwrites an earlier one.
int32_t err_ = 0;
// Non-zero silences the Notify family completely, debugger output included. Assertions and
// verifications do not look at it.
uint8_t gFulcrumDontNotify_ = 0;
const char* const newline_ = "\r\n";

namespace {

struct SErrorText {
    int32_t code;
    int32_t entry; // number of the same text in the "errors_" list
    const char* text;
};

constexpr SErrorText kErrorTexts[] = {
    {1, 1, "An unexpected error has occurred (generic failure)."},
    {2, 9, "An unexpected error has occurred (invalid format)."},
    {3, 10, "An unexpected error has occurred (incorrect version)."},
    {4, 11, "An unexpected error has occurred (invalid tagcode)."},
    {5, 12, "An unexpected error has occurred (invalid keycode)."},
    {6, 13, "An unexpected error has occurred (object not found)."},
    {7, 14, "An unexpected error has occurred (object duplicated)."},
    {8, 15, "An unexpected error has occurred (damaged or invalid data)."},
    {9, 16, "An unexpected error has occurred (out of memory)."},
    {10, 17, "An unexpected error has occurred (corrupted memory)."},
    {11, 18, "An unexpected error has occurred (virtual memory)."},
    {12, 19, "An unexpected error has occurred (expansion error)."},
    {13, 20, "An unexpected error has occurred (failed creation)."},
    {14, 21, "An unexpected error has occurred (unexpected type)."},
    {15, 22, "An unexpected error has occurred (unexpected status)."},
    {16, 23, "An unexpected error has occurred (invalid parameter)."},
    {17, 24, "An unexpected error has occurred (object in use)."},
    {18, 25, "An unexpected error has occurred (object busy)."},
    {19, 26, "An unexpected error has occurred (too many entries)."},
    {20, 27, "An unexpected error has occurred (not enough entries)."},
    {21, 28, "An unexpected error has occurred (buffer size error)."},
    {22, 29, "An unexpected error has occurred (invalid size)."},
    {23, 30, "An unexpected error has occurred (invalid nesting)."},
    {28, 31, "This feature has not yet been implemented."},
    {29, 32, "A file error has occurred (damaged composite file)."},
    {30, 33, "An unexpected error has occurred (impossible to expand)."},
    {100, 34, "A file error has occurred (composite file expected)."},
    {110, 35, "Unable to link fulcrum code fragments (no default system)."},
    {120, 36, "There was not enough memory to fully update the canvas."},
    {121, 37, "An unexpected error occurred while updating the canvas."},
    {-34, 6, "A disk error has occurred (disk full)."},
    {-36, 2, "A file error has occurred (damaged media)."},
    {-39, 3, "A file error has occurred (unexpected end-of-file)."},
    {-43, 4, "A file error has occurred (file not found)."},
    {-54, 8, "An unexpected error has occurred (permission error)."},
    {-120, 7, "A disk error has occurred (invalid path or directory)."},
};

// Passes through FormatWithCode, whose answer is not checked for this text, so it must keep
// exactly one integer conversion.
constexpr const char* kOtherErrorText = "An unexpected error (code %d) has occurred.";

const SErrorText* FindErrorText(int32_t code)
{
    for (const SErrorText& e : kErrorTexts)
        if (e.code == code)
            return &e;
    return nullptr;
}

FulcrumErrorTextProc_ gErrorTextProc = nullptr;

// Copies as many bytes as fit and always terminates: with size 4, "abcdef" becomes "abc". The size
// must be at least 1, because size - 1 would wrap around for 0.
void ErrorReportCopyText(char* buffer, size_t size, const char* text)
{
    size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// Fills a text that holds exactly one integer conversion ("%d" or "%i"; "%%" stands for
// itself) with the code. Answers false for any other text, which then is not used.
bool FormatWithCode(const char* pattern, int32_t code, std::string& out)
{
    // The text is walked by hand instead of being given to printf, so a foreign conversion such as
    // "%s" is rejected and never looks for an argument. With code 7, "50%% %d" gives "50% 7".
    int conversions = 0;
    out.clear();
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[1] == 'd' || p[1] == 'i') {
            out += std::to_string(code);
            ++conversions;
            ++p;
        } else {
            // A lone "%" at the end also arrives here, since p[1] is then the terminator. What was
            // gathered in out so far is left there; the next call clears it.
            return false;
        }
    }
    return conversions == 1;
}

} // namespace

// For places that already know something failed: a zero code must not travel on as success, so it
// becomes kErrGeneric.
int32_t FulcrumError_(int32_t code)
{
    return code == 0 ? kErrGeneric : code;
}

int32_t FulcrumWinError_(int32_t win32Error)
{
    // Several system codes share one answer, so the original cannot be recovered from the result.
    // Codes without a case become kErrGeneric.
    switch (win32Error) {
    case 0:
        return kNoErr;
    case 2: case 3:
        return kErrFileNotFound;
    case 4:
        return kErrTooManyEntries;
    case 5: case 19: case 32: case 33: case 110:
        return kErrPermission;
    case 6: case 7: case 9: case 12: case 13:
        return kErrCorruptedMemory;
    case 8: case 14:
        return kErrOutOfMemory;
    case 15: case 123: case 161: case 206: case 267:
        return kErrInvalidPath;
    case 29: case 30: case 1117: case 1127:
        return kErrDamagedMedia;
    case 38:
        return kErrEndOfFile;
    case 39: case 112:
        return kErrDiskFull;
    case 80:
        return kErrInUse;
    case 87:
        return kErrInvalidParameter;
    case 170:
        return kErrBusy;
    case 183:
        return kErrDuplicated;
    default:
        return kErrGeneric;
    }
}

int32_t FulcrumErrnoError_(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return kNoErr;
    case ENOENT: case ENOTDIR:
        return kErrFileNotFound;
    case EACCES: case EPERM: case EROFS: case ETXTBSY:
        return kErrPermission;
    case EMFILE: case ENFILE:
        return kErrTooManyEntries;
    case ENOMEM:
        return kErrOutOfMemory;
    case EBADF:
        return kErrCorruptedMemory;
    case ENAMETOOLONG: case EINVAL:
        return kErrInvalidPath;
    case EIO:
        return kErrDamagedMedia;
    case ENOSPC: case EDQUOT:
        return kErrDiskFull;
    // Matches the answer for Win32 code 80; only Win32 code 183 yields kErrDuplicated.
    case EEXIST:
        return kErrInUse;
    case EBUSY:
        return kErrBusy;
    default:
        return kErrGeneric;
    }
}

// Reads errno, not a Win32 error, so it must be called before another library call can change that
// value.
int32_t FulcrumWinError_()
{
    return FulcrumErrnoError_(errno);
}

int32_t FulcrumWinE_(int32_t win32Error)
{
    return FulcrumError_(FulcrumWinError_(win32Error));
}

int32_t FulcrumWinE_()
{
    return FulcrumError_(FulcrumWinError_());
}

int32_t FWE_(int32_t win32Error)
{
    return FulcrumWinE_(win32Error);
}

int32_t FWE_()
{
    return FulcrumWinE_();
}

// True only for real errors: neither kNoErr nor a code in the status range, both ends of which
// count as statuses.
bool FulcrumReportError_(int32_t code)
{
    return code != kNoErr && (code < kStatusCancelled || code > kStatusReserved27);
}

// Points to a constant text that the caller must not free, or is null for a code outside the
// table. The installed text procedure is not consulted.
const char* FulcrumBuiltInErrorText_(int32_t code)
{
    const SErrorText* e = FindErrorText(code);
    return e ? e->text : nullptr;
}

// Table entries start at 1, which leaves 0 free to mean "no text": code -34 gives 6, code 28 gives
// 31 and code 24 gives 0.
int32_t FulcrumErrorEntry_(int32_t code)
{
    const SErrorText* e = FindErrorText(code);
    return e ? e->entry : 0;
}

// Null brings back the built-in texts.
void FulcrumSetErrorTextProc_(FulcrumErrorTextProc_ proc)
{
    gErrorTextProc = proc;
}

// Looks the code up, prefers the text procedure's wording and falls back on the built-in one. The
// answer is the caller's buffer, cut to size; a null buffer or a zero size is returned untouched.
char* FulcrumErrorDesc_(int32_t code, char* buffer, size_t size)
{
    if (!HostReady())
        Fatality_(__FILE__, __LINE__, "Invalid application status for error notification.");
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = 0;

    const SErrorText* e = FindErrorText(code);
    char translated[512];
    // For a code outside the table the procedure is asked for entry 0, whose text is expected to
    // be a pattern for the code.
    bool haveTranslation = gErrorTextProc && gErrorTextProc(e ? e->entry : 0, translated, sizeof translated);
    if (haveTranslation)
        translated[sizeof translated - 1] = 0;

    if (e) {
        // Texts of known codes are copied as they stand, so a percent sign in them has no special
        // meaning.
        ErrorReportCopyText(buffer, size, haveTranslation ? translated : e->text);
        return buffer;
    }
    std::string text;
    // A translated pattern that FormatWithCode rejects is dropped in favour of the built-in one,
    // and the second call clears any partial result.
    if (!haveTranslation || !FormatWithCode(translated, code, text))
        FormatWithCode(kOtherErrorText, code, text);
    ErrorReportCopyText(buffer, size, text.c_str());
    return buffer;
}

namespace {

// Report state shared by every report call (all on the user-interface thread).
constexpr size_t kReportBufferSize = 256;
char gReportLine[kReportBufferSize];

// Silenced sites are kept in a ring. The count stops at 64 while the write position goes round, so
// a 65th site replaces the first, which then asks again.
constexpr int kIgnoreSlots = 64;
uint32_t gIgnoredKeys[kIgnoreSlots];
int gIgnoredCount = 0;
int gIgnoreWritePos = 0;

bool IsStatus(int32_t code)
{
    return code >= kStatusCancelled && code <= kStatusReserved27;
}

const char* SafeText(const char* text)
{
    return text ? text : "";
}

// Formats the report line, cut to the buffer, ends it with the line end and sends it to the
// debugger's output.
template <typename... Args>
void WriteReportLine(const char* format, Args... args)
{
    // Keeps space for the line end: 256 - 2 leaves 254, so at most 253 characters are written.
    // With the two of newline_ and the terminator, the longest line fills the buffer exactly.
    size_t room = kReportBufferSize - std::strlen(newline_);
    int n = std::snprintf(gReportLine, room, format, args...);
    // snprintf answers the length it would have needed, so a cut line has to be limited to what
    // was really stored. A negative answer leaves just the line end.
    size_t length = n < 0 ? 0 : (size_t(n) >= room ? room - 1 : size_t(n));
    std::strcpy(gReportLine + length, newline_);
    platform::DebugOutput(gReportLine);
}

bool IsIgnored(uint32_t key)
{
    for (int i = 0; i < gIgnoredCount; ++i)
        if (gIgnoredKeys[i] == key)
            return true;
    return false;
}

// Asks whether to go on, stop in the debugger or silence this site from now on.
void AskAboutSite(const char* file, uint32_t line)
{
    uint32_t key = FulcrumNotifySiteKey_(file, line);
    if (IsIgnored(key))
        return;
    // Large enough for the longest report line (255 characters) plus the prompt with its line
    // number (at most 65).
    char text[352];
    std::snprintf(text, sizeof text, "%s\n[Continue: Yes]  [Debug: No]  [Ignore line %d : Cancel]", gReportLine,
                  int(line));
    switch (platform::AskYesNoCancel("NOTIFICATION!", text)) {
    case platform::BoxAnswer::Yes:
        break;
    case platform::BoxAnswer::No:
        platform::BreakIntoDebugger();
        break;
    case platform::BoxAnswer::Cancel:
        gIgnoredKeys[gIgnoreWritePos] = key;
        gIgnoreWritePos = (gIgnoreWritePos + 1) % kIgnoreSlots;
        if (gIgnoredCount < kIgnoreSlots)
            ++gIgnoredCount;
        break;
    }
}

template <typename... Args>
void Notification(const char* file, uint32_t line, const char* format, Args... args)
{
    if (gFulcrumDontNotify_)
        return;
    // The line is written before the site is checked, so an ignored site still appears in the
    // debugger's output and only its question is dropped. AskAboutSite also shows this same line,
    // which fixes the order.
    WriteReportLine(format, SafeText(file), line, args...);
    AskAboutSite(file, line);
}

// Does not ask and keeps no ignore list: each call stops in the debugger. Formats must begin with
// a string and an unsigned conversion for file and line, followed by those for args.
template <typename... Args>
void Breaking(const char* format, const char* file, uint32_t line, Args... args)
{
    WriteReportLine(format, SafeText(file), line, args...);
    platform::BreakIntoDebugger();
}

// An assertion or verification of err_: silent for the statuses.
void BreakingOS(const char* format, const char* file, uint32_t line)
{
    if (!IsStatus(err_))
        Breaking(format, file, line, int(err_));
}

} // namespace

uint32_t FulcrumNotifySiteKey_(const char* file, uint32_t line)
{
    uint32_t hash = 0;
    for (const char* p = SafeText(file); *p; ++p)
        hash += (uint32_t(int32_t(static_cast<signed char>(*p))) * 16451u) & 0xFFFFu;
    return line + 4u * hash;
}

void Notify_(const char* file, uint32_t line)
{
    Notification(file, line, "-- Notify: [%s]-[%u]");
}

void NotifyN_(const char* file, uint32_t line, int32_t value)
{
    Notification(file, line, "-- NotifyN: [%s]-[%u] - [%d]", int(value));
}

void NotifyU_(const char* file, uint32_t line, uint32_t value)
{
    Notification(file, line, "-- NotifyU: [%s]-[%u] - [%u]", unsigned(value));
}

void NotifyH_(const char* file, uint32_t line, uint32_t value)
{
    Notification(file, line, "-- NotifyH: [%s]-[%u] - [$%X]", unsigned(value));
}

void NotifyF_(const char* file, uint32_t line, double value)
{
    Notification(file, line, "-- NotifyF: [%s]-[%u] - [%f]", value);
}

void NotifyR_(const char* file, uint32_t line, const char* text)
{
    Notification(file, line, "-- NotifyR: [%s]-[%u] - [%s]", SafeText(text));
}

void NotifyOS_(const char* file, uint32_t line)
{
    // Statuses such as a cancellation are not worth a notification, so they leave no line in the
    // debugger's output either.
    if (gFulcrumDontNotify_ || IsStatus(err_))
        return;
    Notification(file, line, "-- NotifyOS: [%s]-[%u] - Code: [%d]", int(err_));
}

void Assert_(const char* file, uint32_t line)
{
    Breaking("== Assert: [%s]-[%u]", SafeText(file), line);
}

void AssertR_(const char* file, uint32_t line, const char* text)
{
    Breaking("== AssertR: [%s]-[%u] - [%s]", SafeText(file), line, SafeText(text));
}

void AssertOS_(const char* file, uint32_t line)
{
    BreakingOS("== AssertOS: [%s]-[%u] - Code: [%d]", file, line);
}

void Verify_(const char* file, uint32_t line)
{
    Breaking("== Verify: [%s]-[%u]", SafeText(file), line);
}

void VerifyR_(const char* file, uint32_t line, const char* text)
{
    Breaking("== VerifyR: [%s]-[%u] - [%s]", SafeText(file), line, SafeText(text));
}

void VerifyOS_(const char* file, uint32_t line)
{
    BreakingOS("== VerifyOS: [%s]-[%u] - Code: [%d]", file, line);
}

// Does not return, and callers rely on that by having no return value after it. The three
// arguments are unused: the host receives a fixed message without file, line or text.
void Fatality_(const char*, uint32_t, const char*)
{
    HostNotifyFatal("The program will be terminated now because of an unrecoverable error.");
    // Ends the process through the normal exit path, so exit handlers and destructors of static
    // objects still run, but those of the callers' local objects do not.
    std::exit(EXIT_FAILURE);
}
