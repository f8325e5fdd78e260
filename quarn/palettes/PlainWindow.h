#pragma once
// CPlainWindow: a window of the program laid out from a named layout of its resource file, with
// the framework's standard element behaviours and nothing of its own yet. The windows whose own
// behaviour is not built stand in the window table as one of these, so that every window of the
// program exists, opens and is set up once.

#include "fulcrum/ui/UIHostCanvas.h"

#include <string>

class CPlainWindow : public CUIHostCanvas {
public:
    CPlainWindow(CUICmFunction* function, CResourceEnv* env, const char* layout);

    // The layout of the window's resource file: 0 or the layout's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    const std::string& Layout() const { return layout_; }

private:
    std::string layout_;
};
