#pragma once
// CGarnetObject: one scene object as the preview sees it: a placement, a material and up to
// three geometries of different detail (0 unselected, 1 selected, 2 while the camera moves).
// Neither the material nor the geometries are owned: the scene object that built them keeps
// them. Counted through CReferenced; the last holder deletes it.

#include <cstdint>

#include "garnet/kernel/KernelTypes.h"
#include "garnet/kernel/Referenced.h"

class CGarnetGeometry;
class CGarnetMaterial;

enum eGeometryDetail : int32_t {
    kGarnetStaticDetail = 0,
    kGarnetSelectDetail = 1,
    kGarnetMotionDetail = 2,
};

// The object's role in boolean modelling; negative and intersecting objects draw as
// wireframes. The program may store other numbers.
enum eBooleanAttributes : int32_t {
    kGarnetBooleanNone = 0,
    kGarnetBooleanPositive = 1,
    kGarnetBooleanNegative = 2,
    kGarnetBooleanIntersecting = 3,
};

class CGarnetObject : public CReferenced {
public:
    CGarnetObject() = default;
    ~CGarnetObject() override = default;
    CGarnetObject(const CGarnetObject&) = delete;
    CGarnetObject& operator=(const CGarnetObject&) = delete;

    CMatrix& GetTransform() { return transform_; }
    const CMatrix& GetTransform() const { return transform_; }
    void SetBooleanAttribute(eBooleanAttributes attribute) { booleanAttribute_ = attribute; }
    eBooleanAttributes GetBooleanAttribute() const { return booleanAttribute_; }
    void SetGarnetMaterial(CGarnetMaterial* material) { material_ = material; }
    CGarnetMaterial* GetGarnetMaterial() const { return material_; }
    void SetGeometry(CGarnetGeometry* detail0, CGarnetGeometry* detail1, CGarnetGeometry* detail2)
    {
        geometries_[0] = detail0;
        geometries_[1] = detail1;
        geometries_[2] = detail2;
    }
    // The geometry of a detail level; null for a level other than 0, 1 or 2.
    CGarnetGeometry* GetGeometry(int32_t detail) const
    {
        return detail >= 0 && detail < 3 ? geometries_[detail] : nullptr;
    }
    // Attached geometries become wireframes for boolean attributes 2 and 3, styled otherwise.
    void UpdateGeometryAttribute();
    // Draws the geometry of the detail level, if any, under the object's transform in the
    // colour; the material goes with it in the styles that use one.
    virtual void GarnetRender(eGeometryDetail detail, const CRGBAColor& color);
    // Whether every fragment the object draws has alpha 1: its colour's and its material's
    // diffuse alpha are 1 and its texture (or, without one, whatever texture is on) is opaque.
    // The transparent pass, which keeps only fragments of alpha up to 0.99, then has nothing of
    // it to draw.
    bool DrawsOnlyOpaque(const CRGBAColor& color) const;

private:
    CGarnetMaterial* material_ = nullptr;
    CGarnetGeometry* geometries_[3] = {nullptr, nullptr, nullptr};
    CMatrix transform_;
    eBooleanAttributes booleanAttribute_ = kGarnetBooleanNone;
};
