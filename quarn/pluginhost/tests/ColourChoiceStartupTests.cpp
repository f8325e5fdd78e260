// A plug-in's colour choice in the started program: the program's colour picker runs until its
// OK or Cancel.

#include "quarn/shell/tests/StartupFixture.h"

// A plug-in's colour choice (colour services, selector 0) in the started program: the program's
// colour picker opens on the plug-in's colour and the call waits until it closes. The hand that
// types and clicks works from the application's heartbeat, which the picker's wait keeps running.
class StartupColorChooserDesktop : public StartupDesktop {
protected:
    struct SScript {
        CColorPicker* picker = nullptr;
        xtest::CXInput* input = nullptr;
        const char* typed = nullptr;  // into the first field, or none
        const char* button = nullptr; // "ok" or "cancel"
        int step = 0;
        uint32_t shown = 0;           // the picker's colour as it opened
        bool timedOut = false;
        int stoppedAt = 0;
        POINT at{};
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), since = start;
    };
    static int32_t Hand(intptr_t identity, const CCFEntryParms*, CCFEntryData*)
    {
        auto& s = *reinterpret_cast<SScript*>(identity);
        const auto now = std::chrono::steady_clock::now();
        CTextEdit* field = s.picker->Field(0);
        if (s.step == 4)
            return 0;
        if (now - s.start > std::chrono::seconds(30)) {
            // The hand failed: the picker is closed so that the wait ends and the test reports it.
            s.timedOut = true;
            s.stoppedAt = s.step;
            s.step = 4;
            CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", nullptr, CColorPicker::kLayout,
                              CUIMessage::kMsgLocal);
            (void)s.picker->DispatchUIMessage(&cancel);
            return 0;
        }
        switch (s.step) {
        case 0: { // shown, the keys in the first field: the pointer is brought over the picker
            if (!s.picker->Visible() || !field || platform::GetFocus() != field->Window())
                return 0;
            s.shown = s.picker->Colour();
            const RECT placed = platform::GetWindowRect(s.picker->DestWindow());
            s.input->MoveTo(placed.left + 20, placed.top + 20);
            s.since = now;
            s.step = 5;
            return 0;
        }
        case 5: // the pointer in the window (the server sends the keys there): the typing
            if (SDL_GetMouseFocus() != platform::DisplayWindow_(s.picker->DestWindow()) ||
                now - s.since < std::chrono::milliseconds(200))
                return 0;
            if (s.typed)
                s.input->Type(s.typed);
            s.step = 1;
            return 0;
        case 1: { // the typed value taken; the pointer brought over the button
            if (s.typed && s.picker->Component(0) != std::atoi(s.typed))
                return 0;
            CElement* found = nullptr;
            if (s.picker->HoElement()->FindByPathName(s.button, found) != kNoErr || !found)
                return 0;
            const CiRect r = found->Translate(found->LocalLocation(), nullptr);
            s.at = platform::ClientToScreen(s.picker->DestWindow(),
                                            POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            s.input->MoveTo(s.at.x, s.at.y);
            s.since = now;
            s.step = 2;
            return 0;
        }
        case 2: // the pointer at rest in the window: the click
            if (SDL_GetMouseFocus() != platform::DisplayWindow_(s.picker->DestWindow()) ||
                now - s.since < std::chrono::milliseconds(200))
                return 0;
            s.input->Click(s.at.x, s.at.y);
            s.step = 3;
            return 0;
        default:
            return 0;
        }
    }
    // The plug-in's request for the components; the script drives the picker meanwhile.
    SPlugInColorServices Choose(CStartupTestApp& app, SScript& script, int16_t r, int16_t g, int16_t b)
    {
        script.picker = CColorPicker::Current();
        script.input = &input_;
        input_.SetPumping(false);
        SPlugInColorServices record;
        record.selector = 0;
        record.components[0] = r;
        record.components[1] = g;
        record.components[2] = b;
        const intptr_t identity = reinterpret_cast<intptr_t>(&script);
        EXPECT_TRUE(app.SubscribeToHCF(identity, &Hand));
        EXPECT_EQ(HostColorServices(&record), 0);
        EXPECT_TRUE(app.RemoveFromHCF(identity));
        EXPECT_FALSE(script.timedOut) << script.button << ": the hand stopped at step " << script.stoppedAt;
        return record;
    }
};

TEST_F(StartupColorChooserDesktop, APlugInsColourChoiceRunsTheProgramsPickerUntilOkOrCancel)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CColorPicker* picker = CColorPicker::Current();
        ASSERT_NE(picker, nullptr);
        Beat(300);
        // OK: red typed as 200, green and blue as the plug-in gave them.
        SScript ok;
        ok.typed = "200";
        ok.button = "ok";
        const SPlugInColorServices chosen = Choose(app, ok, 0x12, 0x34, 0x56);
        EXPECT_EQ(ok.shown, 0x123456u) << "the picker opens on the plug-in's colour";
        EXPECT_FALSE(picker->Visible());
        EXPECT_EQ(chosen.components[0], 200);
        EXPECT_EQ(chosen.components[1], 0x34);
        EXPECT_EQ(chosen.components[2], 0x56);

        // Cancel after a typed change: the plug-in's colour stays.
        SScript cancel;
        cancel.typed = "9";
        cancel.button = "cancel";
        const SPlugInColorServices kept = Choose(app, cancel, 0xA0, 0xB0, 0xC0);
        EXPECT_EQ(cancel.shown, 0xA0B0C0u);
        EXPECT_FALSE(picker->Visible());
        EXPECT_EQ(kept.components[0], 0xA0);
        EXPECT_EQ(kept.components[1], 0xB0);
        EXPECT_EQ(kept.components[2], 0xC0);
    }));
}
