/*
 * Gathers the parts of a message in one shared string stream, under a mutex that a DiagLine holds
 * for its lifetime, and writes them to stderr in one call when the line ends.
 */
#include "plugins/terrainsaver/mesh/Diagnostics.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace yqk {

namespace {

std::mutex& DiagnosticsMutex_()
{
    static std::mutex mutex;
    return mutex;
}

std::ostringstream& DiagnosticsText_()
{
    static std::ostringstream text;
    return text;
}

}  // namespace

DiagLine::DiagLine() : lock_(DiagnosticsMutex_()) {}

DiagLine::~DiagLine()
{
    // Zero once EndLine has emptied the stream, so a finished line is not written twice.
    if (DiagnosticsText_().tellp() > 0)
        EndLine();
}

std::ostream& DiagLine::Stream_()
{
    return DiagnosticsText_();
}

void DiagLine::EndLine()
{
    std::string line = DiagnosticsText_().str();
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
    DiagnosticsText_().str(std::string());
    DiagnosticsText_().clear();
}

DiagLine STR()
{
    return DiagLine();
}

DiagLine& endl(DiagLine& line)
{
    line.EndLine();
    return line;
}

}  // namespace yqk
