#pragma once
// The network tests' own ports: eight from a base chosen by the process id, so that test programs
// running side by side on one machine never share one; offset 0 or 4 picks four of them (the
// node's notification and command ports, the host's and the node's datagram ports, in order).

#include <unistd.h>

#include "quarn/netrender/NetSocket.h"

inline SNetConfig NetTestPortConfig(uint16_t offset = 0)
{
    SNetConfig config;
    const uint16_t base = uint16_t(20000 + (getpid() % 4000) * 8 + offset);
    config.nodeNotifyPort = base;
    config.nodeCommandPort = uint16_t(base + 1);
    config.hostDatagramPort = uint16_t(base + 2);
    config.nodeDatagramPort = uint16_t(base + 3);
    return config;
}
