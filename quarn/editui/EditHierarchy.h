#pragma once
// CEditHierarchy: the hierarchy dialog, a white list with two scroll buttons, OK and Cancel. It
// opens on an "edit hierarchy" message from outside, modally, and reads and changes nothing.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CImElement;

class CEditHierarchy : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "edit hierarchy";

    CEditHierarchy(CUICmFunction* function, CResourceEnv* env);
    ~CEditHierarchy() override;
    CEditHierarchy(const CEditHierarchy&) = delete;
    CEditHierarchy& operator=(const CEditHierarchy&) = delete;

    // Lays out "edit hierarchy": "ok" and "cancel" with their keys, "list", "scroll up" and
    // "scroll down" as notify buttons; the list's picture is filled white. 0, the layout's error
    // or 6 for a missing element.
    int32_t SetupDialog(CResourceEnv* env) override;
    // "edit hierarchy" from outside sets the dialog up on first use and opens it modally; "ok"
    // and "cancel" close it; the rest is the canvas's. 26 when handled.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    CImElement* List() const { return list_; }

private:
    CImElement* list_ = nullptr;
};

// Makes the dialog: 0, 9 when memory runs out, 13 when the canvas is not valid.
[[nodiscard]] int32_t CreateEditHierarchy(CEditHierarchy*& out, CUICmFunction* function, CResourceEnv* env);
