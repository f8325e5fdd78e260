#pragma once
// CTexturePreview: a dialog control that draws a procedural texture into an image element in
// two passes, blocks of 4 x 4 pixels first and then pixel by pixel, a few rows per call so the
// dialog stays responsive. The pass in progress lives in the element's user data: word 0 the
// step (4 coarse, 1 fine, 0 nothing to draw), word 1 the next row. The owner starts a preview by
// setting both and calls RenderStep until it answers 26 with the step back at 0.

#include <cstdint>
#include <string>

#include "fulcrum/ui/UIControl.h"
#include "quarn/material/3dTexture.h"

class CImElement;

class CTexturePreview : public CUIControl {
public:
    CTexturePreview() = default;
    ~CTexturePreview() override = default;
    CTexturePreview(const CTexturePreview&) = delete;
    CTexturePreview& operator=(const CTexturePreview&) = delete;

    // Every message is left to the dialog: 1.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Binds the control to the image element of that name below parent (a notify button), puts
    // a hidden "cover" over it and draws a first slice. Always 0; without such an element the
    // control stays unbound.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    // Draws rows for less than 4 ticks: 1 without an element; 26 when nothing is to be drawn,
    // the element is hidden or a pass has just ended (4 moves to 1, 1 to 0); 0 otherwise.
    int32_t RenderStep();

    // A null or empty name keeps none.
    void SetName(const char* name);
    const std::string& Name() const { return name_; }
    CImElement* Element() const { return element_; }
    C3dTexture& Texture() { return texture_; }

private:
    CImElement* element_ = nullptr;
    C3dTexture texture_;
    std::string name_;
};
