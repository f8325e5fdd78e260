/*
 * Routes kernel messages to a message box or an appended log line, and answers small queries about
 * the OS, the clocks and the display. The info, warning and error calls meet in GarnetDeliver,
 * where useErrorLog picks the route; abort and assertion messages go straight to GarnetMessageBox
 * because they need an answer or must be seen. An installed sink replaces the platform box for all
 * of them. The log path and the open fpErrors stream are shared state, so changing the path has to
 * close the stream.
 */
#include "garnet/kernel/GarnetDiagnostics.h"

#include "platform/GLContext.h"
#include "platform/MessageAsk.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include <sys/utsname.h>

// The kernel's styles and answers are the platform's values.
static_assert(uint32_t(kGarnetYesNo) == uint32_t(platform::MB_YESNO) &&
              uint32_t(kGarnetAbortRetryIgnore) == uint32_t(platform::MB_ABORTRETRYIGNORE));
static_assert(int32_t(kGarnetAnswerOk) == int32_t(platform::IDOK) &&
              int32_t(kGarnetAnswerAbort) == int32_t(platform::IDABORT) &&
              int32_t(kGarnetAnswerRetry) == int32_t(platform::IDRETRY) &&
              int32_t(kGarnetAnswerIgnore) == int32_t(platform::IDIGNORE) &&
              int32_t(kGarnetAnswerYes) == int32_t(platform::IDYES) &&
              int32_t(kGarnetAnswerNo) == int32_t(platform::IDNO));

unsigned char useErrorLog = 0;
FILE* fpErrors = nullptr;

namespace {

GarnetMessageSink garnetMessageSink = nullptr;
std::string& GarnetLogPathStorage()
{
    static std::string path = "garnetError.log";
    return path;
}

// Appends one line "<time> - <severity> - <text>" to the log, or shows a message box.
void GarnetDeliver(const char* severity, const char* text)
{
    if (text == nullptr)
        text = "";
    if (useErrorLog == 0) {
        GarnetMessageBox(text, severity, kGarnetIconInformation);
        return;
    }
    // The file is opened on demand in append mode, so earlier lines survive. If opening fails,
    // fpErrors stays null, this message is dropped and the next one tries again.
    if (fpErrors == nullptr)
        fpErrors = std::fopen(GarnetErrorLogPath().c_str(), "a");
    if (fpErrors == nullptr)
        return;
    std::fprintf(fpErrors, "%s - %s - %s\n", getStringTime(), severity, text);
    // Flushing after each line keeps the log complete even if the process dies right after the
    // message.
    std::fflush(fpErrors);
}

// Formats with the caller's format and one value into a buffer sized to the result.
template <typename T>
void GarnetDeliverFormatted(const char* severity, const char* format, T value)
{
    if (format == nullptr)
        return;
    // This first pass writes nothing and returns the length without the terminator: "n=%ld" with
    // 42 gives 4, so the buffer gets 5 bytes. The format must suit the type of value, as nothing
    // here checks it.
    const int n = std::snprintf(nullptr, 0, format, value);
    if (n < 0)
        return;
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, value);
    GarnetDeliver(severity, buffer.data());
}

bool GarnetUnderDebugger()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The prefix is 10 characters long, so parsing starts just after the colon and atoi skips the
    // tab: "TracerPid:\t1234" yields 1234, a tracer. A value of 0 means no debugger. If the file
    // can't be read the loop never runs and the answer is false.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

} // namespace

void SetGarnetMessageSink(GarnetMessageSink sink) { garnetMessageSink = sink; }

int32_t GarnetMessageBox(const char* text, const char* caption, uint32_t style)
{
    if (garnetMessageSink != nullptr)
        return garnetMessageSink(text, caption, style);
    // Style and answer cross over unconverted, which is why the assertions at the top tie the
    // kernel's values to the platform's.
    return platform::AskMessageBox(text, caption, style);
}

void SetGarnetErrorLogPath(const std::string& path)
{
    // GarnetDeliver opens a file only while fpErrors is null, so without this reset messages would
    // keep going to the old path.
    if (fpErrors != nullptr) {
        std::fclose(fpErrors);
        fpErrors = nullptr;
    }
    GarnetLogPathStorage() = path;
}

const std::string& GarnetErrorLogPath() { return GarnetLogPathStorage(); }

void infoMsg(const char* text) { GarnetDeliver("GARNET INFO", text); }
void infoMsg(const char* format, const char* s) { GarnetDeliverFormatted("GARNET INFO", format, s ? s : ""); }
void infoMsg(const char* format, long value, unsigned long) { GarnetDeliverFormatted("GARNET INFO", format, value); }
void infoMsg(const char* format, float value, unsigned long)
{
    // Widening here shares the template instance with the double overload; a variadic call
    // promotes float to double anyway, so the same formats work.
    GarnetDeliverFormatted("GARNET INFO", format, static_cast<double>(value));
}
void infoMsg(const char* format, double value, unsigned long) { GarnetDeliverFormatted("GARNET INFO", format, value); }
void warningMsg(const char* text) { GarnetDeliver("GARNET WARNING", text); }
void errorMsg(const char* text) { GarnetDeliver("GARNET ERROR", text); }

void abortMsg(const char* text)
{
    const int32_t answer = GarnetMessageBox(text ? text : "", "GARNET ABORT", kGarnetIconError | kGarnetAbortRetryIgnore);
    if (answer == kGarnetAnswerAbort)
        std::exit(EXIT_FAILURE);
}

// Returns with p still null if the user picks Retry or Ignore, so the caller can't take a return
// as proof of a valid pointer.
void VerifyMemA(const void* p, const char* text)
{
    if (p == nullptr)
        abortMsg(text);
}

void VerifyMemW(const void* p, const char* text)
{
    if (p == nullptr)
        warningMsg(text);
}

void VerifyMemI(const void* p, const char* text)
{
    if (p == nullptr)
        infoMsg(text);
}

void garnetCallAssert(const char* file, int line, const char* caption)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "file [%s]  line [%ld]", file ? file : "", static_cast<long>(line));
    GarnetMessageBox(buffer, caption ? caption : "", kGarnetIconInformation);
}

void garnetVerifyOS_(const char* text, uint32_t value)
{
    static char buffer[512];
    std::snprintf(buffer, sizeof buffer, "== VerifyOS: [%s]-[%u] - Code: [%d]\r\n", text ? text : "", value, 0);
    const int32_t answer = GarnetMessageBox(buffer, "Assertion Failed! Click YES to Debug.", kGarnetIconError | kGarnetYesNo);
    if (answer == kGarnetAnswerYes) {
        std::fputs(buffer, stderr);
        // SIGTRAP ends a process that nobody is tracing, so it is raised only under a debugger;
        // otherwise Yes just prints the text to stderr.
        if (GarnetUnderDebugger())
            std::raise(SIGTRAP);
    }
}

// Reads errno at the time of the call, so call it directly after the failure, before another
// library call can change it.
void GarnetGetLastSystemError() { GarnetMessageBox(std::strerror(errno), "GetLastError", kGarnetIconInformation); }

const char* GarnetVersionString()
{
    static char buffer[512];
    // The result looks like "Garnet  v7.2 DLL", a newline, then the system name and release.
    // getOSVersion fills a separate buffer of 400 bytes, so its text fits here whole.
    std::snprintf(buffer, sizeof buffer, "Garnet %s%s%s\n%s", " v7.2", "", " DLL", getOSVersion());
    return buffer;
}

const char* getOSVersion()
{
    static char buffer[400];
    utsname name{};
    if (uname(&name) != 0)
        std::snprintf(buffer, sizeof buffer, "Unknown OS");
    else
        std::snprintf(buffer, sizeof buffer, "%s %s", name.sysname, name.release);
    return buffer;
}

const char* getStringTime()
{
    static char buffer[64];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets. Nanoseconds are cut, not
    // rounded, to milliseconds: 123456789 gives 123. 5 March 2024 prints as "03/05/2024", in UTC.
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%4d - %02d:%02d:%02d.%03d", utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return buffer;
}

float getRealTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // 01:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5. The value drops back to 0 at midnight, so
    // a difference taken across it is negative.
    return static_cast<float>(utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec) +
           static_cast<float>(now.tv_nsec / 1000000) / 1000.0f;
}

float getMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps as an unsigned 32-bit millisecond count.
    const uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
    // A float holds whole numbers exactly up to 16777216, about 4.7 hours in milliseconds; larger
    // counts are rounded.
    return static_cast<float>(ms);
}

uint32_t GetDesktopBPP()
{
    return uint32_t(platform::DesktopBitsPerPixel());
}
