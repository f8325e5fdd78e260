/*
 * Gives a command-line tool a headless application with its spool file in a fresh temporary
 * folder, runs the tool's callback and returns its status after removing the folder.
 */
#include "tools/uires/ScratchAppl.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"

int RunInScratchAppl(const char* tool, const std::function<int(CSpoolSys* scratch)>& work)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string folder = std::string("/tmp/") + tool + "-XXXXXX";
    // mkdtemp replaces the six X characters in the string itself.
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "%s: scratch folder: ", tool);
        std::perror(nullptr);
        return 1;
    }
    int status = 0;
    {
        // This block destroys the application before the folder holding its spool file is removed.
        CHeadlessAppl appl(tool);
        const std::string scratchPath = folder + "/spool.tmp";
        CFileSp scratch(scratchPath.c_str());
        if (!appl.CreateEnvironments(nullptr, nullptr, &scratch)) {
            std::fprintf(stderr, "%s: cannot create the scratch environment\n", tool);
            status = 1;
        } else {
            status = work(appl.SpoolEnv());
            appl.ReleaseResEnv();
            appl.DestroyEnvironments();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
