#include "fulcrum/appl/Platform.h"

#include "fulcrum/core/IntlSupport.h"

#include <cstdio>

CPlatform::CPlatform()
{
    SetValid_(true);
}

CPlatform::~CPlatform() = default;

void CPlatform::NotifyError(const char* text)
{
    // Texts come in the default encoding; the output takes the system's. No heap is needed:
    // this also tells that memory ran out.
    const char* in = text ? text : "";
    char shown[1024];
    CIntlSupport::ConvertToSys(shown, int32_t(sizeof shown), in, CIntlSupport::kDefaultEncoding);
    std::fprintf(stderr, "%s\n", shown[0] || !in[0] ? shown : in);
}
