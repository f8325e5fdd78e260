#pragma once
// Finding, checking and starting the figure-posing program for the link: its installations
// from the registry stand-in (a 32-bit and a 64-bit one), its version from its version utility
// (a packed major.minor.revision.build, at least 3.1.2.23), and its start with the link's
// switch. The choice between two installations is the "choose posewright" dialog's.

#include <cstdint>
#include <string>

#include "fulcrum/ui/UIControl.h"
#include "fulcrum/ui/UIHostCanvas.h"

class CDocWindow;
class CElement;
class CResourceEnv;
class CUICmFunction;
class PosewrightBridge;

class CPosewrightStarter {
public:
    static constexpr const char* kRegistryKey = "SOFTWARE\\Tavin\\Posewright3";
    static constexpr const char* kProgram = "Posewright.exe";
    static constexpr const char* kVersionUtility = "tvcoreutil.exe";
    static constexpr uint32_t kOldestRefused = 50397718;  // 3.1.2.22
    static constexpr uint32_t kVersionWaitMilliseconds = 10000;
    static constexpr const char* kVersionError = "The Posewright Bridge requires Posewright v3.1.2.23 or higher.";

    // choice: 0 any (the 32-bit one first), 1 the 32-bit, 2 the 64-bit installation.
    static std::string GetInstallPath(int32_t choice);
    static bool IsInstalled(int32_t choice);
    // The utility's output as the packed version: leading blanks, then decimal digits.
    static uint32_t ParseVersion(const std::string& output);
    // 0 started; 1 otherwise (with the error told through notify when given).
    int32_t StartPosewright(int32_t choice, void (*notify)(const char*) = nullptr);
    bool IsPosewrightRunning() const;
    void EndPosewright();
    int32_t Process() const { return pid_; }

private:
    int32_t pid_ = 0;
};

// The choice of installation when both exist: 1 the 32-bit, 2 the 64-bit one.
class CChoosePosewright : public CUIHostCanvas {
public:
    // The program's dialog (made by the palette manager), or null.
    static CChoosePosewright* sProgramChooser;

    CChoosePosewright(CUICmFunction* function, CResourceEnv* env);
    ~CChoosePosewright() override;
    CChoosePosewright(const CChoosePosewright&) = delete;
    CChoosePosewright& operator=(const CChoosePosewright&) = delete;

    int32_t SetupDialog(CResourceEnv* env) override;
    bool Show(bool toFront, bool unused = false) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Bit 0: a 32-bit installation exists; bit 1: a 64-bit one.
    void SetInstallations(uint32_t flags) { flags_ = flags; }
    int32_t Choice() const { return choice_; }
    // 0 after "ok", 24 after "cancel", 26 when a message opened it.
    int32_t Result() const { return result_; }
    // Sets the installations, runs the dialog modally and answers its result.
    int32_t Ask(uint32_t flags);

private:
    CRadioButton radio32_;
    CRadioButton radio64_;
    CUIRadioGroup group_;
    CElement* description32_ = nullptr;
    CElement* description64_ = nullptr;
    CElement* check32_ = nullptr;
    CElement* check64_ = nullptr;
    uint32_t flags_ = 0;
    int32_t choice_ = 1;
    int32_t result_ = 0;
};

// The bridge command: 0 while an earlier run has not returned, 26 when nothing is installed or
// the link was asked to open, 24 when the choice was cancelled.
int32_t SendToPosewright(PosewrightBridge& bridge, CChoosePosewright* chooser, bool collect,
                         void (*notify)(const char*) = nullptr);
