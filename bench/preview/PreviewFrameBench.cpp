// preview_frame_bench [--frames n] [--rounds r] [--ppm path]: the preview kernel draws a value-noise terrain of
// 707 triangle strips over a 708 x 708 vertex grid (999,698 triangles) at 1280 x 720 into an
// offscreen surface (Mesa's llvmpipe where there is no GPU), lit by one infinite light, and the
// frame time is set beside the peer's: the same vertices in one vertex buffer object, drawn with
// glMultiDrawArrays under the same fixed-function light and material, no display list. Each
// figure is the least over r rounds (default 4) of the mean of n frames (default 10), rounds of
// the three alternating, both in wall time and in the process's processor time (on a shared
// machine the processor time moves less); a frame ends with glFinish. Kernel lines:
//   kernel object        one GarnetRender of the object (the display list replayed), as the
//                        polygon modes other than 0 and 6 draw it;
//   kernel frame mode 0  the whole mode-0 frame: the opaque and the transparent pass, each
//                        drawing the object;
//   ... shaders          the same with the per-pixel-lighting shader loaded.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <ctime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetLight.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetObject.h"
#include "platform/GLContext.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kSide = 708;  // vertices per side

float BenchHash(int32_t x, int32_t z)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h ^ (h >> 16)) / 4294967295.0f;
}

// Smooth value noise, three octaves, over the grid; heights 0..21 on a 100-wide square.
float BenchHeight(int32_t i, int32_t k)
{
    float sum = 0.0f, amplitude = 12.0f;
    for (int32_t cell : {160, 64, 24}) {
        const float fx = float(i) / float(cell), fz = float(k) / float(cell);
        const int32_t x0 = int32_t(fx), z0 = int32_t(fz);
        const float tx = fx - float(x0), tz = fz - float(z0);
        const float sx = tx * tx * (3 - 2 * tx), sz = tz * tz * (3 - 2 * tz);
        const float a = BenchHash(x0, z0), b = BenchHash(x0 + 1, z0);
        const float c = BenchHash(x0, z0 + 1), d = BenchHash(x0 + 1, z0 + 1);
        sum += amplitude * ((a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sz);
        amplitude *= 0.5f;
    }
    return sum;
}

// The grid's vertices with smooth normals.
std::vector<GarnetVertex> BenchGrid()
{
    std::vector<GarnetVertex> grid(size_t(kSide) * kSide);
    const float step = 100.0f / float(kSide - 1);
    for (int32_t k = 0; k < kSide; ++k)
        for (int32_t i = 0; i < kSide; ++i)
            grid[size_t(k) * kSide + size_t(i)].SetPosition(float(i) * step - 50.0f, BenchHeight(i, k),
                                                             float(k) * step - 50.0f);
    for (int32_t k = 0; k < kSide; ++k)
        for (int32_t i = 0; i < kSide; ++i) {
            const auto h = [&](int32_t x, int32_t z) {
                x = std::min(std::max(x, 0), kSide - 1);
                z = std::min(std::max(z, 0), kSide - 1);
                return grid[size_t(z) * kSide + size_t(x)].Position()[1];
            };
            grid[size_t(k) * kSide + size_t(i)].SetNormal(h(i - 1, k) - h(i + 1, k), 2.0f * step,
                                                          h(i, k - 1) - h(i, k + 1));
        }
    return grid;
}

// Row k's strip: vertex (i, k + 1), (i, k) for every i.
void BenchStrip(const std::vector<GarnetVertex>& grid, int32_t k, std::vector<GarnetVertex>& out)
{
    out.clear();
    for (int32_t i = 0; i < kSide; ++i) {
        out.push_back(grid[size_t(k + 1) * kSide + size_t(i)]);
        out.push_back(grid[size_t(k) * kSide + size_t(i)]);
    }
}

CMatrix BenchView()
{
    // Looking down at the terrain's centre at 40 degrees from 120 away: a turn about x, then the
    // centre moved in front of the eye (OpenGL's eye looks down -z).
    CMatrix view;
    const float a = 40.0f * float(M_PI) / 180.0f;
    float* m = view.Access();
    m[5] = std::cos(a);
    m[6] = std::sin(a);
    m[9] = -std::sin(a);
    m[10] = std::cos(a);
    m[14] = -120.0f;
    m[13] = -5.0f;
    return view;
}

// Wall and processor milliseconds per frame (the processor time of every thread of the process:
// llvmpipe rasterises on threads of its own); the least of the rounds.
struct SBenchTime {
    double wall = 1e30;
    double cpu = 1e30;
};

double BenchCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void BenchMeasure(int frames, const std::function<void()>& frame, SBenchTime& best)
{
    frame();
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = BenchCpuMilliseconds();
    for (int i = 0; i < frames; ++i) {
        frame();
        glFinish();
    }
    const double cpu = (BenchCpuMilliseconds() - cpuStart) / frames;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu);
}

void BenchWritePpm(const std::string& path)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int32_t y = kHeight - 1; y >= 0; --y)
        (void)std::fwrite(pixels.data() + size_t(y) * kWidth * 3, 1, size_t(kWidth) * 3, f);
    std::fclose(f);
}

struct SBenchKernel {
    HGLOFFSCREEN surface = nullptr;
    CGarnetContext* context = nullptr;
    CGarnetGeometry geometry;
    CGarnetMaterial material;
    CGarnetObject object;
};

bool BenchMakeKernel(SBenchKernel& k, const std::vector<GarnetVertex>& grid, bool shaders)
{
    CGarnetContext::Release();
    k.surface = platform::CreateGLOffscreen(kWidth, kHeight);
    k.context = CGarnetContext::Context();
    if (!shaders)
        k.context->SetShaderFolder("/nonexistent-shader-folder");
    if (!k.surface || !k.context || !k.context->Create(k.surface, kGarnetDrawingSurface))
        return false;
    std::vector<GarnetVertex> strip;
    for (int32_t row = 0; row + 1 < kSide; ++row) {
        GarnetPrimitive primitive;
        primitive.SetPrimitiveType(kGarnetTriangleStrip);
        BenchStrip(grid, row, strip);
        for (const GarnetVertex& v : strip)
            (void)primitive.AppendVertex(v);
        k.geometry.AppendPrimitive(primitive);
    }
    k.material.SetDiffuse(CRGBAColor(0.55f, 0.5f, 0.35f, 1.0f));
    k.material.SetAmbient(CRGBAColor(0.55f, 0.5f, 0.35f, 1.0f));
    k.material.SetSpecular(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    k.material.SetEmissive(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    k.object.SetGeometry(&k.geometry, nullptr, nullptr);
    k.object.SetGarnetMaterial(&k.material);
    CMatrix projection;
    projection.SetPerspective(0.9f, float(kWidth) / float(kHeight), 1.0f, 1000.0f);
    const float bounds[4] = {};
    const int32_t viewport[4] = {0, 0, kWidth, kHeight};
    k.context->Perspective(bounds, viewport, 1.0f, 1000.0f, projection);
    const float sky[4] = {0.55f, 0.7f, 0.9f, 1.0f};
    k.context->SetClearColor(sky);
    CGarnetLight* sun = k.context->GetGarnetLight(0);
    sun->SetSpotLight(0);
    sun->SetPosition(0.4f, 1.0f, 0.3f);
    sun->SetAmbient(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    return true;
}

// One kernel frame: the frame protocol's states and lights, then the object once or in the two
// passes of mode 0.
void BenchKernelFrame(SBenchKernel& k, bool passes)
{
    CGarnetContext& c = *k.context;
    c.ResetStates();
    const float ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    c.SetAmbientLight(ambient);
    c.DisableAllLights();
    c.GetGarnetLight(0)->SetState(1);
    c.Clear();
    c.PushMatrix();
    c.ResetModelViewMatrix();
    c.MultModelViewMatrix(BenchView());
    c.GarnetRenderLights();
    if (passes) {
        c.OpaqueRenderPass();
        k.object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
        c.TransparentRenderPass();
        k.object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
        c.EndRenderPass();
    } else {
        k.object.GarnetRender(kGarnetStaticDetail, CRGBAColor());
    }
    c.EndRenderLights();
    c.PopMatrix();
}

// The peer: the same vertices (normal, position) in one buffer object, drawn with the same
// light, material and matrices set straight through OpenGL, in the kernel's own context.
struct SBenchPeer {
    GLuint buffer = 0;
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;

    explicit SBenchPeer(const std::vector<GarnetVertex>& grid)
    {
        std::vector<float> data;
        std::vector<GarnetVertex> strip;
        for (int32_t row = 0; row + 1 < kSide; ++row) {
            BenchStrip(grid, row, strip);
            firsts.push_back(GLint(data.size() / 6));
            counts.push_back(GLsizei(strip.size()));
            for (const GarnetVertex& v : strip) {
                data.insert(data.end(), v.Normal(), v.Normal() + 3);
                data.insert(data.end(), v.Position(), v.Position() + 3);
            }
        }
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~SBenchPeer() { glDeleteBuffers(1, &buffer); }

    void Frame() const
    {
        glUseProgram(0);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        CMatrix projection;
        projection.SetPerspective(0.9f, float(kWidth) / float(kHeight), 1.0f, 1000.0f);
        glLoadMatrixf(projection.Access());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(BenchView().Access());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_NORMALIZE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const float sun[4] = {0.4f, 1.0f, 0.3f, 0.0f}, black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        const float ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f}, ground[4] = {0.55f, 0.5f, 0.35f, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ground);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ground);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), nullptr);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        glMultiDrawArrays(GL_TRIANGLE_STRIP, firsts.data(), counts.data(), GLsizei(firsts.size()));
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
};

void BenchLine(const char* name, const SBenchTime& t, const SBenchTime& peer)
{
    std::printf("%-30s wall %7.1f ms (%5.1f frames/s, %4.2f x peer)  cpu %7.1f ms (%4.2f x peer)\n", name, t.wall,
                1000.0 / t.wall, t.wall / peer.wall, t.cpu, t.cpu / peer.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 10, rounds = 4;
    std::string ppm;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--ppm") && i + 1 < argc)
            ppm = argv[++i];
    }
    const std::vector<GarnetVertex> grid = BenchGrid();
    std::printf("terrain: %d x %d vertices, %d triangles, %d x %d pixels, best of %d rounds of %d frames\n", kSide,
                kSide, 2 * (kSide - 1) * (kSide - 1), kWidth, kHeight, rounds, frames);
    for (const bool shaders : {false, true}) {
        SBenchKernel kernel;
        if (!BenchMakeKernel(kernel, grid, shaders)) {
            std::printf("no offscreen OpenGL here\n");
            return 0;
        }
        if (shaders && !kernel.context->ShadersActive()) {
            std::printf("(no shaders loaded: the shader lines are left out)\n");
            CGarnetContext::Release();
            platform::DeleteGLOffscreen(kernel.surface);
            break;
        }
        const auto compileStart = std::chrono::steady_clock::now();
        BenchKernelFrame(kernel, false);
        glFinish();
        const double first =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - compileStart).count();
        std::printf("%-30s wall %7.1f ms (the display list compiled)\n",
                    shaders ? "first frame, shaders" : "first frame", first);
        {
            const SBenchPeer peer(grid);
            SBenchTime peerTime, objectTime, frameTime;
            // Rounds alternate, so that a busy machine weighs on all three alike.
            for (int round = 0; round < rounds; ++round) {
                BenchMeasure(frames, [&] { peer.Frame(); }, peerTime);
                BenchMeasure(frames, [&] { BenchKernelFrame(kernel, false); }, objectTime);
                BenchMeasure(frames, [&] { BenchKernelFrame(kernel, true); }, frameTime);
            }
            std::printf("%-30s wall %7.1f ms (%5.1f frames/s)               cpu %7.1f ms\n",
                        "peer (one vertex buffer)", peerTime.wall, 1000.0 / peerTime.wall, peerTime.cpu);
            BenchLine(shaders ? "kernel object, shaders" : "kernel object", objectTime, peerTime);
            BenchLine(shaders ? "kernel frame mode 0, shaders" : "kernel frame mode 0", frameTime, peerTime);
        }
        if (!ppm.empty()) {
            BenchKernelFrame(kernel, true);
            BenchWritePpm(shaders ? ppm + ".shaders.ppm" : ppm);
        }
        // The geometry's list goes while the context is current.
        kernel.geometry.Detach();
        CGarnetContext::Release();
        platform::DeleteGLOffscreen(kernel.surface);
    }
    return 0;
}
