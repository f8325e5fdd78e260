#pragma once
// Properties of widget controls, read from two small big-endian resources of a resource
// environment: "0002" gives a control's identifier and rectangle, "0003" the bitmap names of a
// scroll bar's three regions. Readers go through a stream that never reads past its bytes.
//
// Index
//   CXTPropStream      big-endian values and texts from held bytes
//   CXTPropBase        the environment and the reading of a property resource
//   CXTCtrlProperty    "0002": identifier and rectangle
//   CXTScrollBarProp   "0003": bitmap names by region and setting

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"

#include <cstdint>
#include <functional>
#include <string>

class CResourceEnv;
class CSpoolMem;

class CXTPropStream : public CBaseObject {
public:
    CXTPropStream() = default;
    // Reads the held bytes of the block, which must stay held while the stream is used; 1
    // for an empty block.
    virtual int32_t Create(CSpoolMem& block);
    int32_t Create(const uint8_t* data, uint32_t size);

    // A value needing more bytes than remain leaves the target and the position unchanged.
    CXTPropStream& operator>>(int16_t& value);
    CXTPropStream& operator>>(uint16_t& value);
    CXTPropStream& operator>>(int32_t& value);
    CXTPropStream& operator>>(uint32_t& value);
    CXTPropStream& operator>>(float& value);
    // Up to the first zero byte or the end of the data; nothing at the end.
    CXTPropStream& operator>>(std::string& text);

    // Reverses an even number of bytes; odd lengths stay as they are.
    static void ByteFlip(uint8_t* bytes, uint32_t length);

    uint32_t Position() const { return position_; }
    uint32_t Size() const { return size_; }
    uint32_t Remaining() const { return size_ - position_; }

private:
    // Copies length bytes in host order into out; false (nothing read) when too few remain.
    bool Take_(void* out, uint32_t length);

    const uint8_t* data_ = nullptr; // not owned
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    uint8_t flag_ = 0;
};

class CXTPropBase : public CBaseObject {
public:
    static constexpr const char* sm_kcHexValues = "0123456789ABCDEF";
    using ReaderT = std::function<int32_t(CXTPropStream&)>;

    CXTPropBase() = default;
    CXTPropBase(const CXTPropBase& other) : CBaseObject() { CopyFrom(other); }
    CXTPropBase& operator=(const CXTPropBase& other)
    {
        CopyFrom(other);
        return *this;
    }
    ~CXTPropBase() override = default;

    virtual bool IsOfType(uint16_t type) const { return type == 1; }
    virtual int32_t SetupFromRes(CResourceEnv*, const char*) { return 0; }

    CResourceEnv* ResEnv() const { return env_; }
    void SetResEnv(CResourceEnv* env) { env_ = env; }

    // "000" and the hexadecimal digit of the type's low four bits.
    static void ID2StrID(uint16_t type, char (&out)[5]);

protected:
    void CopyFrom(const CXTPropBase& other) { env_ = other.env_; }
    // Calls the reader with the bytes of the named resource of the type: its answer; 0 for an
    // empty resource (the reader is not called); 16 for a missing argument or an invalid
    // environment; 1 when the resource cannot be had.
    int32_t ReadRes(CResourceEnv* env, const char* name, uint16_t type, const ReaderT& reader);

private:
    CResourceEnv* env_ = nullptr; // not owned
};

class CXTCtrlProperty : public CXTPropBase {
public:
    static constexpr int32_t kVersion = 100;

    CXTCtrlProperty() = default;
    CXTCtrlProperty(const CXTCtrlProperty& other) : CXTPropBase(other) { CopyFrom(other); }
    CXTCtrlProperty& operator=(const CXTCtrlProperty& other)
    {
        CopyFrom(other);
        return *this;
    }

    bool IsOfType(uint16_t type) const override { return type == 1 || type == 2; }
    // Reads "0002" of that name (the environment is not kept).
    int32_t SetupFromRes(CResourceEnv* env, const char* name) override;
    // A version other than 100 changes nothing; fields the bytes are too short for keep their
    // values. Always 0.
    int32_t OnReadRes(CXTPropStream& stream);

    uint32_t ControlID() const { return ctrlId_; }
    const CRect& ControlRect() const { return rect_; }
    void SetControlID(uint32_t ctrlId) { ctrlId_ = ctrlId; }
    void SetControlRect(const CRect& rect) { rect_ = rect; }

protected:
    void CopyFrom(const CXTCtrlProperty& other)
    {
        CXTPropBase::CopyFrom(other);
        ctrlId_ = other.ctrlId_;
        rect_ = other.rect_;
    }

private:
    uint32_t ctrlId_ = 0;
    CRect rect_;
};

class CXTScrollBarProp : public CXTCtrlProperty {
public:
    // Regions of the property (in the order of the resource).
    enum ERgn : int32_t { kIncrArrow = 0, kDecrArrow = 1, kScrubber = 2, kRgnCount = 3 };
    enum ERgnSettings : int32_t { kSettingCount = 4 };

    CXTScrollBarProp() = default;
    // Copies only the control property: the names stay empty.
    CXTScrollBarProp(const CXTScrollBarProp& other) : CXTCtrlProperty(other) {}
    // Copies only the control property: the names stay as they were.
    CXTScrollBarProp& operator=(const CXTScrollBarProp& other)
    {
        CXTCtrlProperty::CopyFrom(other);
        return *this;
    }

    bool IsOfType(uint16_t type) const override { return type >= 1 && type <= 3; }
    // Keeps the environment and reads "0002", then "0003"; the first non-zero answer.
    int32_t SetupFromRes(CResourceEnv* env, const char* name) override;
    // Fills the names of the three regions; a version other than 100 changes nothing. 0.
    int32_t OnReadRes(CXTPropStream& stream);

    void SetBmp(int32_t region, int32_t setting, const char* text);
    // Null for a region or setting out of range.
    const char* GetBmp(int32_t region, int32_t setting) const;

private:
    std::string names_[kRgnCount][kSettingCount];
};
