#pragma once
// CColorPicker: the program's modal colour dialog (layout "color picker" of "colorpicker.dat").
// It edits a swatch's colour as three components of 0 to 255 in one of four colour models (RGB,
// HSV, HLS, CMY), each with a gradient bar to drag on and a typed field; the colour box shows
// the opening colour in its left half and the new colour in its right half, and a drag from it
// samples any colour of the program's windows. OK fills the swatch with the colour and tells the
// swatch's dialog with a kind-4 message from the swatch (second parameter the colour 0x00RRGGBB,
// first parameter 1, XY0 the opening click); Cancel sends nothing. One picker exists, made at
// start-up, reachable through CColorPicker::Current().
//
// HandleColorSwatchClick is what a swatch's press does with Option held: it opens the picker on
// the swatch's colour.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/mateditors/ColourPickerDrag.h"

class CAppl;
class CImage;
class CImCanvas;
class CImElement;

class CColorPicker : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "color picker";
    enum EModel : int32_t { kRGB = 0, kHSV = 1, kHLS = 2, kCMY = 3 };
    static constexpr const char* kModelButtons[4] = {"rgb button", "hsv button", "hls button", "cmy button"};
    // The marker drawn on each bar at its component.
    static constexpr int32_t kMarkerWidth = 10, kMarkerHeight = 19, kMarkerOrigin = -2;

    CColorPicker(CUICmFunction* commands, CResourceEnv* env, CAppl* appl);
    ~CColorPicker() override;

    // The program's picker, null before it is made.
    static CColorPicker* Current();
    // The application the picker was made in.
    CAppl* Appl() const { return appl_; }

    // Lays out "color picker" and binds its elements; makes the hue strip canvas, the colour
    // box's and the bars' images. 0, the layout's error, or 9 when an image or the canvas
    // cannot be made.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The canvas, then the fields inside the rectangle; true while hidden.
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // Prepares the dialog for the swatch: its colour (0x00RRGGBB) as the opening colour, the
    // click point, the colour box filled, the components computed, the keys in "bar text 0".
    void OpenWithColor(CElement* swatch, uint32_t colour, const C2iVector& point);
    // The components of the current colour in the model, the bars and fields redrawn.
    void ComputeComponents(int32_t model);
    // The colour from the components of the current model; the colour box's right half follows.
    void ApplyComponents(int32_t model);
    // The gradient of each bar with the other two components fixed, then the markers.
    void DrawBars();
    void DrawMarkers();

    uint32_t Colour() const { return uint32_t(red_) << 16 | uint32_t(green_) << 8 | uint32_t(blue_); }
    int32_t Model() const { return model_; }
    int32_t Component(int i) const { return i >= 0 && i < 3 ? components_[i] : 0; }
    CElement* Swatch() const { return swatch_; }
    CImage* BarImage(int i) const { return i >= 0 && i < 3 ? barImages_[i] : nullptr; }
    CImage* BoxImage() const { return boxImage_; }
    CImage* MarkerImage() const { return marker_; }
    CImCanvas* HueStrip() const { return hueStrip_; }
    CTextEdit* Field(int i) const;
    CElement* FocusField() const { return focusField_; }

    // The components (0 to 255, truncated) of an 0x00RRGGBB colour in a model, and back.
    static void ComponentsOf(uint32_t colour, int32_t model, int32_t out[3]);
    static uint32_t ColourOf(const int32_t components[3], int32_t model);

    // The buttons (OK, Cancel, the four models): the pressed picture while held inside, and on a
    // release inside a kind-1 message to the picker itself. The picker opens over other dialogs,
    // whose previews would claim a message sent round every window over them.
    static int32_t DialogButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Element procedures: a bar's drag (kind-3 messages with the pointer's x, 0 to 255, when it
    // changes); a field's click (takes the keys); its pointer (the I-beam over a focused field);
    // its keys (the field's callback).
    static int32_t BarDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FieldButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FieldPointer(CElement* element, const C2iVector& point);
    static int32_t FieldKey(void* userData, LPARAM* keyData, CPlatformData& event);
    // The colour box's press: samples the screen under the pointer as kind-3 messages.
    static int32_t SampleColor(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    bool MakeMarker_();
    int32_t MakeWhiteImage_(CImElement* element, CImage*& image);
    void FillBox_(uint32_t colour, bool wholeBox);
    void ShowComponentFields_();
    void SetComponentField_(int i);
    void FocusFirstField_();
    void Close_();
    int32_t Ok_();

    int32_t red_ = 0, green_ = 0, blue_ = 0;
    int32_t components_[3] = {0, 0, 0};
    int32_t model_ = kRGB;
    CImElement* barElements_[3] = {nullptr, nullptr, nullptr};
    CImage* barImages_[3] = {nullptr, nullptr, nullptr};
    CTextEditTable fields_;
    CElement* swatch_ = nullptr;
    uint32_t openingColour_ = 0;
    C2iVector openingPoint_;
    CImElement* barInfo_ = nullptr;
    CImElement* colorBox_ = nullptr;
    CImage* boxImage_ = nullptr;
    CImage* marker_ = nullptr;
    CImage* hueStripImage_ = nullptr;
    CImCanvas* hueStrip_ = nullptr;
    CElement* focusField_ = nullptr;
    uint32_t openedModality_ = 0;
};

// The Option press on a colour swatch (an image element whose colour is its user datum 0, or its
// own colour word when that is 0): opens the program's colour picker on the swatch's colour
// with the keys in its first field. 0 while the picker is already shown, else 26. (With Control
// held as well the same picker opens: the desktop has no system colour dialog.)
int32_t HandleColorSwatchClick(CElement* swatch, const C2iVector& point);
// Gives the canvas's element "color picker" a light grey image of its size: 9 when the image
// cannot be made, 2 without the element, else the attachment's result.
int32_t MakeColorPickerSwatch(CUIHostCanvas* canvas, CImage*& image, CImElement*& element);

// A screen-sampling drag that shows the picker's hue strip (the colour field) beside the element,
// kept on the desktop, while the button is held: its hue bar picks the hue the field shows.
class CHueStripPickHost : public CColourPickerHost {
public:
    void ShowStrip(const CiRect& element) override;
    void RepaintStrip(double hue) override;
    void HideStrip() override;
};
