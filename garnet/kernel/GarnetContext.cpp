/*
 * Wraps one OpenGL rendering context, on a window or an offscreen surface, behind a single shared
 * object. Create makes the context, sets the basic states and loads the shaders; while rc_ is
 * null, calls such as DrawLine do nothing, but the matrix copies and overlay records are still
 * kept. Matrix methods change modelView_ or projection_ side by side with OpenGL's own matrix, and
 * projectionSelected_ follows the matrix mode. Lights, texture and material feed a key by which
 * LightsShader finds or builds a specialised program, which ShaderBegin_ puts in use.
 */
#include "garnet/kernel/GarnetContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "garnet/glsl/ShaderManager.h"
#include "garnet/kernel/GarnetDiagnostics.h"
#include "garnet/kernel/GarnetLight.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetTexture.h"
#include "platform/GLContext.h"

// The enumerations that carry OpenGL's constants pass them on unchanged.
static_assert(kGarnetDepthNever == GL_NEVER && kGarnetDepthLEqual == GL_LEQUAL && kGarnetDepthAlways == GL_ALWAYS);
// NewDisplayList hands its mode to glNewList, and SetMaterialState its face to glMaterialfv,
// without translating them; a changed enumerator stops the build here.
static_assert(kGarnetCompile == GL_COMPILE && kGarnetCompileAndExecute == GL_COMPILE_AND_EXECUTE);
static_assert(kGarnetFront == GL_FRONT && kGarnetBack == GL_BACK && kGarnetFrontAndBack == GL_FRONT_AND_BACK);

namespace {

// Relies on the four channels lying one after the other from r. The pointer is good only as long
// as the colour object lives, so it is used within the calling expression.
const float* GarnetContextRGBA(const CRGBAColor& c)
{
    return &c.r;
}

// The folder of the running program, where its shader files lie.
std::string GarnetContextProgramFolder()
{
    // Linux gives the program's own path through this link. On an error the folder is empty, which
    // makes the shader paths relative to the working directory.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

} // namespace

CGarnetContext* CGarnetContext::m_pGarnetContext = nullptr;

// ================================================================================================
// Life
// ================================================================================================

CGarnetContext* CGarnetContext::Context()
{
    // The object is made on first use, without a rendering context, which Create adds later.
    // Allocation does not throw, so null is a possible answer and callers test for it.
    if (!m_pGarnetContext)
        m_pGarnetContext = new (std::nothrow) CGarnetContext();
    return m_pGarnetContext;
}

void CGarnetContext::Release()
{
    // The pointer is cleared after the deletion, so a call of Context() during the destructor
    // still finds this object instead of making a new one. A later call starts afresh.
    delete m_pGarnetContext;
    m_pGarnetContext = nullptr;
}

CGarnetContext::CGarnetContext()
{
    // Mirrors the z axis.
    invertFrame_.Access()[10] = -1.0f;
}

CGarnetContext::~CGarnetContext()
{
    // The shader's program is deleted while its rendering context is still there.
    if (rc_)
        MakeCurrent();
    // The manager deletes every program it built.
    delete shaderManager_;
    // These entries are plain pointers to shaders the manager owned, so they are dropped without a
    // delete.
    lightsShaders_.clear();
    boundLightsShader_ = nullptr;
    shaderManager_ = nullptr;
    shader_ = nullptr;
    shadersActive_ = false;
    // The lights go while the rendering context still exists; ReleaseGLRC comes last.
    for (auto& light : lights_)
        light.reset();
    ReleaseGLRC();
}

unsigned char CGarnetContext::Create(void* surface, surfaceEnum kind)
{
    // A second Create is refused while a rendering context exists, as overwriting rc_ would lose
    // it.
    if (rc_)
        return 0;
    // For a drawing surface the pointer is an offscreen handle; otherwise it is a window handle.
    // ownsSurface_ records which, and from then on selects the windowed or the offscreen platform
    // calls.
    if (kind == kGarnetDrawingSurface) {
        window_ = 0;
        ownsSurface_ = false;
    } else {
        window_ = reinterpret_cast<intptr_t>(surface);
        ownsSurface_ = true;
    }
    surface_ = surface;
    pixelFormat_ = SGarnetPixelFormat{};
    pixelFormat_.colorBits = ColorBitsForDesktop(int32_t(GetDesktopBPP()));
    if (!CreateGLRC()) {
        errorMsg("OpenGL context creation failed");
        return 0;
    }
    if (!MakeCurrent()) {
        errorMsg("OpenGL context MakeCurrent failed");
        // Puts rc_ back to null, so that a later Create is not refused.
        ReleaseGLRC();
        return 0;
    }
    ResetStates();
    GLint planes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    // A query that reports nothing still leaves one plane, so that index 0, the camera's ground
    // clip, has a valid name.
    clipPlaneLimit_ = planes > 0 ? planes : 1;
    // Comes after MakeCurrent, because compiling needs a current context. The result is not
    // checked: without shaders Create still succeeds and drawing uses the fixed functions.
    LoadShaders_();
    return 1;
}

bool CGarnetContext::CreateGLRC()
{
    SGLPixelFormat format;
    format.doubleBuffer = (pixelFormat_.flags & 0x1) != 0;
    // A 32-bit desktop depth asks for 24 colour bits.
    format.colorBits = std::min(pixelFormat_.colorBits, 24);
    // At most 24 depth bits: with a 32-bit depth buffer Mesa's polygon offset of one unit is
    // lost in its float arithmetic, and the hidden-line and wire-overlay modes, which draw lines
    // and faces at the same depth, show the faces over the lines.
    format.depthBits = std::min(pixelFormat_.depthBits, 24);
    format.stencilBits = pixelFormat_.stencilBits;
    if (ownsSurface_) {
        rc_ = platform::CreateGLContext(HWND(window_), format);
    } else {
        rc_ = platform::CreateGLOffscreenContext(static_cast<HGLOFFSCREEN>(surface_), format);
    }
    return rc_ != nullptr;
}

void CGarnetContext::ReleaseGLRC()
{
    if (!rc_)
        return;
    // The context is deselected before it is deleted, through the same family of calls that made
    // it. With rc_ null the method does nothing, so calling it twice is harmless.
    if (ownsSurface_) {
        platform::MakeGLCurrent(0, nullptr);
        platform::DeleteGLContext(rc_);
    } else {
        auto* surface = static_cast<HGLOFFSCREEN>(surface_);
        platform::MakeGLOffscreenCurrent(surface, nullptr);
        platform::DeleteGLOffscreenContext(surface, rc_);
    }
    rc_ = nullptr;
}

bool CGarnetContext::MakeCurrent()
{
    if (!rc_)
        return false;
    return ownsSurface_ ? platform::MakeGLCurrent(HWND(window_), rc_)
                        : platform::MakeGLOffscreenCurrent(static_cast<HGLOFFSCREEN>(surface_), rc_);
}

// Makes the rendering context current only when another one is. The one that was current before is
// not put back.
bool CGarnetContext::EnsureCurrent_()
{
    if (!rc_)
        return false;
    const HGLRC current = ownsSurface_ ? platform::CurrentGLContext() : platform::CurrentGLOffscreenContext();
    return current == rc_ || MakeCurrent();
}

void CGarnetContext::LoadShaders_()
{
    shaderManager_ = new (std::nothrow) glShaderManager();
    if (!shaderManager_)
        return;
    // A folder set in shaderFolder_ takes precedence over the program's own.
    const std::filesystem::path folder(shaderFolder_.empty() ? GarnetContextProgramFolder() : shaderFolder_);
    const std::string vertex = (folder / "Shaders/PerPixelLight.vert").string();
    const std::string fragment = (folder / "Shaders/PerPixelLight.frag").string();
    shader_ = shaderManager_->loadfromFile(vertex.c_str(), fragment.c_str());
    // True only if both the manager and the general shader exist; the methods that test this flag
    // use the two pointers without a further check.
    shadersActive_ = shader_ != nullptr;
    // The paths are kept because LightsShader reads the same files again for each specialised
    // program.
    vertexFile_ = vertex;
    fragmentFile_ = fragment;
}

namespace {
// Programs built for sets of lights that one context keeps; later sets take the general one.
constexpr size_t kGarnetLightsShaderLimit = 32;
} // namespace

// Two bits per light from bit 0, then bit 16 for a texture and bit 17 for specular highlights.
// Light 0 of kind 1, light 1 of kind 2 and a texture give 1 + 8 + 65536 = 0x10009. The light bits
// have to stay below bit 16, which leaves room for eight lights.
uint32_t CGarnetContext::ProgramKey_() const
{
    return lightKinds_ | (textAvailable_ != 0 ? 1u << 16 : 0u) | (specularMaterial_ ? 1u << 17 : 0u);
}

glShader* CGarnetContext::LightsShader()
{
    if (!shadersActive_)
        return nullptr;
    const uint32_t key = ProgramKey_();
    // A null entry marks a set whose build failed: the general shader answers for it, and the
    // files are not compiled again each time.
    for (const auto& [built, shader] : lightsShaders_)
        if (built == key)
            return shader ? shader : shader_;
    // Tested after the search, so sets built earlier keep their own program once the list is full.
    // Nothing is evicted.
    if (lightsShaders_.size() >= kGarnetLightsShaderLimit)
        return shader_;
    std::string defines = "#define LIGHT_KINDS 1\n";
    bool pointLight = false;
    for (uint32_t i = 0; i < kLightCapacity; ++i) {
        // 0 is a light that is off, 1 an infinite light and 2 a spot light, as SetInfiniteLightPos
        // and SetSpotLight report them. Light 1 of kind 2 becomes "#define LIGHT1 2".
        const uint32_t kind = (lightKinds_ >> (2 * i)) & 3u;
        pointLight = pointLight || kind == 2;
        defines += "#define LIGHT" + std::to_string(i) + " " + std::to_string(kind) + "\n";
    }
    defines += std::string("#define TEXTURED ") + (textAvailable_ != 0 ? "1" : "0") + "\n";
    defines += std::string("#define SPECULAR ") + (specularMaterial_ ? "1" : "0") + "\n";
    // Set to 1 when the material has highlights or a light is of kind 2, otherwise to 0.
    defines += std::string("#define EYE_POSITION ") + (specularMaterial_ || pointLight ? "1" : "0") + "\n";
    glShader* built = shaderManager_->loadfromFile(vertexFile_.c_str(), fragmentFile_.c_str(), defines);
    // Stored even when null, so that the failure is remembered under its key.
    lightsShaders_.emplace_back(key, built);
    return built ? built : shader_;
}

void CGarnetContext::ShaderBegin_()
{
    glShader* shader = LightsShader();
    if (!shader)
        return;
    shader->begin();
    // Remembered so that ExchangeProgramInUse_ can tell this program from one put in use by hand.
    boundLightsShader_ = shader;
}

// end() selects program 0 whichever program is in use, so calling it on the general shader also
// ends a specialised one. boundLightsShader_ keeps its value.
void CGarnetContext::ShaderEnd_()
{
    if (shadersActive_)
        shader_->end();
}

void CGarnetContext::ExchangeProgramInUse_()
{
    // The program ShaderBegin_ put in use is exchanged for the one of the new key (one put in use
    // by hand stays); while the lights are being set one after the other no program is built for
    // the sets on the way.
    if (!shadersActive_ || settingLights_ || !boundLightsShader_)
        return;
    // OpenGL is asked because ShaderEnd_ or a direct begin() changes the program without touching
    // boundLightsShader_. After ShaderEnd_ the answer is 0 and nothing is exchanged.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (current != 0 && GLuint(current) == boundLightsShader_->Program())
        ShaderBegin_();
}

// Keeps two records of a light: the uniform of the general shader, and the two bits in lightKinds_
// from which the specialised programs are chosen. Without active shaders neither is updated.
void CGarnetContext::SetLightUniform_(uint32_t i, int value)
{
    if (!shadersActive_ || i >= kLightCapacity)
        return;
    // Sent only on a change, which saves the uniform lookup and the program queries in
    // setUniform1i.
    if (lightUniforms_[i] != value) {
        char name[64] = {};
        std::snprintf(name, sizeof name, "lightEnabled[%u]", i);
        shader_->setUniform1i(name, value, -1);
        lightUniforms_[i] = value;
    }
    // Clears the light's two bits, then writes the new kind; the mask keeps a larger value out of
    // the neighbouring light. With kinds 1, setting light 1 to 2 gives 1 | (2 << 2) = 9.
    const uint32_t kinds = (lightKinds_ & ~(3u << (2 * i))) | (uint32_t(value & 3) << (2 * i));
    if (kinds == lightKinds_)
        return;
    lightKinds_ = kinds;
    ExchangeProgramInUse_();
}

void CGarnetContext::SetTextureUniform_(int value)
{
    // Compared as on or off before the old value is overwritten, because the key holds just one
    // bit for the texture.
    const bool changed = (value != 0) != (textAvailable_ != 0);
    textAvailable_ = value;
    if (!shadersActive_)
        return;
    if (textUniform_ != value) {
        shader_->setUniform1i("textAvailable", value, -1);
        textUniform_ = value;
    }
    if (changed)
        ExchangeProgramInUse_();
}

void CGarnetContext::SetSpecularMaterial_(bool on)
{
    if (on == specularMaterial_)
        return;
    specularMaterial_ = on;
    // The bit is part of the program key, so a program in use may have to be exchanged in the
    // middle of drawing.
    ExchangeProgramInUse_();
}

uint32_t CGarnetContext::GetLightID(uint32_t i) const
{
    return GL_LIGHT0 + i;
}

uint32_t CGarnetContext::GetClipPlaneID(uint32_t i) const
{
    const uint32_t limit = uint32_t(std::max(clipPlaneLimit_, 1));
    // Indices past the last plane share the last one: with 6 planes, index 9 gives plane 5. A
    // limit of at least 1 keeps limit - 1 from wrapping round.
    return GL_CLIP_PLANE0 + std::min(i, limit - 1);
}

// ================================================================================================
// Frame
// ================================================================================================

void CGarnetContext::ResetStates()
{
    // Follows the matrix mode set below; PushMatrix, PopMatrix, Translate, Rotate and Scale choose
    // their matrix copy by this flag.
    projectionSelected_ = false;
    if (!rc_)
        return;
    // A scaling model-view matrix changes the length of normals; OpenGL brings them back to unit
    // length before lighting.
    glEnable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // Fragments at equal depth pass, so something drawn again at the same depth shows over what is
    // there.
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_MODELVIEW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glPointSize(3.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void CGarnetContext::OpaqueRenderPass()
{
    // Starts the sequence opaque, transparent, end. The alpha test enabled here stays on for the
    // transparent pass, which only changes the comparison.
    renderPass_ = kOpaqueRenderPass;
    if (!rc_)
        return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.99f);
}

void CGarnetContext::TransparentRenderPass()
{
    renderPass_ = kTransparentRenderPass;
    if (!rc_)
        return;
    // Transparent surfaces are still hidden by opaque ones but write no depth, so one of them does
    // not hide another that is drawn after it.
    glDepthMask(GL_FALSE);
    // The complement of the opaque pass's test, so that each fragment is drawn in one pass only
    // (a test of "below 1" would draw alphas between 0.99 and 1 in both, blended over themselves).
    glAlphaFunc(GL_LEQUAL, 0.99f);
    glEnable(GL_BLEND);
}

void CGarnetContext::EndRenderPass()
{
    renderPass_ = kNoRenderPass;
    if (!rc_)
        return;
    // glClear obeys the depth mask: if writing stayed off, the next Clear would not reset the
    // depth buffer.
    glDepthMask(GL_TRUE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
}

// Sets up the first of up to two drawings of the same geometry; PolyMode2ndPass sets up the second
// and EndPolyMode closes. The hidden-line and shaded-wire modes have a second pass, and the others
// are complete after the first.
void CGarnetContext::PolyMode1stPass(int32_t mode)
{
    if (!rc_)
        return;
    switch (mode) {
    case kGarnetSolid:
    case kGarnetSolidUnmaterialed:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        SetCullBackFace(0);
        break;
    case kGarnetWire:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        SetCullBackFace(0);
        // Plain lines take the current colour, so both the shader and fixed lighting are switched
        // off; EndPolyMode turns them on again.
        ShaderEnd_();
        EnableLighting(0);
        break;
    case kGarnetLitWire:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        SetCullBackFace(0);
        break;
    // Draws the lines first. The second pass then fills the faces in the background colour,
    // slightly farther away, so they cover lines behind them but not their own edges.
    case kGarnetHiddenLine:
        SetCullBackFace(0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        ShaderEnd_();
        EnableLighting(0);
        SetColor(GarnetContextRGBA(renderStyle_.GetWireColor()));
        break;
    case kGarnetShadedWire:
    case kGarnetShadedDarkWire:
        glEnable(GL_DEPTH_TEST);
        ShaderBegin_();
        EnableLighting(1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        SetCullBackFace(0);
        // The filled faces are pushed back in depth so that the lines of the second pass, drawn at
        // the true depth, win over them.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        break;
    default:
        break;
    }
}

void CGarnetContext::PolyMode2ndPass(int32_t mode)
{
    if (!rc_)
        return;
    switch (mode) {
    case kGarnetHiddenLine:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        // Painted like the background, the faces cannot be seen themselves and serve just to cover
        // what lies behind.
        SetColor(GarnetContextRGBA(renderStyle_.GetBackGroundColor()));
        break;
    case kGarnetShadedWire:
    case kGarnetShadedDarkWire: {
        glDisable(GL_POLYGON_OFFSET_FILL);
        // The shader is ended before the wire colour is set, because the lines are to show that
        // colour unlit.
        ShaderEnd_();
        EnableLighting(0);
        static constexpr float kDarkWire[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        SetColor(mode == kGarnetShadedWire ? GarnetContextRGBA(renderStyle_.GetWireColor()) : kDarkWire);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    }
    default:
        break;
    }
}

void CGarnetContext::EndPolyMode(int32_t mode)
{
    if (!rc_)
        return;
    switch (mode) {
    case kGarnetSolid:
    case kGarnetLitWire:
        SetCullBackFace(1);
        break;
    case kGarnetWire:
        SetCullBackFace(0);
        ShaderBegin_();
        EnableLighting(1);
        break;
    // The second pass already left the polygon mode at fill, so here the offset is what remains to
    // be undone. In the shaded-wire modes it is the other way round.
    case kGarnetHiddenLine:
        SetCullBackFace(1);
        glDisable(GL_POLYGON_OFFSET_FILL);
        ShaderBegin_();
        EnableLighting(1);
        break;
    case kGarnetShadedWire:
    case kGarnetShadedDarkWire:
        SetCullBackFace(1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        ShaderBegin_();
        EnableLighting(1);
        break;
    default:
        break;
    }
}

void CGarnetContext::Clear()
{
    // Stands before the rc_ test because DrawBoundBox, the trajectory methods and NoteObjectDraw
    // add to their lists even without a rendering context.
    ClearOverlays();
    if (rc_)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CGarnetContext::Blit()
{
    if (!rc_)
        return;
    // A window swaps its buffers; an offscreen surface has a call of its own.
    if (ownsSurface_)
        platform::SwapGLBuffers(HWND(window_));
    else
        platform::SwapGLOffscreen(static_cast<HGLOFFSCREEN>(surface_));
}

// ================================================================================================
// Lights
// ================================================================================================

CGarnetLight* CGarnetContext::GetGarnetLight(uint32_t i)
{
    if (i >= lightCapacity_)
        return nullptr;
    // A light is made when it is first asked for, so empty slots are normal and the loops over
    // lights_ test for them. Null comes back for an index past the capacity or when memory runs
    // out.
    if (!lights_[i])
        lights_[i].reset(new (std::nothrow) CGarnetLight(int32_t(i)));
    return lights_[i].get();
}

void CGarnetContext::DisableAllLights()
{
    for (auto& light : lights_)
        if (light)
            light->SetState(0);
}

void CGarnetContext::GarnetRenderLights()
{
    ShaderBegin_();
    // While this is set, ExchangeProgramInUse_ does nothing. Otherwise, each light changed in turn
    // could build a program for a passing combination and use up one of the 32 places.
    settingLights_ = true;
    for (auto& light : lights_)
        if (light)
            light->GarnetRender();
    settingLights_ = false;
    // The program of the lights as they are now set.
    ShaderBegin_();
}

void CGarnetContext::EndRenderLights()
{
    if (!shadersActive_)
        return;
    // The lights go off one after the other, and again no program should be built for the sets in
    // between.
    settingLights_ = true;
    for (uint32_t i = 0; i < kLightCapacity; ++i)
        SetLightUniform_(i, 0);
    settingLights_ = false;
    // Ends whichever program is in use; the lights' kinds are now 0 for the next
    // GarnetRenderLights to fill.
    shader_->end();
}

void CGarnetContext::SetAmbientLight(const float rgba[4])
{
    if (rc_)
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

void CGarnetContext::EnableLighting(unsigned char on)
{
    if (rc_)
        on ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
}

void CGarnetContext::EnableLight(uint32_t i, unsigned char on)
{
    if (rc_)
        on ? glEnable(GetLightID(i)) : glDisable(GetLightID(i));
}

void CGarnetContext::SetSpotLight(uint32_t i, const float position[4], const float direction[3], float cutoff,
                                  float exponent, const float attenuation[3])
{
    // Recorded as kind 2, which also makes LightsShader define EYE_POSITION as 1.
    SetLightUniform_(i, 2);
    if (!rc_)
        return;
    const GLenum light = GetLightID(i);
    // OpenGL transforms position and direction by the model-view matrix at the time of the call,
    // so the view has to be loaded before the lights are set.
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightf(light, GL_SPOT_CUTOFF, cutoff);
    glLightf(light, GL_CONSTANT_ATTENUATION, attenuation[0]);
    glLightf(light, GL_LINEAR_ATTENUATION, attenuation[1]);
    glLightf(light, GL_QUADRATIC_ATTENUATION, attenuation[2]);
    glLightf(light, GL_SPOT_EXPONENT, exponent);
}

void CGarnetContext::SetInfiniteLightPos(uint32_t i, const float position[4])
{
    SetLightUniform_(i, 1);
    // The position is transformed by the current model-view matrix as well; a fourth component of
    // 0 makes it a direction for OpenGL.
    if (rc_)
        glLightfv(GetLightID(i), GL_POSITION, position);
}

void CGarnetContext::SetLightColor(uint32_t i, const float ambient[4], const float diffuse[4], const float specular[4])
{
    if (!rc_)
        return;
    const GLenum light = GetLightID(i);
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
}

// ================================================================================================
// States
// ================================================================================================

void CGarnetContext::PushAllAttributes()
{
    if (!rc_)
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // OpenGL saves its own material but knows nothing of specularMaterial_, so the flag has a
    // stack of its own, pushed and popped along with the attributes.
    specularPushed_.push_back(specularMaterial_);
}

void CGarnetContext::PopAttributes()
{
    if (!rc_)
        return;
    glPopAttrib();
    // The material as it was pushed is back; either may be in force where a push came from
    // elsewhere, so the highlights stay on if either had them.
    bool pushed = true;
    // With no entry left, pushed stays true and the highlights are assumed to be on. That may cost
    // drawing time, whereas a wrong false would lose highlights.
    if (!specularPushed_.empty()) {
        pushed = specularPushed_.back();
        specularPushed_.pop_back();
    }
    // If the flag was on at the push and a dull material came after it, this turns it on again and
    // exchanges the program in use if there is one.
    SetSpecularMaterial_(pushed || specularMaterial_);
}

void CGarnetContext::SetMaterialState(const CGarnetMaterial& material, eFaceSide face)
{
    if (!rc_)
        return;
    glMaterialfv(face, GL_DIFFUSE, GarnetContextRGBA(material.GetDiffuse()));
    glMaterialfv(face, GL_AMBIENT, GarnetContextRGBA(material.GetAmbient()));
    glMaterialfv(face, GL_SPECULAR, GarnetContextRGBA(material.GetSpecular()));
    glMaterialfv(face, GL_EMISSION, GarnetContextRGBA(material.GetEmissive()));
    // Shininess is scaled from a fraction to OpenGL's range, whose upper end is 128: 0.5 gives 64,
    // and 2 is held at 128 because a larger value would be refused.
    glMaterialf(face, GL_SHININESS, std::min(material.GetShininess() * 128.0f, 128.0f));
    const CRGBAColor& specular = material.GetSpecular();
    // Alpha is left out: a black specular colour gives no highlight whatever its alpha.
    const bool shines = specular.r != 0.0f || specular.g != 0.0f || specular.b != 0.0f;
    // When just one side is set, the other may still shine, so the flag can go on but not off;
    // only a dull material for both sides clears it.
    SetSpecularMaterial_(shines || (face != kGarnetFrontAndBack && specularMaterial_));
}

void CGarnetContext::SetClearColor(const float rgba[4])
{
    if (rc_)
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void CGarnetContext::SetColor(const float rgba[4])
{
    if (rc_)
        glColor4fv(rgba);
}

void CGarnetContext::SetCullBackFace(unsigned char on)
{
    if (rc_)
        on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
}

void CGarnetContext::SetDepthFunction(eDepthFunc function)
{
    if (rc_)
        glDepthFunc(function);
}

void CGarnetContext::SetClipPlane(const double plane[4], uint32_t i)
{
    // The plane is given in the coordinates of the current model-view matrix and is fixed in eye
    // space by this call; later matrix changes do not move it.
    if (rc_)
        glClipPlane(GetClipPlaneID(i), plane);
}

void CGarnetContext::EnableClipPlane(unsigned char on, uint32_t i)
{
    if (rc_)
        on ? glEnable(GetClipPlaneID(i)) : glDisable(GetClipPlaneID(i));
}

// ================================================================================================
// Matrices
// ================================================================================================

void CGarnetContext::Perspective(const float[4], const int32_t viewport[4], float, float, const CMatrix& m)
{
    // The bounds and the two planes are not used, because m already contains them.
    projection_ = m;
    projectionSelected_ = false;
    if (!rc_)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m.Access());
    // Back to the model-view matrix, in step with projectionSelected_, so that the next PushMatrix
    // or Translate works on the same matrix in both places.
    glMatrixMode(GL_MODELVIEW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void CGarnetContext::Ortho(const int32_t rect[4], const int32_t viewport[4], float nearPlane, float farPlane)
{
    // The copy is computed with the same six values that glOrtho gets below, so it exists without
    // a rendering context too.
    projection_.SetOrtho(float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3]), nearPlane, farPlane);
    projectionSelected_ = false;
    if (!rc_)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(rect[0], rect[1], rect[2], rect[3], nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void CGarnetContext::ResetModelViewMatrix()
{
    projectionSelected_ = false;
    modelView_.Identity();
    if (!rc_)
        return;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CGarnetContext::LoadModelViewMatrix(const CMatrix& m)
{
    projectionSelected_ = false;
    modelView_ = m;
    if (!rc_)
        return;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m.Access());
}

void CGarnetContext::MultModelViewMatrix(const CMatrix& m)
{
    projectionSelected_ = false;
    // Multiplies on the same side as glMultMatrixf, so that the copy stays equal to OpenGL's
    // matrix. The overlay records store this copy.
    modelView_.PostMult(m);
    if (!rc_)
        return;
    glMatrixMode(GL_MODELVIEW);
    glMultMatrixf(m.Access());
}

void CGarnetContext::ResetProjectionMatrix()
{
    // Unlike Perspective and Ortho, the three projection methods from here on leave the projection
    // selected; a following PushMatrix or Translate acts on it until a model-view method is
    // called.
    projectionSelected_ = true;
    projection_.Identity();
    if (!rc_)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}

void CGarnetContext::LoadProjectionMatrix(const CMatrix& m)
{
    projectionSelected_ = true;
    projection_ = m;
    if (!rc_)
        return;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m.Access());
}

void CGarnetContext::MultProjectionMatrix(const CMatrix& m)
{
    projectionSelected_ = true;
    projection_.PostMult(m);
    if (!rc_)
        return;
    glMatrixMode(GL_PROJECTION);
    glMultMatrixf(m.Access());
}

void CGarnetContext::SelectModelViewMatrix()
{
    projectionSelected_ = false;
    if (rc_)
        glMatrixMode(GL_MODELVIEW);
}

void CGarnetContext::PushMatrix()
{
    // The copy goes to the stack of the selected matrix, so a push and its pop need the same
    // selection.
    SelectedStack_().push_back(Selected_());
    if (rc_)
        glPushMatrix();
}

void CGarnetContext::PopMatrix()
{
    std::vector<CMatrix>& stack = SelectedStack_();
    // Returning before glPopMatrix keeps both stacks at the same depth and avoids an OpenGL
    // underflow error.
    if (stack.empty())
        return;
    Selected_() = stack.back();
    stack.pop_back();
    if (rc_)
        glPopMatrix();
}

void CGarnetContext::Translate(float x, float y, float z)
{
    CMatrix t;
    t.SetTranslate(x, y, z);
    Selected_().PostMult(t);
    if (rc_)
        glTranslatef(x, y, z);
}

void CGarnetContext::Rotate(float degrees, float x, float y, float z)
{
    CMatrix r;
    // The matrix class takes radians and glRotatef degrees: 90 becomes about 1.5708.
    r.SetRotate(CVector(x, y, z), degrees * float(M_PI / 180.0));
    Selected_().PostMult(r);
    if (rc_)
        glRotatef(degrees, x, y, z);
}

void CGarnetContext::Scale(float x, float y, float z)
{
    CMatrix s;
    s.SetScale(x, y, z);
    Selected_().PostMult(s);
    if (rc_)
        glScalef(x, y, z);
}

// ================================================================================================
// Drawing
// ================================================================================================

void CGarnetContext::DrawVertices(const GarnetVertexArray& vertices)
{
    // glVertex3fv emits the vertex with the texture coordinates and normal current at that moment,
    // so the position comes last. The caller must have opened glBegin.
    for (const GarnetVertex& v : vertices) {
        glTexCoord2f(v.U(), v.V());
        glNormal3fv(v.Normal());
        glVertex3fv(v.Position());
    }
}

void CGarnetContext::DrawBatch_(uint32_t glMode, const GarnetVertexArray& vertices)
{
    if (!rc_)
        return;
    glBegin(glMode);
    DrawVertices(vertices);
    glEnd();
}

void CGarnetContext::DrawPoints(const GarnetVertexArray& vertices) { DrawBatch_(GL_POINTS, vertices); }
void CGarnetContext::DrawLines(const GarnetVertexArray& vertices) { DrawBatch_(GL_LINES, vertices); }
void CGarnetContext::DrawLineStrip(const GarnetVertexArray& vertices) { DrawBatch_(GL_LINE_STRIP, vertices); }
void CGarnetContext::DrawLineLoop(const GarnetVertexArray& vertices) { DrawBatch_(GL_LINE_LOOP, vertices); }
void CGarnetContext::DrawPolygon(const GarnetVertexArray& vertices) { DrawBatch_(GL_POLYGON, vertices); }
void CGarnetContext::DrawTriangles(const GarnetVertexArray& vertices) { DrawBatch_(GL_TRIANGLES, vertices); }
void CGarnetContext::DrawTriangleFan(const GarnetVertexArray& vertices) { DrawBatch_(GL_TRIANGLE_FAN, vertices); }
void CGarnetContext::DrawTriangleStrip(const GarnetVertexArray& vertices) { DrawBatch_(GL_TRIANGLE_STRIP, vertices); }
void CGarnetContext::DrawQuads(const GarnetVertexArray& vertices) { DrawBatch_(GL_QUADS, vertices); }
void CGarnetContext::DrawQuadStrip(const GarnetVertexArray& vertices) { DrawBatch_(GL_QUAD_STRIP, vertices); }

void CGarnetContext::DrawBoxEdges_(const float min[3], const float max[3])
{
    glBegin(GL_LINES);
    for (int edge = 0; edge < 12; ++edge) {
        // Edges along axis a, at the four corners of the other two axes.
        const int axis = edge / 4, corner = edge % 4;
        float p[3], q[3];
        for (int k = 0, bit = 0; k < 3; ++k) {
            if (k == axis) {
                p[k] = min[k];
                q[k] = max[k];
            } else {
                // The corner's two bits go to the two other axes in order. Edge 6 has axis 1 and
                // corner 2: x takes bit 0 and is min, z takes bit 1 and is max, and the edge runs
                // along y.
                p[k] = q[k] = (corner >> bit++) & 1 ? max[k] : min[k];
            }
        }
        glVertex3fv(p);
        glVertex3fv(q);
    }
    glEnd();
}

void CGarnetContext::DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color)
{
    // The box is recorded with the model-view matrix of the moment before the rc_ test, so it is
    // kept even when nothing can be drawn.
    SGarnetBoxOverlay box;
    for (int i = 0; i < 3; ++i) {
        box.min[i] = min[i];
        box.max[i] = max[i];
    }
    box.color = color;
    box.modelView = modelView_;
    boxOverlays_.push_back(box);
    if (!rc_)
        return;
    // Saves lighting and colour, which the next lines change, for whatever is drawn afterwards.
    PushAllAttributes();
    EnableLighting(0);
    SetColor(GarnetContextRGBA(color));
    DrawBoxEdges_(min, max);
    PopAttributes();
}

void CGarnetContext::DrawPoints(const CPosition* points, unsigned int n)
{
    if (!rc_ || !points)
        return;
    glBegin(GL_POINTS);
    for (unsigned int i = 0; i < n; ++i)
        glVertex3fv(points[i].Access());
    glEnd();
}

void CGarnetContext::DrawPoint(CPosition p) { DrawPoints(&p, 1); }

void CGarnetContext::DrawLine(const CPosition& a, const CPosition& b)
{
    if (!rc_)
        return;
    glBegin(GL_LINES);
    glVertex3fv(a.Access());
    glVertex3fv(b.Access());
    glEnd();
}

void CGarnetContext::DrawBitmap(int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels)
{
    if (!rc_ || !pixels)
        return;
    // The raster position passes through the current matrices, so x and y are window pixels once
    // SetupWndOrtho is in force. OpenGL draws nothing when that position is clipped away.
    glRasterPos2d(x, y);
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

void CGarnetContext::SetupWndOrtho(int32_t width, int32_t height)
{
    // Both copies are pushed straight onto their own stacks, whichever matrix is selected.
    // ReleaseWndOrtho takes them off again, so the two calls belong in pairs.
    projectionStack_.push_back(projection_);
    projection_.SetOrtho(0.0f, float(width), float(height), 0.0f, -1.0f, 1.0f);
    modelViewStack_.push_back(modelView_);
    modelView_.Identity();
    projectionSelected_ = false;
    if (!rc_)
        return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // With bottom = height and top = 0, y counts downwards from the top left corner, one unit to a
    // pixel.
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    // A negative zoom in y draws the rows of DrawBitmap downwards from the raster position, so an
    // image stored top row first stands upright.
    glPixelZoom(1.0f, -1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void CGarnetContext::ReleaseWndOrtho()
{
    // Each stack pops only what it holds, like PopMatrix.
    const bool projectionPushed = !projectionStack_.empty(), modelViewPushed = !modelViewStack_.empty();
    if (projectionPushed) {
        projection_ = projectionStack_.back();
        projectionStack_.pop_back();
    }
    if (modelViewPushed) {
        modelView_ = modelViewStack_.back();
        modelViewStack_.pop_back();
    }
    projectionSelected_ = false;
    if (!rc_)
        return;
    // Uses the answers taken before the copies were popped, so OpenGL pops exactly where a copy
    // was popped.
    if (projectionPushed) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    glMatrixMode(GL_MODELVIEW);
    if (modelViewPushed)
        glPopMatrix();
    // Sets fixed values, depth test on and blending off, rather than the ones found by
    // SetupWndOrtho.
    glEnable(GL_DEPTH_TEST);
    glPixelZoom(1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void CGarnetContext::DrawSelectionBox(const float min[3], const float max[3], unsigned char handles)
{
    if (!rc_)
        return;
    PushAllAttributes();
    EnableLighting(0);
    glPointSize(4.0f);
    const float c[3] = {(min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f};
    // Handles are seen through everything and below the ground.
    const auto drawHandles = [&](const CPosition* points, unsigned int n) {
        // Saves the enables, which include the clip plane, and the depth function. The colour is
        // not saved and stays black after the call.
        glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
        EnableClipPlane(0, 0);
        SetColor(GarnetContextRGBA(blackC));
        glDepthFunc(GL_ALWAYS);
        DrawPoints(points, n);
        glPopAttrib();
    };
    // The face handles are drawn before the box and the corner handles after it, so the box lines
    // go over the former and the latter go over the lines.
    if (handles) {
        const CPosition faces[6] = {{min[0], c[1], c[2]}, {max[0], c[1], c[2]}, {c[0], min[1], c[2]},
                                    {c[0], max[1], c[2]}, {c[0], c[1], min[2]}, {c[0], c[1], max[2]}};
        drawHandles(faces, 6);
    }
    // Has to follow the face handles, which leave black as the current colour.
    SetColor(GarnetContextRGBA(redC));
    DrawBoxEdges_(min, max);
    if (handles) {
        CPosition corners[8];
        // The bits of i choose max or min for x, y and z: i = 5 gives max x, min y, max z.
        for (int i = 0; i < 8; ++i)
            corners[i].Set((i & 1) ? max[0] : min[0], (i & 2) ? max[1] : min[1], (i & 4) ? max[2] : min[2]);
        drawHandles(corners, 8);
    }
    PopAttributes();
}

void CGarnetContext::DrawCameraTable(const CPosition& a, const CPosition& b)
{
    if (!rc_)
        return;
    // The corners run round the rectangle at b.z, so that the line loop draws its sides and not
    // its diagonals. The apex lies on the z axis at a.z.
    const CPosition corners[4] = {{a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}};
    const CPosition apex(0.0f, 0.0f, a.z);
    glBegin(GL_LINE_LOOP);
    for (const CPosition& p : corners)
        glVertex3fv(p.Access());
    glEnd();
    // DrawLine opens its own glBegin, so the loop above has to be closed first.
    for (const CPosition& p : corners)
        DrawLine(p, apex);
}

void CGarnetContext::DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    // Recorded before the rc_ test, together with the matrix that places the line.
    trajectoryLines_.push_back({vertices, color, modelView_});
    if (!rc_)
        return;
    PushAllAttributes();
    EnableLighting(0);
    SetColor(GarnetContextRGBA(color));
    DrawLines(vertices);
    PopAttributes();
}

void CGarnetContext::DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    trajectoryHandles_.push_back({vertices, color, modelView_});
    if (!rc_)
        return;
    PushAllAttributes();
    EnableLighting(0);
    // Clip plane off and a depth test that always passes: handles show through objects and below
    // the ground. PopAttributes brings both settings back.
    EnableClipPlane(0, 0);
    SetColor(GarnetContextRGBA(color));
    glDepthFunc(GL_ALWAYS);
    glPointSize(4.0f);
    DrawPoints(vertices);
    PopAttributes();
}

void CGarnetContext::NoteObjectDraw(const CGarnetGeometry* geometry, const CGarnetMaterial* material,
                                    const CRGBAColor& color)
{
    // Adds a record with the current model-view matrix and draws nothing.
    geometryDraws_.push_back({geometry, material, color, modelView_});
}

// ================================================================================================
// Display lists
// ================================================================================================

uint32_t CGarnetContext::GenerateDisplayList(int32_t n)
{
    // Returns the first of n consecutive names, or 0 when there is no rendering context, n is not
    // positive or OpenGL has none to give.
    return rc_ && n > 0 ? glGenLists(n) : 0;
}

void CGarnetContext::NewDisplayList(uint32_t id, eDisplayListMode mode)
{
    // OpenGL calls up to EndDisplayList go into the list. Matrix methods called in between still
    // change modelView_ or projection_ at once, whichever mode is chosen.
    if (rc_)
        glNewList(id, mode);
}

void CGarnetContext::EndDisplayList()
{
    if (rc_)
        glEndList();
}

void CGarnetContext::CallDisplayList(uint32_t id)
{
    if (rc_)
        glCallList(id);
}

void CGarnetContext::DeleteDisplayLists(uint32_t first, uint32_t count)
{
    // Lists and textures are often let go outside a frame: they are deleted in their own
    // context, never in one that holds other objects under the same names.
    if (first && count && EnsureCurrent_())
        glDeleteLists(first, GLsizei(count));
}

// ================================================================================================
// Textures
// ================================================================================================

bool CGarnetContext::IsTextureResident(uint32_t id)
{
    // Asked first because the residence query raises an error for a name that is not a texture.
    if (!rc_ || !glIsTexture(id))
        return false;
    GLboolean resident = GL_FALSE;
    // A texture that is resident makes the query answer true without filling the flag.
    return glAreTexturesResident(1, &id, &resident) == GL_TRUE || resident == GL_TRUE;
}

void CGarnetContext::ActivateTexture(CGarnetTexture& texture)
{
    if (!rc_)
        return;
    // Texels are uploaded on first use, and again when OpenGL no longer knows the texture or
    // reports it as not resident.
    if (texture.GetTexId() == 0 || !IsTextureResident(texture.GetTexId()))
        GenerateTexture(texture);
    glBindTexture(GL_TEXTURE_2D, texture.GetTexId());
    glEnable(GL_TEXTURE_2D);
    // Tells the general shader and the program key that a texture is bound, and may exchange the
    // program in use.
    SetTextureUniform_(1);
}

void CGarnetContext::DeactivateTexture()
{
    if (!rc_)
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    SetTextureUniform_(0);
}

uint32_t CGarnetContext::GenerateTexture(CGarnetTexture& texture)
{
    // GLU reads the current context's version and fails on none.
    if (!EnsureCurrent_())
        return 0;
    // The old OpenGL texture goes first, as its name is overwritten below and could not be deleted
    // later. An id of 0 is skipped.
    DeleteTexture(texture.GetTexId());
    GLuint id = 0;
    glGenTextures(1, &id);
    // The new texture stays bound when the method returns; the parameters and the upload below
    // apply to it.
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // GLU takes the sides as ints; larger ones would turn negative.
    if (texture.Texels() && texture.Width() <= uint32_t(INT_MAX) && texture.Height() <= uint32_t(INT_MAX))
        (void)gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, GLint(texture.Width()), GLint(texture.Height()), GL_RGBA,
                                GL_UNSIGNED_BYTE, texture.Texels());
    // Stored even when there were no texels to upload: the name is taken and DeleteTexture needs
    // it.
    texture.SetTexId(id);
    return id;
}

void CGarnetContext::DeleteTexture(uint32_t id)
{
    // Leaves 0 and unknown names alone. The texture object that held the id is not told.
    if (id != 0 && EnsureCurrent_() && glIsTexture(id))
        glDeleteTextures(1, &id);
}

bool CGarnetContext::Texture2DEnabled() const
{
    return rc_ && glIsEnabled(GL_TEXTURE_2D);
}

void CGarnetContext::EnableTexture2D(unsigned char on)
{
    // Switches fixed-function texturing only; textAvailable_ and the shader's uniform stay as
    // ActivateTexture or DeactivateTexture left them.
    if (rc_)
        on ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
}
