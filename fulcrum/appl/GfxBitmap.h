#pragma once
// Bitmaps of the widget layer, made from framework images in the form one kind of context
// draws: a GDI device-independent bitmap, or the same with premultiplied alpha for blending.
// They are made, loaded and destroyed by the XT...GfxBitmap functions only, and never copied.

#include "fulcrum/appl/GfxObject.h"
#include "platform/GdiDraw.h"

#include <cstdint>

class CImage;
class CResourceEnv;

class CGfxBitmap : public CGfxObject {
public:
    // Raises CXPRunTimeError "CGfxBitmap copy constructor disabled".
    CGfxBitmap(const CGfxBitmap& other);
    CGfxBitmap& operator=(const CGfxBitmap&) = delete;
    ~CGfxBitmap() override = default;

    bool IsOfType(const uint32_t& type) const override { return type == kBitmapType || CGfxObject::IsOfType(type); }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    bool IsAttachedToCImage() const { return attached_ != 0; }
    CImage* AttachedCImage() const { return image_; }

    // The base bitmap can be made from nothing: 1, 1 and interface 0.
    virtual int32_t InitFromCImage(CImage& image);
    virtual int32_t AttachToCImage(CImage& image);
    virtual uint32_t TargetGfxInterface() const { return kNoGfxInterface; }

protected:
    CGfxBitmap() = default;
    void SetSize(uint32_t width, uint32_t height)
    {
        width_ = width;
        height_ = height;
    }
    void Attach(CImage* image)
    {
        image_ = image;
        attached_ = 1;
    }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint8_t attached_ = 0;
    CImage* image_ = nullptr; // not owned
};

class CGfxGDIBitmap : public CGfxBitmap {
public:
    ~CGfxGDIBitmap() override;

    HBITMAP BitmapHandle() const { return bitmap_; }

    // A bottom-up 32-bit bitmap of the image, alpha premultiplied: 0, or 1 when it cannot be made.
    int32_t InitFromCImage(CImage& image) override;
    // The contexts then draw the image itself, whatever the bitmap's own pixels: 0.
    int32_t AttachToCImage(CImage& image) override;
    uint32_t TargetGfxInterface() const override { return kGDIInterface; }

protected:
    CGfxGDIBitmap() = default;
    void Destroy();

private:
    friend int32_t XTCreateGfxBitmap(uint32_t, CGfxBitmap*&);
    HBITMAP bitmap_ = nullptr; // owned
};

// The bitmap of the alpha-blending contexts: converted exactly as the GDI bitmap.
class CGfxGDIPLUSBitmap : public CGfxGDIBitmap {
public:
    int32_t InitFromCImage(CImage& image) override;
    uint32_t TargetGfxInterface() const override { return kGDIPLUSInterface; }

protected:
    CGfxGDIPLUSBitmap() = default;

private:
    friend int32_t XTCreateGfxBitmap(uint32_t, CGfxBitmap*&);
};

// A bitmap for the interface (1 or 4) holding one reference: 0; any other interface, or no
// memory, leaves it null and answers 1.
int32_t XTCreateGfxBitmap(uint32_t gfxInterface, CGfxBitmap*& bitmap);
// A bitmap of the interface made from the image resource of that name: 0; 16 for a null
// environment or name; 1 (and no bitmap) for anything that fails.
int32_t XTLoadGfxBitmap(uint32_t gfxInterface, CResourceEnv* env, const char* name, CGfxBitmap*& bitmap);
// Gives back one reference of a dynamic bitmap (deleting it at 0) and clears the pointer: 0.
int32_t XTDestroyGfxBitmap(CGfxBitmap*& bitmap);

// The same, kept in a counted reference, which takes a reference of its own beside the
// creation's.
int32_t XTCreateGfxBitmap(uint32_t gfxInterface, CXPSmartPtr<CGfxBitmap>& bitmap);
int32_t XTLoadGfxBitmap(uint32_t gfxInterface, CResourceEnv* env, const char* name, CXPSmartPtr<CGfxBitmap>& bitmap);
// Gives back the counted reference's own reference and then the creation's.
int32_t XTDestroyGfxBitmap(CXPSmartPtr<CGfxBitmap>& bitmap);
