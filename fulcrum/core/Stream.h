#pragma once
// CStream: the base of byte streams that carry big-endian numbers and counted strings. A
// derived class supplies the byte primitives; the stream turns them into typed reads and
// writes.
//
// Wire forms:
//   8-bit value     1 byte
//   16-bit integer  2 bytes, big-endian
//   32-bit integer  4 bytes, big-endian
//   real            4 bytes, IEEE single, big-endian
//   string          unsigned 16-bit big-endian length, then that many bytes, no zero

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

class CStream : public CBaseObject {
public:
    CStream() = default;
    CStream(const CStream& other) : CBaseObject(), valid_(other.valid_), constructErr_(other.constructErr_) {}
    CStream& operator=(const CStream& other)
    {
        valid_ = other.valid_;
        constructErr_ = other.constructErr_;
        return *this;
    }
    ~CStream() override = default;

    virtual bool IsValid() const { return valid_; }
    // 0 when valid; else the derived class's construction error, or 13 when it gave none.
    virtual int32_t ConstructErr() const;

    // The primitives, each answering a framework result code.
    [[nodiscard]] virtual int32_t ReadBytes(uint32_t count, void* buffer) = 0;
    [[nodiscard]] virtual int32_t WriteBytes(uint32_t count, const void* buffer) = 0;
    [[nodiscard]] virtual int32_t SkipBytes(uint32_t count) = 0;
    virtual void* Get() { return nullptr; }

    // The last error of the 16- and 32-bit reads and of the string operations. Kept per
    // stream, so that streams used side by side do not overwrite each other's.
    int32_t Err() const { return err_; }

    // One byte; the last error is left as it is.
    [[nodiscard]] int32_t Read8(char& v) { return ReadBytes(1, &v); }
    [[nodiscard]] int32_t Read8(unsigned char& v) { return ReadBytes(1, &v); }
    [[nodiscard]] int32_t Write8(char v) { return WriteBytes(1, &v); }

    // The value is set only when the read succeeds; the result is also the last error.
    [[nodiscard]] int32_t Read16(int16_t& v);
    [[nodiscard]] int32_t Read16(uint16_t& v);
    [[nodiscard]] int32_t Read32(int32_t& v);
    [[nodiscard]] int32_t Read32(uint32_t& v);
    [[nodiscard]] int32_t ReadReal(float& v);

    // The last error is left as it is.
    [[nodiscard]] int32_t Write16(int16_t v);
    [[nodiscard]] int32_t Write32(int32_t v);
    [[nodiscard]] int32_t WriteReal(float v);

    // A null text writes an empty string. A text of more than 65,535 characters has no wire
    // form: 22, and nothing is written.
    [[nodiscard]] int32_t WriteString(const char* text);
    // Reads a string into buffer (bufferSize bytes, zero included). A string that does not fit
    // answers -39 and stays unread, or with truncate is cut to bufferSize - 1 characters and
    // skipped to its end.
    [[nodiscard]] int32_t ReadString(char* buffer, uint16_t bufferSize, bool truncate);

protected:
    void SetConstructErr(int32_t code)
    {
        constructErr_ = code;
        valid_ = code == 0;
    }

private:
    template <class U>
    int32_t ReadBE_(U& v);
    int32_t Keep_(int32_t code) { return err_ = code; }

    bool valid_ = true;
    int32_t constructErr_ = 0;
    int32_t err_ = 0;
};
