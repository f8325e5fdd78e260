#pragma once
// An application object for tests and tools without a display: it keeps every error text
// it is asked to show instead of showing it.

#include "fulcrum/appl/Platform.h"

#include <string>
#include <vector>

class CHeadlessAppl : public CPlatform {
public:
    CHeadlessAppl() = default;

    void NotifyError(const char* text) override { errors_.emplace_back(text ? text : ""); }
    int32_t ShowMenuBar() override
    {
        ++menuBarShown_;
        return 1;
    }

    const std::vector<std::string>& Errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }
    int MenuBarShown() const { return menuBarShown_; }

private:
    std::vector<std::string> errors_;
    int menuBarShown_ = 0;
};
