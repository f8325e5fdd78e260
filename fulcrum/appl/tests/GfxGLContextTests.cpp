/*
 * Draws with the OpenGL context into a real off-screen surface and reads single pixels back to
 * check colour and position. One surface of 8 by 6 pixels is opened for all the tests and stays
 * current between them, while the application, the canvas and the context are made anew for each
 * test. Rectangles are written top, left, bottom, right with y downward, but OpenGL counts rows
 * from the bottom, so the pixel reader turns the row round.
 */
#include "fulcrum/appl/GfxGLContext.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/GfxBitmap.h"
#include "fulcrum/appl/HeadlessAppl.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace {

// An off-screen OpenGL rendering context of the canvas's size, from the system's EGL (software
// rendering without a display); the tests skip when there is none.
class CPbufferGL {
public:
    using EGLDisplay = void*;
    using EGLConfig = void*;
    using EGLSurface = void*;
    using EGLContext = void*;
    using EGLint = int32_t;

    // Makes one attempt per object and remembers its outcome, so after a failure later tests skip
    // at once. The size counts only on the first call; later calls get the first answer whatever
    // they ask for.
    bool Open(int32_t width, int32_t height)
    {
        if (tried_)
            return open_;
        tried_ = true;
        open_ = Open_(width, height);
        return open_;
    }
    // Looks up each EGL function by name at run time, so the test program needs no EGL header or
    // link library and can still start where there is none. Any step that fails answers false.
    bool Open_(int32_t width, int32_t height)
    {
        // The last argument 0 leaves a platform already chosen in the environment as it is. This
        // has to come before the display is asked for, because EGL settles its platform then.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        if (!(lib_ = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL)))
            return false;
        auto get = [&](const char* name) { return dlsym(lib_, name); };
        auto getDisplay = reinterpret_cast<EGLDisplay (*)(void*)>(get("eglGetDisplay"));
        auto initialize = reinterpret_cast<unsigned (*)(EGLDisplay, EGLint*, EGLint*)>(get("eglInitialize"));
        auto choose = reinterpret_cast<unsigned (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*)>(
            get("eglChooseConfig"));
        auto pbuffer = reinterpret_cast<EGLSurface (*)(EGLDisplay, EGLConfig, const EGLint*)>(
            get("eglCreatePbufferSurface"));
        auto bind = reinterpret_cast<unsigned (*)(unsigned)>(get("eglBindAPI"));
        auto create = reinterpret_cast<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>(
            get("eglCreateContext"));
        auto makeCurrent = reinterpret_cast<unsigned (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext)>(
            get("eglMakeCurrent"));
        // Kept in a member, unlike the other functions, because the destructor calls it.
        terminate_ = reinterpret_cast<unsigned (*)(EGLDisplay)>(get("eglTerminate"));
        if (!getDisplay || !initialize || !choose || !pbuffer || !bind || !create || !makeCurrent || !terminate_)
            return false;
        EGLint major, minor, count = 0;
        display_ = getDisplay(nullptr);
        if (!display_ || !initialize(display_, &major, &minor))
            return false;
        // These are EGL's own constants, spelled out because no EGL header is included. Attribute
        // lists are pairs of name and value, ended by a single kNone.
        const EGLint kPbufferBit = 0x0001, kOpenGLBit = 0x0008, kSurfaceType = 0x3033, kRenderable = 0x3040,
                     kRed = 0x3024, kGreen = 0x3023, kBlue = 0x3022, kNone = 0x3038, kWidth = 0x3057,
                     kHeight = 0x3056;
        const EGLint attributes[] = {kSurfaceType, kPbufferBit, kRenderable, kOpenGLBit, kRed, 8, kGreen, 8,
                                     kBlue,        8,           kNone};
        EGLConfig config = nullptr;
        // The call can succeed and still match nothing, so the count is checked as well as the
        // answer.
        if (!choose(display_, attributes, &config, 1, &count) || count < 1)
            return false;
        const EGLint size[] = {kWidth, width, kHeight, height, kNone};
        EGLSurface surface = pbuffer(display_, config, size);
        const unsigned kOpenGLAPI = 0x30A2;
        // The bound API decides which kind of context is created next. EGL starts with OpenGL ES,
        // so without this step the context would not be a desktop OpenGL one.
        if (!surface || !bind(kOpenGLAPI))
            return false;
        EGLContext context = create(display_, config, nullptr, nullptr);
        // The context becomes current on the calling thread, and the gl calls in the tests reach
        // it only through that.
        return context && makeCurrent(display_, surface, surface, context);
    }
    ~CPbufferGL()
    {
        // Either pointer is still null if opening never began or stopped early.
        if (display_ && terminate_)
            terminate_(display_);
    }

private:
    bool tried_ = false;
    bool open_ = false;
    void* lib_ = nullptr;
    EGLDisplay display_ = nullptr;
    unsigned (*terminate_)(EGLDisplay) = nullptr;
};

class GfxGLContextTest : public ::testing::Test {
protected:
    // A skip leaves this method before anything is built. TearDown still runs then, and resetting
    // its empty pointers does nothing.
    void SetUp() override
    {
        if (!gl_.Open(8, 6))
            GTEST_SKIP() << "no OpenGL rendering without a display here";
        platform::ResetWindowing();
        appl_ = std::make_unique<CHeadlessAppl>();
        // The rectangle gives bottom 6 and right 8, while the vector below gives x 8 and y 6: both
        // mean 8 wide and 6 high.
        canvas_ = std::make_unique<CCanvas>(CiRect(0, 0, 6, 8), false, WS_POPUP, nullptr, 100);
        ASSERT_TRUE(canvas_->Resize(C2iVector(8, 6), false));
        // The surface is shared, so the drawing of an earlier test has to be wiped. On white, an
        // untouched pixel reads 0xFFFFFF.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(context_.Create(canvas_.get()), 0);
    }
    void TearDown() override
    {
        canvas_.reset();
        appl_.reset();
        platform::ResetWindowing();
    }

    // The pixel at (x, y) counted from the top, as 0xRRGGBB.
    static uint32_t Pixel(int32_t x, int32_t y)
    {
        glFinish();
        uint8_t p[4] = {};
        // Row 0 from the top is OpenGL's row 5, and row 5 from the top is its row 0.
        glReadPixels(x, 6 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    static CPbufferGL gl_;
    std::unique_ptr<CHeadlessAppl> appl_;
    std::unique_ptr<CCanvas> canvas_;
    // Brushes outlive the context that holds them.
    CGfxStaticSolidBrush red_, blue_;
    CGfxStaticBrush plain_;
    CGfxGLContext context_;
};
CPbufferGL GfxGLContextTest::gl_;

TEST_F(GfxGLContextTest, RectanglesFillInTheBrushesColourOrBlackWithYDownward)
{
    CRect clip;
    ASSERT_EQ(context_.GetClippingRect(clip), 0);
    EXPECT_EQ(clip, CRect(0, 0, 6, 8)) << "the canvas's local rectangle";

    EXPECT_EQ(context_.FillRect(CRect(0, 0, 2, 3)), 1) << "no brush";
    red_.SetColor(CGfxColor(1, 0, 0, 1));
    ASSERT_EQ(context_.SelectObject(&red_), 0);
    ASSERT_EQ(context_.FillRect(CRect(0, 0, 2, 3)), 0); // top 0, left 0, bottom 2, right 3
    // The rectangle covers columns 0 to 2 and rows 0 to 1, with bottom and right left out: (2, 1)
    // is the last pixel inside, (3, 1) and (0, 2) are the first outside.
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(2, 1), 0xFF0000u);
    EXPECT_EQ(Pixel(3, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(0, 2), 0xFFFFFFu);

    EXPECT_EQ(context_.SelectObject(&plain_), 0); // no colour: opaque black here
    ASSERT_EQ(context_.FillRect(CRect(4, 6, 6, 8)), 0);
    // Rows 4 and 5 and columns 6 and 7 are filled, so the surface's last corner is black and
    // column 5 stays white.
    EXPECT_EQ(Pixel(7, 5), 0u);
    EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);

    // No pen: grey lines (0.5 rounds up to 0x80 here).
    ASSERT_EQ(context_.Line(C2Vector(0, 3.5f), C2Vector(8, 3.5f)), 0);
    // A line at y 3.5 runs through the middle of row 3, so it falls on that row and not on the
    // border of two.
    EXPECT_EQ(Pixel(4, 3), 0x808080u);

    // What this form does not draw.
    CGfxBitmap* bitmap = nullptr;
    ASSERT_EQ(XTCreateGfxBitmap(1, bitmap), 0);
    EXPECT_EQ(context_.SetPixel(C2Vector(1, 1)), 1);
    EXPECT_EQ(context_.FrameEllipse(CRect(0, 0, 2, 2)), 1);
    EXPECT_EQ(context_.DrawBitmap(*bitmap, CRect(0, 0, 1, 1), CRect(0, 0, 1, 1)), 1);
    EXPECT_EQ(context_.DrawTextA(C2Vector(0, 0), "text"), 1);
    (void)XTDestroyGfxBitmap(bitmap);
}

TEST_F(GfxGLContextTest, ClippingMovesTheViewportAndTheOriginIsOnlyStored)
{
    ASSERT_EQ(context_.SetClippingRect(CRect(2, 4, 6, 8)), 0);
    CRect clip;
    ASSERT_EQ(context_.GetClippingRect(clip), 0);
    EXPECT_EQ(clip, CRect(2, 4, 6, 8));
    blue_.SetColor(CGfxColor(0, 0, 1, 1));
    ASSERT_EQ(context_.SelectObject(&blue_), 0);
    ASSERT_EQ(context_.SetOrigin(C2Vector(3, 3)), 0);
    ASSERT_EQ(context_.FillRect(CRect(0, 0, 1, 1)), 0); // the clip's own (0, 0)
    // The clip starts at top 2 and left 4, so its own (0, 0) is canvas pixel (4, 2). Had the
    // origin (3, 3) been added, the blue would be at (7, 5).
    EXPECT_EQ(Pixel(4, 2), 0x0000FFu);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    C2Vector origin;
    ASSERT_EQ(context_.GetOrigin(origin), 0);
    EXPECT_EQ(origin, C2Vector(3, 3));

    EXPECT_EQ(context_.Destroy(), 0);
    EXPECT_FALSE(context_.IsValid());
    // Once destroyed, the context refuses drawing and clipping with 1, while creating it on a null
    // canvas answers 16.
    EXPECT_EQ(context_.Line(C2Vector(0, 0), C2Vector(1, 1)), 1);
    EXPECT_EQ(context_.GetClippingRect(clip), 1);
    EXPECT_EQ(context_.SetClippingRect(clip), 1) << "no canvas";
    EXPECT_EQ(context_.Create(nullptr), 16);
}

} // namespace
