#pragma once
// E-mailing images: a sender logs on to the user's messaging system, prepares a message in its
// outbox, sets subject and body, resolves recipients (typed or chosen in the address book),
// attaches files, submits the message and asks for its delivery. The messaging system is the
// platform's; the sender reaches it through a transport. No system is present here, so no
// transport is installed: a sender then tells the user so and every operation answers 15.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "platform/WinShim.h"

// The messaging system's calls the sender makes. Results: 0; 9 when the system gives no
// object; 15 for a failed call; 24 for a cancelled address book.
class CMailTransport {
public:
    virtual ~CMailTransport() = default;
    virtual int32_t Logon(HWND window) = 0;
    virtual void Logoff() = 0;
    // A new message in the default store's outbox, flagged read, submit and unsent.
    virtual int32_t CreateMessage() = 0;
    // Takes the message out of the outbox again.
    virtual void DeleteMessage() = 0;
    virtual int32_t SetSubject(const char* text) = 0;
    virtual int32_t SetBody(const char* text) = 0;
    // The address the name resolves to (the resolution dialog may ask the user): 0, or 1 when
    // it does not resolve.
    virtual int32_t ResolveName(HWND window, const char* title, const char* name, std::string& address) = 0;
    // Replaces every recipient (replace) or adds to them.
    virtual int32_t ModifyRecipients(const std::vector<std::string>& addresses, bool replace) = 0;
    virtual int32_t Recipients(std::vector<std::string>& addresses) = 0;
    // The address book over the current recipients; the chosen ones come back.
    virtual int32_t AddressBook(HWND window, const char* caption, std::vector<std::string>& addresses) = 0;
    virtual int32_t Attach(const char* path, const char* name, int64_t size) = 0;
    virtual int32_t Submit() = 0;
    virtual int32_t FlushQueues() = 0;
};

// The installed transport (borrowed); null: none.
void SetMailTransport(CMailTransport* transport);
CMailTransport* MailTransport();

class CMailSender : public CBaseObject {
public:
    // Logs on; without a messaging system the user is told (texts 191/6 and 191/7).
    explicit CMailSender(HWND window);
    CMailSender(const CMailSender&) = delete;
    CMailSender& operator=(const CMailSender&) = delete;
    // The message goes from the outbox in every case; the sender logs off.
    ~CMailSender() override;

    virtual uint8_t IsValid() const { return valid_; }
    virtual int32_t Prepare();
    virtual int32_t SetSubject(const char* text);
    virtual int32_t SetBody(const char* text);
    // The names of the list, split at ";" (blanks and further ";" after one skipped, each name
    // at most 255 characters), each resolved; names that do not resolve are dropped. The first
    // resolved name replaces the recipients when replace is set.
    virtual int32_t AddReceips(const char* list, uint8_t replace);
    virtual int32_t AddressBook();
    // The recipients' addresses joined with ";" while each next one still fits.
    virtual int32_t GetReceips(char* buffer, int32_t size);
    // 2 for a null or empty path.
    virtual int32_t AttachFile(const char* path);
    // 15 for a message without recipients.
    virtual int32_t Submit();
    virtual int32_t ClearSpoolQue();

    uint8_t SubjectSet() const { return subjectSet_; }
    uint8_t BodySet() const { return bodySet_; }
    uint8_t Submitted() const { return submitted_; }

protected:
    // Attaches the file to the message by value under its name and extension: 15 without a
    // message or for an empty path, else the file's error or the transport's answer.
    virtual int32_t AddFile(const char* path);
    // Asks the messaging system's spooler to deliver what waits in the outbox.
    virtual int32_t ForceDeliver();

private:
    CMailTransport* transport_ = nullptr;
    HWND window_ = 0;
    uint8_t valid_ = 0;
    uint8_t subjectSet_ = 0;
    uint8_t bodySet_ = 0;
    uint8_t submitted_ = 0;
    bool message_ = false;
};

class CImage;

// The e-mail dialog ("Email Dialog"): recipients (1007), subject (1005) and body (1006) fields,
// the buttons "Address Book..." (1000), "Send" (1) and "Cancel" (2). It runs as a modal dialog
// of the platform layer, whose dialogs have no edit controls: the fields are the dialog's own,
// typed through SetItemText. One dialog at a time.
class CMailImageFileDialog : public CBaseObject {
public:
    static constexpr int32_t kRecipients = 1007, kSubject = 1005, kBody = 1006;
    static constexpr int32_t kAddressBook = 1000, kSend = 1, kCancel = 2;

    CMailImageFileDialog(CImage* image, HWND owner);
    ~CMailImageFileDialog() override = default;
    virtual uint8_t IsValid() const { return valid_; }
    // Runs the dialog: 0 when sent or cancelled (the user is told of a send), 26 when it failed
    // (the user is told too).
    virtual int32_t ShowDialog();
    static intptr_t DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    // The running dialog's fields (what the user typed); false without a running dialog.
    static bool SetItemText(HWND dialog, int32_t item, const char* text);
    static std::string ItemText(HWND dialog, int32_t item, size_t maximum);

private:
    CImage* image_ = nullptr;
    HWND owner_ = 0;
    uint8_t valid_ = 0;
};

// The library's mail dialog module: ShowDialog opens the library's data file and keeps it open.
class CMailFileDialog : public CBaseObject {
public:
    CMailFileDialog() = default;
    ~CMailFileDialog() override;
    virtual uint8_t IsValid() const { return valid_; }
    virtual int32_t ShowDialog();

private:
    uint8_t valid_ = 0;
    void* module_ = nullptr;
};
