#include "garnet/kernel/GarnetContext.h"

#include <new>

#include "garnet/kernel/GarnetLight.h"

CGarnetContext* CGarnetContext::m_pGarnetContext = nullptr;

CGarnetContext* CGarnetContext::Context()
{
    if (!m_pGarnetContext)
        m_pGarnetContext = new (std::nothrow) CGarnetContext();
    return m_pGarnetContext;
}

void CGarnetContext::Release()
{
    delete m_pGarnetContext;
    m_pGarnetContext = nullptr;
}

CGarnetContext::~CGarnetContext() = default;

CGarnetLight* CGarnetContext::GetGarnetLight(uint32_t i)
{
    if (i >= lightCapacity_)
        return nullptr;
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

void CGarnetContext::ResetModelViewMatrix()
{
    modelView_.Identity();
}

void CGarnetContext::MultModelViewMatrix(const CMatrix& m)
{
    modelView_.PostMult(m);
}

void CGarnetContext::PushMatrix()
{
    matrixStack_.push_back(modelView_);
}

void CGarnetContext::PopMatrix()
{
    if (matrixStack_.empty())
        return;
    modelView_ = matrixStack_.back();
    matrixStack_.pop_back();
}

void CGarnetContext::DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color)
{
    SGarnetBoxOverlay box;
    for (int i = 0; i < 3; ++i) {
        box.min[i] = min[i];
        box.max[i] = max[i];
    }
    box.color = color;
    box.modelView = modelView_;
    boxOverlays_.push_back(box);
}

void CGarnetContext::DrawGeometry(const CGarnetGeometry& geometry, const CGarnetMaterial* material,
                                  const CRGBAColor& color)
{
    geometryDraws_.push_back({&geometry, material, color, modelView_});
}

void CGarnetContext::DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    trajectoryLines_.push_back({vertices, color, modelView_});
}

void CGarnetContext::DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    trajectoryHandles_.push_back({vertices, color, modelView_});
}
