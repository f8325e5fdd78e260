#pragma once
// CQuarnApp: the program's application object on the framework's ready-made application. It
// keeps the arguments the program was started with.

#include <cstdint>

#include "fulcrum/appl/XTBaseApp.h"
#include "fulcrum/core/StringList.h"

class CQuarnApp : public CXTBaseApp {
public:
    const char* AppName_() const override { return "Quarn"; }

    // Replaces the argument list by the count arguments of vector, in order (a null entry
    // counts as an empty text; a negative count or a null vector leaves the list empty).
    // 0, or 9 when memory runs out (the arguments appended before stay).
    [[nodiscard]] int32_t SetArguments(int32_t count, const char* const* vector);
    const CStringList& Arguments() const { return arguments_; }

private:
    CStringList arguments_;
};
