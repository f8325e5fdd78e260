#pragma once
// The application object: the one process-wide object through which the framework
// reports errors to the user and reaches the application's environments.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

class CCFEntryData;
class CCFEntryParms;
class CMemRecover;
class CNotification;
class CResourceEnv;
class CSpoolEnv;

class CAppl : public CBaseObject {
public:
    // The one application object; null before it is created and after it is gone.
    static CAppl* appl_;

    CAppl();
    ~CAppl() override;
    CAppl(const CAppl&) = delete;
    CAppl& operator=(const CAppl&) = delete;

    // Whether the application finished its creation (a process-wide flag).
    virtual bool IsValid() const;

    // The application's memory-recovery chain, default resource environment, scratch spool
    // environment and discard environment; null while the application has none.
    virtual CMemRecover* MemRecoverCF() const { return memRecover_; }
    virtual CResourceEnv* ResEnv() const { return nullptr; }
    virtual CSpoolEnv* SpoolEnv() const { return nullptr; }
    virtual CSpoolEnv* DiscardEnv() const { return nullptr; }

    // The notification chain through which errors reach the user; the application is its
    // member with priority 0x7FFFFFEE.
    CNotification* Notification() const { return notification_; }

    // Reports a framework result code to the user (the "errors_" notification).
    void Tell(int32_t code);
    // Sends a notification; the application itself answers "errors_".
    void Tell(const char* selector, int32_t value, int32_t par0);
    // Tell, then end the program.
    [[noreturn]] void TellFatal(int32_t code);
    [[noreturn]] void TellFatal(const char* selector, int32_t value, int32_t par0);

    // Shows an error text to the user and returns when it was seen.
    virtual void NotifyError(const char* text) = 0;
    // Clears the menu bar's hidden state; answers 1.
    virtual int32_t ShowMenuBar() { return 1; }

protected:
    // The application's own answer to notifications: shows "errors_" codes that deserve a
    // report. Answers 1 for "errors_", 0 for other selectors.
    virtual int32_t HandleNotification(const char* selector, int32_t value, int32_t par0);
    static void SetValid_(bool valid);

private:
    static int32_t NotificationProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*);

    CNotification* notification_ = nullptr;
    CMemRecover* memRecover_ = nullptr;
};
