#pragma once
// CGarnetContext: the preview kernel's one OpenGL rendering context, a process-wide singleton
// reached through Context(). It owns the rendering context, the kernel's light slots, the render
// style that decides how the preview is drawn and the optional per-pixel-lighting shader, and
// it is the one place through which the preview changes OpenGL state: its virtual operations are
// thin wrappers around fixed-function OpenGL 1.x, its frame operations run the render passes
// and the polygon-mode passes.
//
// Until Create has made the rendering context, no operation calls OpenGL (another context, the
// framework's, may be current then). Whether created or not, the context mirrors the model-view
// and projection matrices it was given and notes the objects and overlays of the frame (each
// with the model-view matrix in force), so that callers can check what a frame asked for
// without reading pixels; Clear starts a new frame's notes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "garnet/kernel/GarnetVertex.h"
#include "garnet/kernel/KernelTypes.h"

class CGarnetGeometry;
class CGarnetLight;
class CGarnetMaterial;
class CGarnetTexture;
class glShader;
class glShaderManager;
struct SGLContext_;
struct SGLOffscreen_;

// Polygon modes of the render style: how geometry is drawn.
enum eGarnetPolyMode : int32_t {
    kGarnetSolid = 0,             // filled, lit, with materials
    kGarnetWire = 1,              // unlit wireframe
    kGarnetLitWire = 2,           // lit wireframe
    kGarnetHiddenLine = 3,        // wire colour lines over background-coloured faces
    kGarnetShadedWire = 4,        // lit faces with wire-colour lines over them
    kGarnetSolidUnmaterialed = 5, // filled, lit, without materials
    kGarnetShadedDarkWire = 6,    // as 4 with materials and dark lines
};

// What Create's surface argument is: a window handle (HWND, the context makes and owns its
// attachment to the window) or a drawing surface the caller made and keeps (an offscreen
// surface of the platform layer).
enum surfaceEnum : int32_t {
    kGarnetWindowSurface = 0,
    kGarnetDrawingSurface = 1,
};

// Display-list modes, the OpenGL constants themselves.
enum eDisplayListMode : uint32_t {
    kGarnetCompile = 0x1300,           // GL_COMPILE
    kGarnetCompileAndExecute = 0x1301, // GL_COMPILE_AND_EXECUTE
};

// Faces, the OpenGL constants themselves.
enum eFaceSide : uint32_t {
    kGarnetFront = 0x0404,        // GL_FRONT
    kGarnetBack = 0x0405,         // GL_BACK
    kGarnetFrontAndBack = 0x0408, // GL_FRONT_AND_BACK
};

// Depth functions, the OpenGL constants themselves (GL_NEVER to GL_ALWAYS).
enum eDepthFunc : uint32_t {
    kGarnetDepthNever = 0x0200,
    kGarnetDepthLess = 0x0201,
    kGarnetDepthEqual = 0x0202,
    kGarnetDepthLEqual = 0x0203,
    kGarnetDepthGreater = 0x0204,
    kGarnetDepthNotEqual = 0x0205,
    kGarnetDepthGEqual = 0x0206,
    kGarnetDepthAlways = 0x0207,
};

// Taken by setters that do nothing: the preview's shading, fill, fog and alpha test are fixed
// by ResetStates and the render passes.
enum ePolyShading : int32_t { kGarnetFlatShading = 0, kGarnetSmoothShading = 1 };
enum ePolyFill : int32_t { kGarnetPointFill = 0, kGarnetLineFill = 1, kGarnetSolidFill = 2 };
enum fogModeEnum : int32_t { kGarnetFogLinear = 0, kGarnetFogExp = 1, kGarnetFogExp2 = 2 };
enum eAlphaFunc : int32_t { kGarnetAlphaAlways = 0, kGarnetAlphaLess = 1, kGarnetAlphaGreater = 2 };

// The pixel format the context asks for.
struct SGarnetPixelFormat {
    uint16_t size = 40;
    uint16_t version = 1;
    uint32_t flags = 0x25;  // draw to window, OpenGL, double buffer
    int32_t colorBits = 0;
    int32_t depthBits = 32; // asked of the platform as 24 (see CreateGLRC)
    int32_t accumBits = 0;
    int32_t stencilBits = 0;
};

// The context's record of the preview's look.
class CGarnetRenderStyle {
public:
    const CRGBAColor& GetWireColor() const { return wireColor_; }
    void SetWireColor(const CRGBAColor& c) { wireColor_ = c; }
    const CRGBAColor& GetBackGroundColor() const { return backgroundColor_; }
    void SetBackGroundColor(const CRGBAColor& c) { backgroundColor_ = c; }
    uint8_t GetGroundClip() const { return groundClip_; }
    void SetGroundClip(uint8_t on) { groundClip_ = on; }
    // Set while the camera is being dragged: objects draw their motion detail.
    uint8_t Tracking() const { return tracking_; }
    void SetTracking(uint8_t on) { tracking_ = on; }
    int32_t GetPolyMode() const { return polyMode_; }
    void SetPolyMode(int32_t mode) { polyMode_ = mode; }
    void SetDetails(uint32_t staticDetail, uint32_t selectDetail, uint32_t motionDetail)
    {
        staticDetail_ = staticDetail;
        selectDetail_ = selectDetail;
        motionDetail_ = motionDetail;
    }
    uint32_t StaticDetail() const { return staticDetail_; }
    uint32_t SelectDetail() const { return selectDetail_; }
    uint32_t MotionDetail() const { return motionDetail_; }
    // Materials are applied in the solid and the shaded-with-dark-wire modes only.
    bool NeedMaterial() const { return polyMode_ == 0 || polyMode_ == 6; }

private:
    CRGBAColor wireColor_{0.5f, 0.5f, 0.5f, 1.0f};
    CRGBAColor backgroundColor_{0.8f, 0.8f, 0.8f, 1.0f};
    uint8_t groundClip_ = 0;
    uint8_t tracking_ = 0;
    int32_t polyMode_ = 0;
    uint32_t staticDetail_ = 0;
    uint32_t selectDetail_ = 0;
    uint32_t motionDetail_ = 0;
};

// A box outline the context was asked to draw: its corners, colour and the model-view matrix
// in force at the time.
struct SGarnetBoxOverlay {
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {0.0f, 0.0f, 0.0f};
    CRGBAColor color;
    CMatrix modelView;
};

// Trajectory lines (vertex pairs) or trajectory key handles (points) the context was asked to
// draw, with their colour and the model-view matrix in force.
struct SGarnetVertexOverlay {
    GarnetVertexArray vertices;
    CRGBAColor color;
    CMatrix modelView;
};

// A preview object the frame drew: its geometry of the detail asked for (null for none), its
// material when the render style applies one, the colour and the model-view matrix in force.
struct SGarnetGeometryDraw {
    const CGarnetGeometry* geometry = nullptr;
    const CGarnetMaterial* material = nullptr;
    CRGBAColor color;
    CMatrix modelView;
};

class CGarnetContext {
public:
    static constexpr uint32_t kLightCapacity = 8;

    // The singleton, made on the first call after start or Release; null when it cannot be
    // allocated.
    static CGarnetContext* Context();
    // Destroys the singleton (its rendering context, lights and shader).
    static void Release();
    static CGarnetContext* m_pGarnetContext;

    virtual ~CGarnetContext();
    CGarnetContext(const CGarnetContext&) = delete;
    CGarnetContext& operator=(const CGarnetContext&) = delete;

    // ---- Life ----
    // Makes the rendering context on the surface and leaves it current: 1, or 0 after an error
    // message. Called once per context.
    unsigned char Create(void* surface, surfaceEnum kind);
    bool Created() const { return rc_ != nullptr; }
    // The colour bits asked for on a desktop of that depth: the depth above 8 bits, else 8.
    static int32_t ColorBitsForDesktop(int32_t desktopBits) { return desktopBits > 8 ? desktopBits : 8; }
    const SGarnetPixelFormat& PixelFormat() const { return pixelFormat_; }
    // The folder the shader files "Shaders/PerPixelLight.vert" and ".frag" are looked for in;
    // the program's own folder unless set before Create.
    void SetShaderFolder(const std::string& folder) { shaderFolder_ = folder; }
    bool ShadersActive() const { return shadersActive_; }
    glShader* Shader() const { return shader_; }
    // The program built for the lights as they are now set (the general one where that build
    // failed), which lit drawing uses while shaders are on; null without shaders.
    glShader* LightsShader();
    int32_t ClipPlaneLimit() const { return clipPlaneLimit_; }
    // The surface: the window, or null when the caller supplied the drawing surface.
    intptr_t Window() const { return window_; }
    void* Drawable() const { return surface_; }

    // ---- Frame ----
    void ResetStates();
    // Opaque pass: only fragments of alpha above 0.99, with depth writes. Transparent pass: only
    // the others, blended, depth-tested without writes. EndRenderPass returns to normal.
    void OpaqueRenderPass();
    void TransparentRenderPass();
    void EndRenderPass();
    // The pass in progress: 0 none, 1 opaque, 2 transparent.
    enum eRenderPass : int32_t { kNoRenderPass = 0, kOpaqueRenderPass = 1, kTransparentRenderPass = 2 };
    eRenderPass RenderPass() const { return renderPass_; }
    // The polygon-mode passes that bracket the drawing of a geometry's primitives; modes 3, 4
    // and 6 draw the primitives twice (after the first and after the second pass).
    void PolyMode1stPass(int32_t mode);
    void PolyMode2ndPass(int32_t mode);
    void EndPolyMode(int32_t mode);
    // Clears the colour and depth buffers and starts the notes of a new frame.
    void Clear();
    // Shows the frame (swaps the buffers).
    void Blit();
    CGarnetRenderStyle& GetRenderStyle() { return renderStyle_; }
    const CGarnetRenderStyle& GetRenderStyle() const { return renderStyle_; }
    const CMatrix& GetInvertFrameMatrix() const { return invertFrame_; }
    void SetViewportOffset(const float offset[2])
    {
        viewportOffset_[0] = offset[0];
        viewportOffset_[1] = offset[1];
    }
    const float* ViewportOffset() const { return viewportOffset_; }

    // ---- Lights ----
    uint32_t LightCapacity() const { return lightCapacity_; }
    // The light of slot i, made on the first request and owned by the context; null for a slot
    // of 8 or more, or when it cannot be made.
    CGarnetLight* GetGarnetLight(uint32_t i);
    // Switches every existing light off; OpenGL follows at the next GarnetRenderLights.
    void DisableAllLights();
    // Starts the shader and pushes every existing light to OpenGL, in slot order.
    void GarnetRenderLights();
    // Tells the shader that no light is on and stops it.
    void EndRenderLights();

    // ---- Virtual operations: thin wrappers around OpenGL ----
    virtual void PushAllAttributes();
    virtual void PopAttributes();
    virtual void SetShadeModel(ePolyShading) {}
    // Loads m as the projection and sets the viewport (x, y, width, height).
    virtual void Perspective(const float frustum[4], const int32_t viewport[4], float nearPlane, float farPlane,
                             const CMatrix& m);
    // An orthographic projection of rect (left, right, bottom, top) and the viewport.
    virtual void Ortho(const int32_t rect[4], const int32_t viewport[4], float nearPlane, float farPlane);
    virtual void SetAmbientLight(const float rgba[4]);
    virtual void EnableLighting(unsigned char on);
    virtual void EnableLight(uint32_t i, unsigned char on);
    virtual void SetSpotLight(uint32_t i, const float position[4], const float direction[3], float cutoff,
                              float exponent, const float attenuation[3]);
    virtual void SetInfiniteLightPos(uint32_t i, const float position[4]);
    virtual void SetLightColor(uint32_t i, const float ambient[4], const float diffuse[4], const float specular[4]);
    // The material's colours and shininess (x 128, at most 128) for the face.
    virtual void SetMaterialState(const CGarnetMaterial& material, eFaceSide face);
    virtual void SetPolySideStates(ePolyFill, unsigned char) {}
    virtual void SetFogState(unsigned char) {}
    virtual void SetFogMode(fogModeEnum) {}
    virtual void SetFogNear(float) {}
    virtual void SetFogFar(float) {}
    virtual void SetFogColor(const float*) {}
    virtual void SetFogDensity(float) {}
    virtual void SetLineSize(float) {}
    virtual void SetLinePattern(uint32_t, uint32_t) {}
    virtual void SetPixelSize(float) {}
    virtual void SetClearColor(const float rgba[4]);
    virtual void SetColor(const float rgba[4]);
    virtual void SetFacesCCW(unsigned char) {}
    virtual void SetCullBackFace(unsigned char on);
    virtual void SetBlendingState(unsigned char) {}
    virtual void SetBlendingFunction(int32_t, int32_t) {}
    virtual void SetDepthFunction(eDepthFunc function);
    virtual void SetDepthMask(unsigned char) {}
    virtual void SetAlphaTest(unsigned char) {}
    virtual void SetAlphaFunc(eAlphaFunc, float) {}
    virtual void ResetModelViewMatrix();
    virtual void LoadModelViewMatrix(const CMatrix& m);
    // The current matrix becomes m followed by the current matrix (m acts first on points).
    virtual void MultModelViewMatrix(const CMatrix& m);
    // The projection matrix stays selected after these.
    virtual void ResetProjectionMatrix();
    virtual void LoadProjectionMatrix(const CMatrix& m);
    virtual void MultProjectionMatrix(const CMatrix& m);
    // On the selected matrix stack; popping an empty stack leaves the matrix as it is.
    virtual void PushMatrix();
    virtual void PopMatrix();
    virtual void Translate(float x, float y, float z);
    virtual void Rotate(float degrees, float x, float y, float z);
    virtual void Scale(float x, float y, float z);
    // Each vertex sends its texture coordinate, normal and position, not its colour.
    virtual void DrawPoints(const GarnetVertexArray& vertices);
    virtual void DrawLines(const GarnetVertexArray& vertices);
    virtual void DrawLineStrip(const GarnetVertexArray& vertices);
    virtual void DrawLineLoop(const GarnetVertexArray& vertices);
    virtual void DrawPolygon(const GarnetVertexArray& vertices);
    virtual void DrawTriangles(const GarnetVertexArray& vertices);
    virtual void DrawTriangleFan(const GarnetVertexArray& vertices);
    virtual void DrawTriangleStrip(const GarnetVertexArray& vertices);
    virtual void DrawQuads(const GarnetVertexArray& vertices);
    virtual void DrawQuadStrip(const GarnetVertexArray& vertices);
    // n points in one batch; one point; one segment.
    virtual void DrawPoints(const CPosition* points, unsigned int n);
    virtual void DrawPoint(CPosition p);
    virtual void DrawLine(const CPosition& a, const CPosition& b);
    // BGRA pixels at the raster position (x, y); nothing at all, not even a raster move, for null
    // pixels.
    virtual void DrawBitmap(int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels);
    // Drawing in window pixels with y downwards, blended and without the depth test, until
    // ReleaseWndOrtho restores the projection and model-view matrices.
    virtual void SetupWndOrtho(int32_t width, int32_t height);
    virtual void ReleaseWndOrtho();
    // The box's red edges, depth-tested and clipped like the scene; with handles also black
    // points at its six face centres and eight corners, drawn through everything.
    virtual void DrawSelectionBox(const float min[3], const float max[3], unsigned char handles);
    // The twelve edges of the box in the colour, unlit, under the current model-view matrix.
    virtual void DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color);
    // A trajectory's line ends, taken in pairs, and its key points, in the colour.
    virtual void DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color);
    virtual void DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color);
    // A camera's view pyramid in the current colour: the rectangle (a.x, b.y, b.z), (b.x, b.y,
    // b.z), (b.x, a.y, b.z), (a.x, a.y, b.z) and a line from each corner to the apex (0, 0, a.z).
    virtual void DrawCameraTable(const CPosition& a, const CPosition& b);
    // The first of n new display-list names (0 when none can be had).
    virtual uint32_t GenerateDisplayList(int32_t n);
    virtual void NewDisplayList(uint32_t id, eDisplayListMode mode);
    virtual void EndDisplayList();
    virtual void CallDisplayList(uint32_t id);
    virtual void DeleteDisplayLists(uint32_t first, uint32_t count);
    virtual bool IsTextureResident(uint32_t id);
    // Binds the texture for drawing, uploading it first when it has no live texture name.
    virtual void ActivateTexture(CGarnetTexture& texture);
    virtual void DeactivateTexture();
    // Uploads the texture's texels as a new mipmapped texture; its name, also stored in it.
    virtual uint32_t GenerateTexture(CGarnetTexture& texture);
    virtual void DeleteTexture(uint32_t id);
    virtual void EnableTexture2D(unsigned char on);
    bool Texture2DEnabled() const;
    virtual void SetClipPlane(const double plane[4], uint32_t i);
    virtual void EnableClipPlane(unsigned char on, uint32_t i);

    // Makes the model-view matrix the one the matrix operations act on.
    void SelectModelViewMatrix();

    // ---- What the frame asked for ----
    const CMatrix& ModelViewMatrix() const { return modelView_; }
    const CMatrix& ProjectionMatrix() const { return projection_; }
    uint32_t MatrixDepth() const { return uint32_t(modelViewStack_.size()); }
    // Notes a preview object drawn with its geometry, material and colour under the current
    // model-view matrix.
    void NoteObjectDraw(const CGarnetGeometry* geometry, const CGarnetMaterial* material, const CRGBAColor& color);
    const std::vector<SGarnetGeometryDraw>& GeometryDraws() const { return geometryDraws_; }
    const std::vector<SGarnetBoxOverlay>& BoxOverlays() const { return boxOverlays_; }
    const std::vector<SGarnetVertexOverlay>& TrajectoryLines() const { return trajectoryLines_; }
    const std::vector<SGarnetVertexOverlay>& TrajectoryHandles() const { return trajectoryHandles_; }
    // Forgets the notes of the last frame.
    void ClearOverlays()
    {
        boxOverlays_.clear();
        trajectoryLines_.clear();
        trajectoryHandles_.clear();
        geometryDraws_.clear();
    }

protected:
    CGarnetContext();

    bool CreateGLRC();
    void ReleaseGLRC();
    bool MakeCurrent();
    uint32_t GetLightID(uint32_t i) const;
    // The plane's OpenGL name; an index at or above the limit names the last plane.
    uint32_t GetClipPlaneID(uint32_t i) const;
    void DrawVertices(const GarnetVertexArray& vertices);

private:
    // Makes the rendering context current when another one is (the framework draws with one of
    // its own); false without a rendering context.
    bool EnsureCurrent_();
    void LoadShaders_();
    void ShaderBegin_();
    void ShaderEnd_();
    // Sets "lightEnabled[i]" while shaders are active.
    void SetLightUniform_(uint32_t i, int value);
    void DrawBatch_(uint32_t glMode, const GarnetVertexArray& vertices);
    // The twelve edges of the box as separate lines.
    void DrawBoxEdges_(const float min[3], const float max[3]);
    std::vector<CMatrix>& SelectedStack_() { return projectionSelected_ ? projectionStack_ : modelViewStack_; }
    CMatrix& Selected_() { return projectionSelected_ ? projection_ : modelView_; }

    uint32_t lightCapacity_ = kLightCapacity;
    eRenderPass renderPass_ = kNoRenderPass;
    CMatrix invertFrame_;
    float viewportOffset_[2] = {0.0f, 0.0f};
    CGarnetRenderStyle renderStyle_;
    std::unique_ptr<CGarnetLight> lights_[kLightCapacity];
    glShaderManager* shaderManager_ = nullptr;
    glShader* shader_ = nullptr;
    bool shadersActive_ = false;
    // The programs built for sets of lights: the key (the kinds, 2 bits a light, then the texture
    // and highlights flags; ProgramKey_) and the program, null where it did not build. The kinds set so far, the texture flag, and while the lights are
    // being set one after the other, that no program is built for the sets on the way.
    std::vector<std::pair<uint32_t, glShader*>> lightsShaders_;
    uint32_t lightKinds_ = 0;
    int textAvailable_ = 0;
    bool settingLights_ = false;
    glShader* boundLightsShader_ = nullptr;  // the program ShaderBegin_ last put in use
    void SetTextureUniform_(int value);
    // Whether the material may reflect highlights (false only once a material without specular
    // colour is set), and its value at each attribute push: a program built for a material
    // without highlights leaves out their terms and the eye position.
    bool specularMaterial_ = true;
    std::vector<bool> specularPushed_;
    void SetSpecularMaterial_(bool on);
    // The program's key: the lights' kinds, the texture flag and the highlights flag.
    uint32_t ProgramKey_() const;
    void ExchangeProgramInUse_();
    // The values last sent to the general program (-1 none yet), so that none is sent again.
    int lightUniforms_[kLightCapacity] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int textUniform_ = -1;
    std::string vertexFile_, fragmentFile_;
    std::string shaderFolder_;
    bool ownsSurface_ = false;
    void* surface_ = nullptr;
    intptr_t window_ = 0;
    SGLContext_* rc_ = nullptr;
    SGarnetPixelFormat pixelFormat_;
    int32_t clipPlaneLimit_ = 6;

    CMatrix modelView_;
    CMatrix projection_;
    bool projectionSelected_ = false;
    std::vector<CMatrix> modelViewStack_;
    std::vector<CMatrix> projectionStack_;
    std::vector<SGarnetBoxOverlay> boxOverlays_;
    std::vector<SGarnetVertexOverlay> trajectoryLines_;
    std::vector<SGarnetVertexOverlay> trajectoryHandles_;
    std::vector<SGarnetGeometryDraw> geometryDraws_;
};
