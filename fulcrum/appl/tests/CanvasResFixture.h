#pragma once
// Canvases set up from records of a resource environment: a headless application on one
// monitor of known size, its scratch environment, and resource files in a test folder.

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "platform/Monitors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

class CanvasResTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}}};
        platform::SetMonitors(kMonitor, 1);
        ResEnvTest::SetUp();
    }
    void TearDown() override
    {
        ResEnvTest::TearDown();
        platform::SetMonitors(nullptr, 0);
        platform::ResetWindowing();
    }

    // A 'canv' record placing the canvas at (left, top) of size w x h in colour, shown.
    static std::string CanvRecord(int32_t left, int32_t top, int32_t w, int32_t h, uint32_t color)
    {
        SCanvasRecord r;
        r.location = CiRect(top, left, top + h, left + w);
        r.scale = C2Vector(1, 1);
        r.color = color;
        r.options = SCanvasRecord::kApplyColor;
        uint8_t bytes[SCanvasRecord::kSize];
        r.Write(bytes);
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }

    static uint32_t PixelAt(const CCanvas& canvas, int32_t x, int32_t y)
    {
        int32_t w = 0, h = 0;
        const uint32_t* p = platform::WindowPixels(canvas.DestWindow(), w, h);
        return p && x >= 0 && y >= 0 && x < w && y < h ? p[y * w + x] : 0;
    }
};
