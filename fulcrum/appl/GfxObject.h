#pragma once
// What the widget layer's graphics contexts draw with: colours, pens, brushes and fonts, and
// the counted reference that holds them. A context or a stack that holds an object takes a
// reference; a dynamic object deletes itself when its last reference goes, while objects of
// static storage (members, objects on the stack) opt out of counting.
//
// Index
//   CGfxColor                       a colour of four floats
//   CGfxObject                      the counted base, with its type codes and version
//   CGfxPen, CGfxStaticPen          one-pixel solid lines
//   CGfxBrush, CGfxStaticBrush      brushes without a colour
//   CGfxSolidBrush, CGfxStaticSolidBrush
//   CGfxFont                        a font style
//   CXPSmartPtr                     a counted reference

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/imaging/FoStyle.h"

#include <cstdint>

class CGfxColor {
public:
    CGfxColor() = default;
    CGfxColor(const float& red, const float& green, const float& blue, const float& alpha)
        : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

    bool operator==(const CGfxColor& c) const
    {
        return red_ == c.red_ && green_ == c.green_ && blue_ == c.blue_ && alpha_ == c.alpha_;
    }

    float& Red() { return red_; }
    float& Green() { return green_; }
    float& Blue() { return blue_; }
    float& Alpha() { return alpha_; }
    const float& Red() const { return red_; }
    const float& Green() const { return green_; }
    const float& Blue() const { return blue_; }
    const float& Alpha() const { return alpha_; }

private:
    float red_ = 0;
    float green_ = 0;
    float blue_ = 0;
    float alpha_ = 1;
};

class CGfxObject : public CBaseObject {
public:
    // Type codes of IsOfType: each class answers its own and those of its bases.
    enum : uint32_t {
        kObjectType = 1,
        kPenType = 2,
        kBrushType = 3,
        kSolidBrushType = 4,
        kFontType = 5,
        kBitmapType = 6,
    };
    // Graphics interfaces: what a bitmap is made for and what a context draws with.
    enum : uint32_t {
        kNoGfxInterface = 0,
        kGDIInterface = 1,
        kGDIPLUSInterface = 4,
        kGLInterface = 16,
    };

    CGfxObject() = default;
    // A copy keeps the storage kind and starts uncounted at version 0.
    CGfxObject(const CGfxObject& other) : CBaseObject(), storage_(other.storage_) {}
    // Assignment takes the other's drawing value only: the references held on this object stay
    // as they are, and its version moves on so that contexts that selected it notice.
    CGfxObject& operator=(const CGfxObject&)
    {
        SetDirty();
        return *this;
    }
    ~CGfxObject() override = default;

    virtual bool IsOfType(const uint32_t& type) const { return type == kObjectType; }

    // A static object answers 0 and nothing changes; a dynamic one answers the new count.
    int32_t AddRef();
    // A dynamic object deletes itself when its count goes from 1 to 0 and answers 0.
    int32_t Release();
    uint32_t Version() const { return version_; }
    // The references held (always 0 for a static object).
    int32_t RefCount() const { return refCount_; }

protected:
    enum : int32_t { kDynamic = 0, kStatic = 1 };

    bool IsDynamic() const { return storage_ == kDynamic; }
    bool IsStatic() const { return storage_ == kStatic; }
    void SetDynamic() { storage_ = kDynamic; }
    void SetStatic() { storage_ = kStatic; }
    void SetDirty() { ++version_; }

private:
    int32_t refCount_ = 0;
    int32_t storage_ = kDynamic;
    uint32_t version_ = 0;
};

// Drawn as a solid line one pixel wide in its colour.
class CGfxPen : public CGfxObject {
public:
    CGfxPen() = default;
    bool IsOfType(const uint32_t& type) const override { return type == kPenType || CGfxObject::IsOfType(type); }
    const CGfxColor& Color() const { return color_; }
    // Raises the version, so that contexts holding the pen make their own pen again.
    void SetColor(const CGfxColor& color)
    {
        color_ = color;
        SetDirty();
    }

private:
    CGfxColor color_{0.5f, 0.5f, 0.5f, 1.0f};
};

class CGfxStaticPen : public CGfxPen {
public:
    CGfxStaticPen() { SetStatic(); }
};

// A brush without a colour: the GDI contexts cannot draw with it.
class CGfxBrush : public CGfxObject {
public:
    CGfxBrush() = default;
    bool IsOfType(const uint32_t& type) const override { return type == kBrushType || CGfxObject::IsOfType(type); }
};

class CGfxStaticBrush : public CGfxBrush {
public:
    CGfxStaticBrush() { SetStatic(); }
};

class CGfxSolidBrush : public CGfxBrush {
public:
    CGfxSolidBrush() = default;
    bool IsOfType(const uint32_t& type) const override
    {
        return type == kSolidBrushType || CGfxBrush::IsOfType(type);
    }
    const CGfxColor& Color() const { return color_; }
    int32_t SetColor(const CGfxColor& color)
    {
        color_ = color;
        SetDirty();
        return 0;
    }

private:
    CGfxColor color_;
};

class CGfxStaticSolidBrush : public CGfxSolidBrush {
public:
    CGfxStaticSolidBrush() { SetStatic(); }
};

// A font style; its version never changes.
class CGfxFont : public CGfxObject {
public:
    CGfxFont() = default;
    bool IsOfType(const uint32_t& type) const override { return type == kFontType || CGfxObject::IsOfType(type); }
    // The style takes the outline font of that name from the application's resource
    // environment: 16 for a null name, 1 without an environment, else the style's answer.
    virtual int32_t Create(const char* name);
    CFoStyle& FoStyle() { return style_; }
    const CFoStyle& FoStyle() const { return style_; }

private:
    CFoStyle style_;
};

// A counted reference to a graphics object: assigning takes a reference on the new object and
// gives back the one held.
template <class T> class CXPSmartPtr {
public:
    CXPSmartPtr() = default;
    CXPSmartPtr(T* object) { Assign(object); }
    CXPSmartPtr(const CXPSmartPtr& other) { Assign(other.object_); }
    ~CXPSmartPtr() { Assign(nullptr); }

    CXPSmartPtr& operator=(T* object)
    {
        Assign(object);
        return *this;
    }
    CXPSmartPtr& operator=(const CXPSmartPtr& other)
    {
        Assign(other.object_);
        return *this;
    }

    T* Get() const { return object_; }
    operator T*() const { return object_; }
    T* operator->() const { return object_; }

    // Gives back the reference held and forgets the object: the answer of its Release, 0 when
    // nothing was held.
    int32_t Reset()
    {
        T* old = object_;
        object_ = nullptr;
        return old ? old->Release() : 0;
    }

private:
    void Assign(T* object)
    {
        if (object)
            object->AddRef();
        T* old = object_;
        object_ = object;
        if (old)
            old->Release();
    }

    T* object_ = nullptr;
};
