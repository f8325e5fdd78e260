#pragma once
// Host canvases in tests: a headless application with its environments, elements that paint
// one colour and record every drawing call, and a canvas that opens its protected steps.

#include "fulcrum/appl/tests/CanvasResFixture.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"

#include <functional>
#include <memory>
#include <vector>

// One drawing call: who drew which layer over which area (the element's local coordinates).
struct SRenderCall {
    const CElement* element;
    uint32_t layer;
    CiRect area;
};

// Paints its colour over whatever it is asked to draw on layer 0; opaque elements say so.
class CPaintElement : public CElement {
public:
    CPaintElement(const CiRect& location, uint32_t color, bool blitter, std::vector<SRenderCall>* calls = nullptr,
                  bool opaque = false, bool visible = true)
        : CElement(CElemCreate(location, visible, true, blitter)), color_(color), calls_(calls), opaque_(opaque)
    {
    }
    int32_t Render(uint32_t layer, CImage* image) override
    {
        if (calls_)
            calls_->push_back({this, layer, image->LogicalActiveArea()});
        return layer == 0 && !image->SetIVs(color_) ? kErrGeneric : failWith_;
    }
    bool Transparent(CiRect& opaque) override
    {
        opaque = opaque_ ? LocalLocation() : CiRect();
        return !opaque_;
    }
    void FailWith(int32_t code) { failWith_ = code; }

private:
    uint32_t color_;
    std::vector<SRenderCall>* calls_;
    bool opaque_;
    int32_t failWith_ = kNoErr;
};

// Opens the canvas's protected steps and records what it repaints.
class CTestHoCanvas : public CHoCanvas {
public:
    using CHoCanvas::CHoCanvas;
    using CHoCanvas::HandleButtonDown;
    using CHoCanvas::HandleKeyDown;
    using CHoCanvas::HandlePointer;
    using CHoCanvas::PoRender;
    using CHoCanvas::PoRerender;
    using CHoCanvas::ReplaceHoElement_;
    bool Repaint(const CiRect* area) override
    {
        repaints.push_back(area ? *area : Local());
        if (onRepaint)
            onRepaint();
        return CHoCanvas::Repaint(area);
    }
    std::vector<CiRect> repaints;
    std::function<void()> onRepaint;
};

class HostTest : public CanvasResTest {
protected:
    static constexpr uint32_t kGrey = 0xFF808080u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u,
                              kWhite = 0xFFFFFFFFu;

    // A hidden canvas of w x h at (0, 0) with a grey background, elements shown.
    std::unique_ptr<CTestHoCanvas> NewCanvas(int32_t w = 30, int32_t h = 20)
    {
        const CImVector grey(kGrey);
        auto canvas = std::make_unique<CTestHoCanvas>(CiRect(0, 0, h, w), nullptr, false, WS_POPUP, &grey, 100);
        EXPECT_TRUE(canvas->IsValid());
        // A new canvas covers its monitor's work area.
        EXPECT_TRUE(canvas->Resize(C2iVector(w, h), false));
        return canvas;
    }
    // Adds a child in front of the element's own drawing.
    template <class E>
    static E* Add(CElement& parent, E* child, int32_t priority = 20)
    {
        EXPECT_EQ(parent.AddDescendent(child, priority), kNoErr);
        return child;
    }
    static std::vector<uint32_t> ImagePixels(CImage* image)
    {
        std::vector<uint32_t> out;
        CImNavigator nav(image);
        for (uint32_t y = 0; y < image->TotalRows(); ++y)
            for (uint32_t x = 0; x < image->UnitsPerRow(); ++x)
                out.push_back(nav.AtAbs(int32_t(x), int32_t(y))->Get());
        return out;
    }
    // Paints the whole window one colour, so that what a repaint leaves alone shows.
    static void Fill(CCanvas& canvas, uint32_t color)
    {
        int32_t w = 0, h = 0;
        uint32_t* p = const_cast<uint32_t*>(platform::WindowPixels(canvas.DestWindow(), w, h));
        for (int32_t i = 0; p && i < w * h; ++i)
            p[i] = color;
    }
};
