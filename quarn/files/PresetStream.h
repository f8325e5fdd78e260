#pragma once
// The preset stream: 32-bit integers, doubles and byte runs over an open framework file, the
// integers and doubles always big-endian. Every failure throws a stream error; the preset layer
// turns it into the preset error of the step that failed. Streams are reference counted: the
// creator and the preset that uses a stream each hold one reference.

#include <cstdint>
#include <stdexcept>

class CFile;

namespace StreamExceptions {
class CStream_Error : public std::runtime_error {
public:
    explicit CStream_Error(const char* text) : std::runtime_error(text) {}
};
class CRead_Error : public CStream_Error {
public:
    CRead_Error() : CStream_Error("PStream: error reading data") {}
};
class CWrite_Error : public CStream_Error {
public:
    CWrite_Error() : CStream_Error("PStream: error writing data") {}
};
} // namespace StreamExceptions

namespace PresetExceptions {
class CPreset_Error : public std::runtime_error {
public:
    explicit CPreset_Error(const char* text) : std::runtime_error(text) {}
};
class CWriteBlock_Error : public CPreset_Error {
public:
    CWriteBlock_Error() : CPreset_Error("Preset Block : error writing block") {}
};
class CReadBlock_Error : public CPreset_Error {
public:
    CReadBlock_Error() : CPreset_Error("Preset Block : error reading block") {}
};
class CWriteHeader_Error : public CPreset_Error {
public:
    CWriteHeader_Error() : CPreset_Error("Preset : error writing header") {}
};
class CReadHeader_Error : public CPreset_Error {
public:
    CReadHeader_Error() : CPreset_Error("Preset : error reading header") {}
};
class CReadUnusedData_Error : public CPreset_Error {
public:
    CReadUnusedData_Error() : CPreset_Error("Preset : error reading unused data") {}
};
} // namespace PresetExceptions

class IPStream {
public:
    virtual void SetFile(CFile* file) = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual uint32_t WriteLong(const int32_t* value) = 0;
    virtual uint32_t ReadLong(int32_t* value) = 0;
    virtual uint32_t WriteDouble(const double* value) = 0;
    virtual uint32_t ReadDouble(double* value) = 0;
    virtual uint32_t WriteBytes(const char* data, uint32_t count) = 0;
    virtual uint32_t ReadBytes(char* data, uint32_t count) = 0;

protected:
    ~IPStream() = default;
};

class CPStream : public IPStream {
public:
    void SetFile(CFile* file) override { file_ = file; }
    void Retain() override { ++references_; }
    void Release() override
    {
        if (--references_ <= 0)
            delete this;
    }
    uint32_t WriteLong(const int32_t* value) override;
    uint32_t ReadLong(int32_t* value) override;
    uint32_t WriteDouble(const double* value) override;
    uint32_t ReadDouble(double* value) override;
    uint32_t WriteBytes(const char* data, uint32_t count) override;
    // Reads count bytes (a request for none fails as at the end of the file).
    uint32_t ReadBytes(char* data, uint32_t count) override;
    virtual ~CPStream() = default;
    static void SwapLong(void* p);
    static void SwapDouble(void* p);

    int32_t References() const { return references_; }

private:
    friend CPStream* NewPStream();
    CPStream() = default;

    int32_t references_ = 0;
    CFile* file_ = nullptr;  // not owned
};

// A stream with no file, held once for the caller; null when memory is short.
CPStream* NewPStream();
