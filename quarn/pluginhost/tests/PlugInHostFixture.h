#pragma once
// A document window with the plug-in host over it and an open plug-in set: the tests call the
// services through the host table the plug-ins receive, on objects made by the window's own
// create commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/pluginhost/DocWindowPlugInHost.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"

class PlugInHostTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        // The remembered folders of the dialogs go to the test's folder.
        setenv("XDG_CONFIG_HOME", Path("").c_str(), 1);
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        host_ = std::make_unique<CDocWindowPlugInHost>(*window_);
        scope_ = std::make_unique<CPlugInDocHostScope>(host_.get());
        ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    }
    void TearDown() override
    {
        UnloadAllPlugIns();
        scope_.reset();
        host_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        unsetenv("XDG_CONFIG_HOME");
        ApplSpoolTest::TearDown();
    }

    PluginHostTable& T() { return *PlugInHostTable(); }
    PluginDoc Doc() { return T().HostGetDocument(); }
    C3dDocument& Document() { return window_->Document(); }

    // An object made by the create palette's command of that element name.
    C3dObject* CreateWithWindow(const char* element)
    {
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
        EXPECT_NE(entry, nullptr) << element;
        if (!entry)
            return nullptr;
        EXPECT_EQ(RunCreatePaletteCommand(window_->CommandHost(), *entry), kNoErr);
        C3dObjectTable& selection = Document().SelectionTable();
        return selection.Used() ? *selection[selection.Used() - 1] : nullptr;
    }
    // An object made through the host table.
    C3dObject* CreateWithHost(const char (&type)[5], const char* name = nullptr)
    {
        PluginObject out = nullptr;
        EXPECT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC(type)), &out, name), kPlugOk) << type;
        return static_cast<C3dObject*>(out);
    }
    int32_t ObjectCount()
    {
        int32_t count = -1;
        EXPECT_EQ(T().HostCountObjects(Doc(), &count), kPlugOk);
        return count;
    }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CDocWindowPlugInHost> host_;
    std::unique_ptr<CPlugInDocHostScope> scope_;
};
