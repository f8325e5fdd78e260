#pragma once
// The application object as the platform implements it: error boxes and the program's
// surroundings.

#include "fulcrum/appl/Appl.h"

class CPlatform : public CAppl {
public:
    CPlatform();
    ~CPlatform() override;

    // Shows the text to the user; without a display it goes to the error output.
    void NotifyError(const char* text) override;
};
