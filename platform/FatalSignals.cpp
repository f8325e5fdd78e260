#include "platform/FatalSignals.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPreviousActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];
const char* gProgram = "";

const char* FatalSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Only calls that are safe in a signal handler: the text is put together by hand.
void WriteFatalText(const char* text)
{
    (void)!write(STDERR_FILENO, text, std::strlen(text));
}

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    char number[12];
    int n = 0;
    char digits[12];
    for (unsigned v = unsigned(signal); n == 0 || v > 0; v /= 10)
        digits[n++] = char('0' + v % 10);
    for (int i = 0; i < n; ++i)
        number[i] = digits[n - 1 - i];
    number[n] = '\0';
    WriteFatalText(gProgram);
    WriteFatalText(": ended by signal ");
    WriteFatalText(number);
    WriteFatalText(" (");
    WriteFatalText(FatalSignalName(signal));
    WriteFatalText(").\n");
    // The handler from before takes the signal: a fault comes again as the handler returns,
    // a sent signal is sent again.
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        if (kFatalSignals[i] == signal)
            (void)sigaction(signal, &gPreviousActions[i], nullptr);
    if (!info || info->si_code <= 0 || signal == SIGABRT)
        (void)raise(signal);
}

} // namespace

void ReportFatalSignals(const char* program)
{
    gProgram = program ? program : "";
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        struct sigaction action{};
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        (void)sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
    }
}

} // namespace platform
