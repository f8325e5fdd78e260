#pragma once
// CFulcrumApp: the framework's ready-made application base, built into the program. It creates
// the platform (window classes, application window, mouse hook), the default progress thread and
// the desktop console, and toggles the console from the keyboard.

#include <cstdint>
#include <memory>

#include "fulcrum/appl/Platform.h"

class CConsole;

class CFulcrumApp : public CPlatform {
public:
    // Texts the program ends with when a part of the base cannot be made.
    static constexpr const char* kThreadFailure = "Default thread initialization failed.";
    static constexpr const char* kConsoleFailure = "Creation of the desktop console failed.";
    // The desktop console: this many pages of text, one strip 15 pixels high at the top.
    static constexpr uint32_t kConsolePages = 128;
    static constexpr uint32_t kConsolePageSize = 256;
    static constexpr int32_t kConsoleHeight = 15;

    // Nothing created: the object only holds its members (tests of those members).
    CFulcrumApp();
    // Creates the platform with the parameters, then the progress thread and the console; a
    // failure of either ends the program.
    explicit CFulcrumApp(const CPlatformParms& parms);
    ~CFulcrumApp() override;
    CFulcrumApp(const CFulcrumApp&) = delete;
    CFulcrumApp& operator=(const CFulcrumApp&) = delete;

    void FinishingExtras() override {}
    void RunBegin() override {}
    void RunEnd() override {}
    // Sleeps 10 ms while the program is in the background or minimised, else 1 ms; 0.
    int32_t Process() override;
    // The platform's key handling first; then Control+"2" reports where the default
    // environments live, and Control (Shift and Option up) with "1", "!" or "3" shows or hides
    // the console. 26 for those, 0 for anything else.
    int32_t DispatchKeyDown(CPlatformData& data) override;

    CConsole* Console() const { return console_.get(); }

protected:
    // The console keys alone, after the platform had its say; the key's character.
    int32_t ConsoleKey_(uint32_t character);

private:
    std::unique_ptr<CConsole> console_;
    uint32_t one_ = 1;
    uint32_t backgroundSleep_ = 10;
    uint8_t zero_ = 0;
    uint8_t progressThread_ = 0;
};
