#pragma once
// The kernel's own messages by severity, to a message box or to the error log, and a few
// diagnostic queries. Not guarded: called from the kernel's single thread.

#include <cstdint>
#include <cstdio>
#include <string>

// 0: messages go to message boxes; otherwise they are appended to the error log.
extern unsigned char useErrorLog;
// The error log, opened on the first logged message and left open.
extern FILE* fpErrors;

// Message-box answers and styles the kernel uses.
enum : uint32_t {
    kGarnetIconInformation = 0x40,
    kGarnetIconError = 0x10,
    kGarnetAbortRetryIgnore = 0x2,
    kGarnetYesNo = 0x4,
};
enum : int32_t {
    kGarnetAnswerOk = 1,
    kGarnetAnswerAbort = 3,
    kGarnetAnswerRetry = 4,
    kGarnetAnswerIgnore = 5,
    kGarnetAnswerYes = 6,
    kGarnetAnswerNo = 7,
};

// Shows a message box (text, caption, style) and returns the answer: by default the system's
// box on a display, else standard error with the harmless answer (Ignore, No, OK). A sink
// installed in its place takes every message; a null sink restores the default.
using GarnetMessageSink = int32_t (*)(const char* text, const char* caption, uint32_t style);
void SetGarnetMessageSink(GarnetMessageSink sink);
int32_t GarnetMessageBox(const char* text, const char* caption, uint32_t style);

// Where the error log is written: "garnetError.log" in the working directory unless set.
// Setting it closes an open log.
void SetGarnetErrorLogPath(const std::string& path);
const std::string& GarnetErrorLogPath();

void infoMsg(const char* text);
void infoMsg(const char* format, const char* s);
// `extra` is the caller's allowance for the formatted number; the text is sized to fit whatever
// it needs.
void infoMsg(const char* format, long value, unsigned long extra);
void infoMsg(const char* format, float value, unsigned long extra);
void infoMsg(const char* format, double value, unsigned long extra);
void warningMsg(const char* text);
void errorMsg(const char* text);
// Always a message box. Abort ends the process with a failure status; Retry and Ignore return.
void abortMsg(const char* text);
// When p is null, text is reported as an abort, a warning or an info message.
void VerifyMemA(const void* p, const char* text);
void VerifyMemW(const void* p, const char* text);
void VerifyMemI(const void* p, const char* text);
void garnetCallAssert(const char* file, int line, const char* caption);
void garnetVerifyOS_(const char* text, uint32_t value);
void GarnetGetLastSystemError();

// Memory-validation hooks that do nothing.
inline int32_t ValidateSize() { return 0; }
inline void AllocValidate(void**, unsigned int& n) { n = 0; }
inline void FreeValidate(void**, unsigned int& n) { n = 0; }

// Each returns a static buffer overwritten by the next call.
const char* GarnetVersionString();
const char* getOSVersion();
const char* getStringTime();
// Seconds since midnight UTC.
float getRealTime();
// Milliseconds of the monotonic clock.
float getMilliseconds();
uint32_t GetDesktopBPP();
