// quarn-uires: compiles one user-interface resource source into its .dat file.
//   quarn-uires SOURCE.yaml -o OUT.dat [--global system.dat] [--depfile OUT.d]
// A failed check prints "file:line: error: reason" and exits with 1, leaving OUT.dat alone.

#include "tools/uires/ScratchAppl.h"
#include "tools/uires/UiCompiler.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: quarn-uires SOURCE.yaml -o OUT.dat [--global system.dat] [--depfile OUT.d]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    uires::SCompileOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue)
            options.output = argv[++i];
        else if (arg == "--global" && hasValue)
            options.global = argv[++i];
        else if (arg == "--depfile" && hasValue)
            options.depfile = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && options.source.empty())
            options.source = arg;
        else
            return Usage();
    }
    if (options.source.empty() || options.output.empty())
        return Usage();

    // The records are built in the scratch environment of a headless application.
    const int status = RunInScratchAppl("quarn-uires", [&](CSpoolSys*) {
        try {
            uires::Compile(options);
        } catch (const uires::CUiError& e) {
            const uires::SSrcLoc& at = e.Where();
            std::fprintf(stderr, "%s:%d: error: %s\n", at.file.c_str(), at.line, e.Reason().c_str());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: error: %s\n", options.source.c_str(), e.what());
            return 1;
        }
        return 0;
    });
    return status;
}
