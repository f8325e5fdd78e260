#include "fulcrum/appl/Appl.h"

#include "fulcrum/core/ErrorReport.h"

#include <atomic>
#include <cstring>

CAppl* CAppl::appl_ = nullptr;

namespace {

std::atomic<bool> gApplValid{false};

// The text buffer of an error notification.
constexpr size_t kErrorTextSize = 192;

} // namespace

CAppl::CAppl()
{
    appl_ = this;
}

CAppl::~CAppl()
{
    if (appl_ == this) {
        SetValid_(false);
        appl_ = nullptr;
    }
}

bool CAppl::IsValid() const
{
    return gApplValid.load();
}

void CAppl::SetValid_(bool valid)
{
    gApplValid.store(valid);
}

void CAppl::Tell(int32_t code)
{
    Tell("errors_", code, 0);
}

void CAppl::Tell(const char* selector, int32_t value, int32_t par0)
{
    HandleNotification(selector, value, par0);
}

void CAppl::TellFatal(int32_t code)
{
    Tell(code);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

void CAppl::TellFatal(const char* selector, int32_t value, int32_t par0)
{
    Tell(selector, value, par0);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

int32_t CAppl::HandleNotification(const char* selector, int32_t value, int32_t)
{
    if (!selector || std::strcmp(selector, "errors_") != 0)
        return 0;
    if (FulcrumReportError_(value)) {
        char text[kErrorTextSize];
        NotifyError(FulcrumErrorDesc_(value, text, sizeof text));
    }
    return 1;
}
