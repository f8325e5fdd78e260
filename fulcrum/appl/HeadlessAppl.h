#pragma once
// An application object for tests and tools without a display: it is created at once and
// keeps every error text it is asked to show instead of showing it. When no memory pool
// exists yet it makes one for its lifetime.

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/MemPool.h"

#include <string>
#include <vector>

// Makes the pool before the application's services and ends it after they are gone.
class CHeadlessPool_ {
protected:
    CHeadlessPool_() : own_(!CMemPool::Objects() && CMemPool::Initialize(0, 0, 1u << 30)) {}
    ~CHeadlessPool_()
    {
        if (own_)
            CMemPool::Terminate();
    }

private:
    bool own_;
};

class CHeadlessAppl : private CHeadlessPool_, public CPlatform {
public:
    explicit CHeadlessAppl(const char* name = "Headless")
    {
        (void)Create(CPlatformParms(name, 0, 0, 1u << 30));
    }

    void NotifyError(const char* text) override { errors_.emplace_back(text ? text : ""); }
    bool ShowMenuBar() override
    {
        ++menuBarShown_;
        return CPlatform::ShowMenuBar();
    }

    const std::vector<std::string>& Errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }
    int MenuBarShown() const { return menuBarShown_; }

private:
    std::vector<std::string> errors_;
    int menuBarShown_ = 0;
};
