#pragma once
// Concrete objects for the scene object tests: a plain object of any type code, and a path
// whose points lie on the X axis (x = 10 t) with a fixed orientation.

#include <string>

#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/PathGeometry.h"
#include "quarn/scene/tests/EntityFixtures.h"

class CTestObject : public C3dObject {
public:
    explicit CTestObject(const char (&type)[5] = "sphr") : type_(FourCC(type)) {}
    explicit CTestObject(uint32_t type) : type_(type) {}
    uint32_t TypeCode() const override { return type_; }
    const char* ResourceTypeName() const override { return "CTestObject"; }
    C3dObject* CreatorCallback() const override { return new CTestObject(type_); }

private:
    uint32_t type_;
};

// A database that builds the spheres of stored lists as plain test objects.
class CSphereDatabase : public C3dBaseSys {
public:
    CCreator CreatorForType(uint32_t family, uint32_t type) const override
    {
        return family == FourCC("3dob") && type == FourCC("sphr") ? &NewSphere_ : nullptr;
    }

private:
    static C3dBase* NewSphere_() { return new CTestObject("sphr"); }
};

class CTestPath : public CTestObject, public C3dPathGeometry {
public:
    CTestPath() : CTestObject("path") {}
    int32_t PositionAt(float t, C3dVector& out) const override
    {
        out.Set(10.0 * t, 0.0, 0.0);
        return kNoErr;
    }
    int32_t OrientationAt(float, w3dCQuatL& out) const override
    {
        out.Set(0.0, 1.0, 0.0, 0.5);
        return kNoErr;
    }
};

// A material stand-in: an animated entity that counts its deletions.
class CTestMaterial : public CTestEntity {
public:
    static inline int deleted = 0;
    ~CTestMaterial() override { ++deleted; }
};

// The object's name with its children's trees in brackets: "A(B(D) C)".
inline std::string Tree(const C3dObject& o)
{
    std::string s = o.Name();
    if (const uint32_t n = o.CountChildren(false)) {
        s += "(";
        for (uint32_t i = 0; i < n; ++i)
            s += (i ? " " : "") + Tree(*o.GetChild(i));
        s += ")";
    }
    return s;
}
