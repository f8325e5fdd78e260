#pragma once
// An offscreen surface with the kernel's context made on it, for the drawing tests: a 64 x 64
// frame looking down -z at the square -2..2 (orthographic), pixels read back.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "garnet/kernel/GarnetContext.h"
#include "platform/GLContext.h"

class GarnetOffscreenTest : public ::testing::Test {
protected:
    static constexpr int32_t kSide = 64;

    // Without the shader files unless withShaders.
    void MakeContext(bool withShaders)
    {
        CGarnetContext::Release();
        surface_ = platform::CreateGLOffscreen(kSide, kSide);
        ASSERT_NE(surface_, nullptr);
        context_ = CGarnetContext::Context();
        ASSERT_NE(context_, nullptr);
        if (!withShaders)
            context_->SetShaderFolder("/nonexistent-shader-folder");
        if (!context_->Create(surface_, kGarnetDrawingSurface))
            GTEST_SKIP() << "no offscreen OpenGL here";
        const int32_t rect[4] = {-2, 2, -2, 2};
        const int32_t viewport[4] = {0, 0, kSide, kSide};
        context_->Ortho(rect, viewport, -10.0f, 10.0f);
        context_->ResetModelViewMatrix();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context_->SetClearColor(black);
        context_->Clear();
    }
    void SetUp() override { MakeContext(false); }
    void TearDown() override
    {
        CGarnetContext::Release();
        platform::DeleteGLOffscreen(surface_);
    }

    // The pixel at window x, y (origin bottom left).
    static std::array<int, 4> Pixel(int x, int y)
    {
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    // The pixel at scene x, y of the orthographic square.
    static std::array<int, 4> At(float x, float y)
    {
        return Pixel(int((x + 2.0f) / 4.0f * kSide), int((y + 2.0f) / 4.0f * kSide));
    }

    // The points and lines OpenGL was sent while draw ran, after clipping (feedback mode).
    struct FeedbackCount {
        int points = 0;
        int lines = 0;
    };
    template <typename Draw>
    static FeedbackCount Feedback(Draw draw)
    {
        std::vector<GLfloat> buffer(4096);
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint n = glRenderMode(GL_RENDER);
        FeedbackCount count;
        for (GLint i = 0; i < n;) {
            const GLint token = GLint(buffer[size_t(i++)]);
            if (token == GL_POINT_TOKEN) {
                ++count.points;
                i += 3;
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                ++count.lines;
                i += 6;
            } else if (token == GL_POLYGON_TOKEN) {
                i += 1 + 3 * GLint(buffer[size_t(i)]);
            } else {
                i += 1; // pass-through and bitmap tokens carry one value or fewer
            }
        }
        return count;
    }

    CGarnetContext* context_ = nullptr;
    HGLOFFSCREEN surface_ = nullptr;
};
