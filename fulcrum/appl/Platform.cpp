#include "fulcrum/appl/Platform.h"

#include <cstdio>

CPlatform::CPlatform()
{
    SetValid_(true);
}

CPlatform::~CPlatform() = default;

void CPlatform::NotifyError(const char* text)
{
    std::fprintf(stderr, "%s\n", text ? text : "");
}
