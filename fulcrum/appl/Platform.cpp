#include "fulcrum/appl/Platform.h"

#include "fulcrum/core/IntlSupport.h"

#include <cstdio>
#include <cstring>
#include <string>

CPlatform::CPlatform()
{
    SetValid_(true);
}

CPlatform::~CPlatform() = default;

void CPlatform::NotifyError(const char* text)
{
    // Texts come in the default encoding; the output takes the system's.
    const char* in = text ? text : "";
    std::string shown(4 * std::strlen(in) + 4, '\0');
    CIntlSupport::ConvertToSys(shown.data(), int32_t(shown.size()), in, CIntlSupport::kDefaultEncoding);
    std::fprintf(stderr, "%s\n", shown.c_str());
}
