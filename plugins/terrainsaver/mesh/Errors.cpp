/*
 * Builds, copies and frees the texts of thrown errors and logs an error when it is first made, not
 * when it is copied; an ownership flag that travels with the texts decides whether copies
 * duplicate them and whether they are freed.
 */
#include "plugins/terrainsaver/mesh/Errors.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"

#include <cstdlib>
#include <cstring>

namespace yqk {

namespace {

const char* DuplicateErrorText_(const char* text)
{
    return text ? strdup(text) : nullptr;
}

}  // namespace

ErrorX::ErrorX(const char* where, const char* what, bool copy)
    : where_(copy ? DuplicateErrorText_(where) : where), what_(copy ? DuplicateErrorText_(what) : what), owns_(copy)
{
    if (what)
        STR() << (where ? where : "unknown") << ": " << what << endl;
}

ErrorX::ErrorX(const char* what) : ErrorX(nullptr, what, false) {}

ErrorX::ErrorX(const ErrorX& other)
{
    CopyFrom_(other);
}

ErrorX& ErrorX::operator=(const ErrorX& other)
{
    if (this != &other) {
        Free_();
        CopyFrom_(other);
    }
    return *this;
}

ErrorX::~ErrorX()
{
    Free_();
}

void ErrorX::CopyFrom_(const ErrorX& other)
{
    // The flag is set first because both lines below read it; an owning copy gets its own
    // duplicates, so two errors never free the same text.
    owns_ = other.owns_;
    where_ = owns_ ? DuplicateErrorText_(other.where_) : other.where_;
    what_ = owns_ ? DuplicateErrorText_(other.what_) : other.what_;
}

void ErrorX::Free_()
{
    if (owns_) {
        free(const_cast<char*>(where_));
        free(const_cast<char*>(what_));
    }
    where_ = what_ = nullptr;
    owns_ = false;
}

void RaiseCorrupt()
{
    throw ErrorX("UMF Reader", "File is corrupt");
}

}  // namespace yqk
