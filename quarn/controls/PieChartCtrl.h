#pragma once
// CPieChartCtrl: the proportions of named entries as a pie, a control bound to one element of a
// resource-built dialog. The element's descendant image element (the background, "pie bk" unless
// told otherwise) shows the pie: each drawing starts from a copy of the background's picture as
// the dialog laid it out, tints every pixel inside the circle by its sector and labels each
// sector with its name and share. A press on a sector makes its entry the current one; a vertical
// drag then changes its share (up raises it, 1000 pixels the whole range), the others making
// room so that the shares always sum to 1. Every pick and step is reported through the control's
// callback (kValueChanged, 0x1001). The instancing lab's brush page uses it for the brush species.

#include <cstdint>
#include <memory>
#include <string>

#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/UIControl.h"
#include "quarn/edit/BrushSpecies.h"

class CElement;
class CImage;
class CImElement;
class CPlatformData;
class CUIHostCanvas;
class CUIMessage;

// Draws the pie of the shares into picture, starting from pristine (a picture of the same size):
// every pixel inside the circle has its RGB multiplied by its sector's colour (hue = the sector's
// place from 1 x 360 / the entry count, saturation 1 - its share, value 1); each entry is then
// labelled "name 12.5%" half way out along the middle of its sector, with labels when given.
// False when a picture cannot be reached or the sizes differ.
bool DrawPieChart(CImage& picture, CImage& pristine, const BrushSpeciesMap& shares, CFoStyle* labels);

template <class K, class E>
class CPieChartCtrl : public CUIControl, public CBrushSpeciesChart {
public:
    static constexpr uint32_t kCtrlMsgValueChanged = 0x1001;
    static constexpr const char* kDefaultBackgroundName = "pie bk";

    CPieChartCtrl() = default;
    // The background element shows no picture any more; the control's pictures are freed.
    ~CPieChartCtrl() override;
    CPieChartCtrl(const CPieChartCtrl&) = delete;
    CPieChartCtrl& operator=(const CPieChartCtrl&) = delete;

    // Binds the control to the element named name (under parent, else anywhere in the canvas),
    // installs ButtonProc on it and keeps the control in its user datum 0; attribute bit 1 set.
    // The background's picture is copied as the pristine one and the background shows a picture
    // of the control's own from now on. Draws. 0 (also without such an element).
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    // The background shown with attribute bit 1, hidden without; the pie drawn from the pristine
    // picture; the background redrawn.
    virtual void Draw();
    // A press inside the background's rectangle tracks the sector under it; else 0.
    virtual int32_t HandleButton(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data);
    // With attribute bit 1 and a table that is not empty: the entry of the sector under point
    // becomes current and is reported, then each vertical move while the button stays down
    // changes its share (redrawn once it moved more than 0.001 from where it started) and is
    // reported, and the release is reported; the pointer hidden meanwhile and put where the drag
    // ended. 0.
    virtual int32_t TrackSector(CImElement* background, CElement* element, CElement*& target, const C2iVector& point,
                                CPlatformData& data);
    // 0: the chart takes no messages of the dialog.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Draws, then redraws the element.
    void Invalidate() override;
    void Redraw() override { Draw(); }

    // 0 when the element is not active, else the control's (user datum 0) HandleButton.
    static int32_t ButtonProc(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data);

    void SetBackgroundName(const char* name) { SetText_(backgroundName_, name); }
    const std::string& BackgroundName() const { return backgroundName_; }
    const std::string& ElementName() const { return elementName_; }
    CElement* Element() const { return element_; }
    CImElement* Background() const { return background_; }
    // The picture the background shows (the control's), and the pristine one; null before Create.
    CImage* Picture() const { return picture_.get(); }
    CImage* Pristine() const { return pristine_.get(); }
    // The labels' style: "helvetica bold" of the application's resources, 12 point, opaque black;
    // null when the font cannot be had (no labels then).
    CFoStyle* LabelStyle() const { return labelStyle_.get(); }

private:
    std::string backgroundName_;
    CElement* element_ = nullptr;
    CImElement* background_ = nullptr;
    std::string elementName_;
    std::unique_ptr<CImage> pristine_;
    std::unique_ptr<CImage> picture_;
    std::unique_ptr<CFoStyle> labelStyle_;
};

extern template class CPieChartCtrl<std::string, Instancing::CPieElement>;
using CBrushPieChart = CPieChartCtrl<std::string, Instancing::CPieElement>;
