#pragma once
// The program's document window as the host of plug-in calls: its document, its command
// function, its naming and grouping, its refresh, and the application's folders.

#include "quarn/pluginhost/PlugInHostServices.h"

class CDocWindow;

class CDocWindowPlugInHost : public CPlugInDocHost {
public:
    explicit CDocWindowPlugInHost(CDocWindow& window) : window_(window) {}

    C3dDocument* Document() override;
    CUICmFunction* Commands() override;
    int32_t NameObjectByType(C3dObject* object) override;
    int32_t GroupObjects(const std::vector<C3dObject*>& objects, const char* name, C3dGroup*& out) override;
    void RefreshAfterChange() override;
    void RefreshAfterKeys() override;
    void PumpPaintMessages() override;
    int32_t DrawInto(CImage* image, int32_t mode) override;
    C3dAnimBase* DefaultMaterial() override;
    std::string DataFolder() override;
    std::string PlugInFolder() override;
    std::string PlugInDataFolder() override;

private:
    CDocWindow& window_;
};

// Makes the window the host of plug-in calls for the scope, and puts the one before back.
class CPlugInDocHostScope {
public:
    explicit CPlugInDocHostScope(CPlugInDocHost* host) : previous_(PlugInDocHost()) { SetPlugInDocHost(host); }
    ~CPlugInDocHostScope() { SetPlugInDocHost(previous_); }
    CPlugInDocHostScope(const CPlugInDocHostScope&) = delete;
    CPlugInDocHostScope& operator=(const CPlugInDocHostScope&) = delete;

private:
    CPlugInDocHost* previous_;
};
