// The sky lab of the started program, opened and driven by the pointer on a private X server.

#include "quarn/shell/tests/StartupFixture.h"

// The sky lab of the started program. A process of its own.
class StartupSkyLabDesktop : public StartupDesktop {};

// The sky lab opens on the document's sky (its sliders read the document's sun light) and its
// "ok" gives the document the fog typed into it: the next render differs.
TEST_F(StartupSkyLabDesktop, TheLabOpensOnTheDocumentsSkyAndAFogTypedInRendersAfterOk)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* lab = dynamic_cast<CEditSkyFog*>(app.PaletteManager().Window(CPaletteManager::kEditSkyFog));
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(lab, nullptr);
        Beat(300);
        int32_t rw = 0, rh = 0;
        const std::vector<uint32_t> before = StartupRender(*doc, rw, rh);
        ASSERT_FALSE(before.empty());
        const auto* sun = dynamic_cast<C3dSunLight*>(doc->Document().SunLight());
        ASSERT_NE(sun, nullptr);

        (void)app.PaletteManager().ExecuteCommand(MenuCode("skyl"));
        ASSERT_TRUE(BeatUntil([&] { return lab->Visible(); }, 5000));
        Beat(300);
        CElement* control = nullptr;
        float value = 0.0f;
        ASSERT_EQ(SkyLabFindControl(*lab, "sun diffuse intensity slider", control, value), kNoErr);
        EXPECT_NEAR(value, float(sun->intensity * 100.0), 0.01) << "the slider reads the document's sun";
        EXPECT_GT(value, 0.0f);

        // The lab's controls lie in its pages' containers.
        const auto named = [&](const char* name, const char* inside = nullptr) {
            CElement* e = lab->Find(name);
            if (e && inside && e->FindByPathName(inside, e) != kNoErr)
                e = nullptr;
            EXPECT_NE(e, nullptr) << name;
            return e;
        };
        ClickFound(lab, named("tab 3"));
        Beat(200);
        if (!lab->edited.fogOn) {
            CElement* check = named("atmos check fog");
            ASSERT_NE(check, nullptr);
            const C2iVector box(7, check->LocalLocation().Height() / 2);
            ClickFound(lab, check, &box);
            ASSERT_TRUE(BeatUntil([&] { return lab->edited.fogOn != 0; }, 3000)) << "the fog check";
        }
        ClickFound(lab, named("atmos slider fog density", "slider text"));
        Beat(200);
        input_.Type("100");
        input_.Key(XK_Return);
        ASSERT_TRUE(BeatUntil([&] { return lab->edited.fogDensity == 100.0f; }, 3000)) << lab->edited.fogDensity;
        ClickFound(lab, named("time controls", "ok"));
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }, 5000));
        Beat(200);
        EXPECT_EQ(CurrentSkySettings().fogDensity, 100.0f);
        const std::vector<uint32_t> after = StartupRender(*doc, rw, rh);
        ASSERT_EQ(after.size(), before.size());
        int32_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != after[i];
        EXPECT_GT(changed, int32_t(before.size() / 10)) << "the fog shows in the render";
    }));
}
