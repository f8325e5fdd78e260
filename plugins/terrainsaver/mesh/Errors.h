// The errors the mesh library throws. Every failure is reported by throwing one of these by value;
// each error writes one line to the diagnostic stream when it is made, so nothing fails silently
// even when nobody reports it later. The terrain export catches ErrorX at its edge.
#pragma once

#include <cstdint>

namespace yqk {

class ErrorX {
public:
    // With copy set both texts are duplicated and owned; otherwise the caller's (static) texts are
    // kept. A null `what` logs nothing.
    ErrorX(const char* where, const char* what, bool copy = false);
    explicit ErrorX(const char* what);
    ErrorX(const ErrorX& other);
    ErrorX& operator=(const ErrorX& other);
    ~ErrorX();

    const char* Where() const { return where_; }
    const char* What() const { return what_; }
    bool OwnsTexts() const { return owns_; }

private:
    void CopyFrom_(const ErrorX& other);
    void Free_();

    const char* where_ = nullptr;
    const char* what_ = nullptr;
    bool owns_ = false;
};

// A failed allocation; size is the byte count that was asked for.
class MemErrorX : public ErrorX {
public:
    MemErrorX(const char* where, const char* what, int32_t size) : ErrorX(where, what), size_(size) {}
    int32_t Size() const { return size_; }

private:
    int32_t size_;
};

class BitStreamX : public ErrorX {
public:
    using ErrorX::ErrorX;
};

class HistIOX : public ErrorX {
public:
    using ErrorX::ErrorX;
};

// A consistency check of a replayed or read compressed mesh failed.
[[noreturn]] void RaiseCorrupt();

}  // namespace yqk
