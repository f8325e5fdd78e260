#pragma once
// The sky rendered on its own: into its HDRI image as an angular map (a light probe), and into
// the texture the OpenGL preview shows as its sky dome. One ray per pixel from a fixed origin
// takes the sky colour of its direction. User-interface thread only, with no render running:
// the renders borrow the parameters' environment sky, acceleration structure and the thread-0
// state of the sky.

#include <cstdint>

#include "quarn/sky/3dHDRImage.h"

class CAbstractOptimizer;
class CGarnetTexture;
class C3dRaytraceParm;
class C3dColor;

// What shows the preview's sky dome: it copies the rendered texture into its own.
class CSkyTextureView {
public:
    virtual ~CSkyTextureView() = default;
    virtual void CopySkyTexture(const CGarnetTexture& texture) = 0;
};

// The shared-exponent form of a sky colour: four zero bytes when the largest component is below
// 1e-32, else the mantissas of the largest component's exponent and that exponent + 128.
C3dHDRIColor EncodeSkyPixel(const C3dColor& colour);

// True while a sky image render runs; a second one is refused meanwhile.
bool SkyImageRenderRunning();
