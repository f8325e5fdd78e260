/*
 * Answers questions through an installed function or a fixed Yes, and writes debug text to stderr.
 * BreakIntoDebugger relies on IsBeingDebugged, which reads the tracer's process id from /proc.
 */
#include "platform/Dialogs.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::atomic<BoxAnswerer> gAnswerer{nullptr};

} // namespace

void SetBoxAnswerer(BoxAnswerer answerer)
{
    gAnswerer.store(answerer);
}

BoxAnswer AskYesNoCancel(const char* title, const char* text)
{
    if (BoxAnswerer answerer = gAnswerer.load())
        return answerer(title, text);
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    return BoxAnswer::Yes;
}

void DebugOutput(const char* text)
{
    if (text)
        std::fputs(text, stderr);
}

bool IsBeingDebugged()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // The id is 0 when no process traces this one; strtol skips the blank before it.
            traced = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

void BreakIntoDebugger()
{
    // Untraced, SIGTRAP's default action would end the process.
    if (IsBeingDebugged())
        std::raise(SIGTRAP);
}

} // namespace platform
