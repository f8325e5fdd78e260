#pragma once
// CNanoEditor: the nano preview window, a small window laid out from "nano editor" whose one
// element, "nano editor image", shows the small preview picture the control palette renders.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CElement;
class CResourceEnv;
class CUICmFunction;

class CNanoEditor : public CUIHostCanvas {
public:
    static constexpr const char* kLayoutName = "nano editor";
    static constexpr const char* kImageName = "nano editor image";

    CNanoEditor(CUICmFunction* function, CResourceEnv* env);
    ~CNanoEditor() override = default;
    CNanoEditor(const CNanoEditor&) = delete;
    CNanoEditor& operator=(const CNanoEditor&) = delete;

    // Lays out "nano editor" and shows its image element: 0, the layout's error, or 6 when the
    // image element is missing.
    int32_t SetupDialog(CResourceEnv* env) override;
    CElement* Image() const { return image_; }

private:
    CElement* image_ = nullptr;
};

// Makes the nano preview window and sets it up: 9 without memory (out null), 13 when the window
// is not valid (out null), else the set-up's code with out the window (the caller owns it).
int32_t CreateNanoEditor(CNanoEditor*& out, CUICmFunction* function, CResourceEnv* env);
