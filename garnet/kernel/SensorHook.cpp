#include "garnet/kernel/SensorHook.h"

#include "garnet/kernel/SLink.h"

CSLink& CSensorHook::Sensors()
{
    static CSLink sensors;
    return sensors;
}

CSensorHook::CSensorHook(unsigned char registered) : registered_(registered)
{
    if (registered_)
        Sensors().append(this, -1);
}

CSensorHook::~CSensorHook()
{
    if (registered_)
        Sensors().remove(static_cast<void*>(this));
}
