/*
 * Holds one unowned host pointer, read and replaced without a lock.
 */
#include "quarn/netrenderui/NetRenderHost.h"

namespace {

CNetRenderHost* gNetRenderHost = nullptr;

} // namespace

CNetRenderHost* GetNetRenderHost() { return gNetRenderHost; }

void SetNetRenderHost(CNetRenderHost* host) { gNetRenderHost = host; }
