#include "fulcrum/appl/XTBaseApp.h"

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/SysInit.h"
#include "platform/SystemInfo.h"

int32_t CXTBaseApp::XTInit()
{
    FulcrumSysInitialize_(0, 0, 0);
    if (!CMemPool::Initialize(0, 0, platform::PhysicalMemoryBytes() / 2))
        return 1;
    CProgress::InitializeDefaultThread(64, CDynParms(4, 4));
    return 0;
}

int32_t CXTBaseApp::XTTerminate()
{
    CProgress::TerminateDefaultThread();
    CMemPool::Terminate();
    FulcrumSysTerminate_();
    return 0;
}

CPlatformParms CXTBaseApp::Parms_(HINSTANCE instance) const
{
    const uint32_t limit = CMemPool::Objects() ? CMemPool::Objects()->Size() : 0;
    return CPlatformParms(AppName_(), limit, limit, limit, instance, 0, 0, false);
}

int32_t CXTBaseApp::CreateApp(HINSTANCE instance)
{
    return Create(Parms_(instance)) ? 0 : 1;
}
