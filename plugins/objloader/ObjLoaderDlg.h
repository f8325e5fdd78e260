#pragma once
// The OBJ import's options dialog: how the meshes of the file are grouped (by material, by OBJ
// group, or by both), laid out from "obj import" of the plug-in's "objloader.dat". Each choice is
// a check mark shown at opacity 1 when chosen and hidden (0) otherwise.

#include "plugins/common/ShadowHostCanvas.h"

#include <cstdint>

class CImElement;
class CResourceEnv;
struct PluginHostTable;

class CObjLoaderDlg : public CModalHostCanvas {
public:
    static constexpr const char* kLayoutName = "obj import";
    static constexpr const char* kChoiceNames[3] = {"material check", "obj group check", "obj group material check"};

    CObjLoaderDlg();
    ~CObjLoaderDlg() override;

    bool ShowWithShadow(bool unused) override;
    int32_t BuildFromRes(CResourceEnv* env) override;
    int32_t ElementCommand(const char* name, const char* className, const char* group) override;

    // Keeps the host's table; a non-null one makes the dialog ready to run.
    void SetHost(const PluginHostTable* host);
    // Runs the dialog modally: 0 accepted, 24 cancelled, 13 without a host.
    int32_t RunDialog();
    void ShowCentred(bool erase);
    int32_t EndDialog();

    // The grouping mode: 1 by material, 2 by OBJ group, 3 by both.
    int32_t Mode() const { return mode_; }
    int32_t Result() const { return result_; }
    CImElement* Choice(int index) const { return index >= 0 && index < 3 ? choices_[index] : nullptr; }

    // Reads the mode from the shown choice (read), or shows the mode's choice (!read).
    void SyncChoices(bool read);

    // The choice elements' button procedure: toggles the mark, then hands the command on.
    static int32_t ChoiceButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

private:
    bool ready_ = false;
    const PluginHostTable* host_ = nullptr;
    int32_t result_ = 0;
    CImElement* choices_[3] = {};
    int32_t mode_ = 3;
};

// The dialog built from the resources, or null when they are missing or the build fails.
CObjLoaderDlg* CreateObjLoaderDlg(CResourceEnv* env);
