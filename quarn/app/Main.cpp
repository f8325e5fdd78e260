// The program's entry: the command line, as one text, goes to QuarnMain.

#include <string>

#include "platform/FatalSignals.h"
#include "quarn/app/QuarnApp.h"

int main(int argc, char** argv)
{
    // A crash or an abort is told on the error output before the process ends.
    platform::ReportFatalSignals("Quarn");
    // Arguments with blanks are quoted again, so that the text splits as it was given.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!commandLine.empty())
            commandLine += ' ';
        if (argument.find_first_of(" \t") != std::string::npos)
            commandLine += '"' + argument + '"';
        else
            commandLine += argument;
    }
    return QuarnMain(commandLine.c_str());
}
