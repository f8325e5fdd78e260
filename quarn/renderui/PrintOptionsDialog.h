#pragma once
// CPrintOptionsDialog: the print options ("Page Setup", layout "print options" of
// "printoptions.dat"): the picture centred on the page or not, the number of copies and the
// resolution, 72 dots an inch or typed. It opens with the print settings; OK stores them unless
// a value is refused (fewer than one copy, under 72 dots an inch), when a message says why and
// the dialog stays open; Cancel stores nothing. It runs modally over the program's windows.

#include <cstdint>
#include <functional>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/renderui/PrintImage.h"

class CImElement;

class CPrintOptionsDialog : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "print options";
    static constexpr const char* kFile = "printoptions.dat";

    // The program's dialog, null before it is made.
    static CPrintOptionsDialog* sPrintOptions;
    // Shows a refused value's message with its title (the system's message box when null).
    static std::function<void(const char* text, const char* title)> sShowMessage;

    CPrintOptionsDialog(CUICmFunction* commands, CResourceEnv* env);
    ~CPrintOptionsDialog() override;

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // The entries shown (the centre box, the copies, the resolution's choice and number).
    void Show(const SPrintOptionsEntry& entry);
    // The entries as the dialog holds them now.
    SPrintOptionsEntry Entry() const;
    // OK: true when the settings took the entries (the dialog closes); false after the message.
    bool Accept();
    // Opens the dialog with the settings; 26 when it cannot be shown.
    int32_t Open();

private:
    void ShowChecks_();
    void Close_();

    CTextEditTable fields_;
    CImElement* centre_ = nullptr;
    CImElement* defaultDpi_ = nullptr;
    CImElement* customDpi_ = nullptr;
    CElement* copiesElement_ = nullptr;
    CElement* dpiElement_ = nullptr;
    SPrintOptionsEntry entry_;
};

// The print options dialog over the program (made, from "printoptions.dat" beside the program,
// on first use with the command function given): 0, or 26 when it cannot be shown.
int32_t RunPrintOptionsDialog(CUICmFunction* commands = nullptr);
// Deletes the dialog RunPrintOptionsDialog made and its resources.
void ReleasePrintOptionsDialog();
