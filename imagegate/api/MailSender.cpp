#include "imagegate/api/MailSender.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/ModalDialog.h"

namespace {

constexpr int32_t kMailFailed = 15;
constexpr int32_t kMailNoPath = 2;
constexpr size_t kMailMaxName = 255;

CMailTransport* gMailTransport = nullptr;

} // namespace

void SetMailTransport(CMailTransport* transport)
{
    gMailTransport = transport;
}

CMailTransport* MailTransport()
{
    return gMailTransport;
}

CMailSender::CMailSender(HWND window) : transport_(gMailTransport), window_(window)
{
    if (!transport_) {
        char caption[128], text[256];
        ReadLibraryText(caption, 191, 6, sizeof caption, "E-mail");
        ReadLibraryText(text, 191, 7, sizeof text, "No e-mail system could be started.");
        platform::MessageBox(window, text, caption, 0);
        return;
    }
    // A failed logon tells nothing: the system has asked the user already.
    valid_ = transport_->Logon(window) == kNoErr ? 1 : 0;
}

CMailSender::~CMailSender()
{
    if (!transport_)
        return;
    if (message_)
        transport_->DeleteMessage();
    if (valid_)
        transport_->Logoff();
}

int32_t CMailSender::Prepare()
{
    if (!valid_)
        return kMailFailed;
    const int32_t err = transport_->CreateMessage();
    message_ = err == kNoErr;
    return err;
}

int32_t CMailSender::SetSubject(const char* text)
{
    if (!valid_ || !message_)
        return kMailFailed;
    const int32_t err = transport_->SetSubject(text ? text : "");
    if (err == kNoErr)
        subjectSet_ = 1;
    return err;
}

int32_t CMailSender::SetBody(const char* text)
{
    if (!valid_ || !message_)
        return kMailFailed;
    const int32_t err = transport_->SetBody(text ? text : "");
    if (err == kNoErr)
        bodySet_ = 1;
    return err;
}

int32_t CMailSender::AddReceips(const char* list, uint8_t replace)
{
    if (!valid_ || !message_ || !list || !list[0])
        return kMailFailed;
    char title[64];
    ReadLibraryText(title, 191, 5, sizeof title, "Check Names");
    bool first = true;
    for (const char* p = list; *p;) {
        std::string name;
        while (*p && *p != ';') {
            if (name.size() < kMailMaxName)
                name += *p;
            ++p;
        }
        // After a ";" blanks and further ";" are skipped.
        while (*p == ';' || (std::isspace(static_cast<unsigned char>(*p)) && *p))
            ++p;
        if (name.empty())
            continue;
        std::string address;
        if (transport_->ResolveName(window_, title, name.c_str(), address) != kNoErr)
            continue;
        if (const int32_t err = transport_->ModifyRecipients({address}, replace && first))
            return err;
        first = false;
    }
    return kNoErr;
}

int32_t CMailSender::AddressBook()
{
    if (!valid_ || !message_)
        return kMailFailed;
    std::vector<std::string> addresses;
    if (const int32_t err = transport_->Recipients(addresses))
        return err;
    char caption[132];
    ReadLibraryText(caption, 191, 4, sizeof caption, "Address Book");
    if (transport_->AddressBook(window_, caption, addresses) != kNoErr)
        return kStatusCancelled;
    return transport_->ModifyRecipients(addresses, true);
}

int32_t CMailSender::GetReceips(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return kMailFailed;
    buffer[0] = '\0';
    if (!valid_ || !message_)
        return kMailFailed;
    std::vector<std::string> addresses;
    if (transport_->Recipients(addresses) != kNoErr)
        return kMailFailed;
    std::string joined;
    for (const std::string& address : addresses) {
        if (int64_t(address.size() + joined.size() + 1) >= size)
            break;
        joined += address + ";";
    }
    if (!joined.empty())
        joined.pop_back();
    std::memcpy(buffer, joined.c_str(), joined.size() + 1);
    return kNoErr;
}

int32_t CMailSender::AttachFile(const char* path)
{
    if (!valid_ || !message_)
        return kMailFailed;
    if (!path || !path[0])
        return kMailNoPath;
    return AddFile(path);
}

int32_t CMailSender::AddFile(const char* path)
{
    if (!message_ || !path || !path[0])
        return kMailFailed;
    const CFileSp spec(path);
    int64_t size = 0;
    if (const int32_t err = FileSize(spec, size))
        return err;
    char name[CFileSp::kMaxPath + 1];
    FileNameOf(spec, name, sizeof name);
    return transport_->Attach(path, name, size);
}

int32_t CMailSender::Submit()
{
    if (!valid_ || !message_)
        return kMailFailed;
    std::vector<std::string> addresses;
    if (transport_->Recipients(addresses) != kNoErr || addresses.empty())
        return kMailFailed;
    if (const int32_t err = transport_->Submit())
        return err;
    submitted_ = 1;
    return kNoErr;
}

int32_t CMailSender::ClearSpoolQue()
{
    if (!valid_)
        return kMailFailed;
    return ForceDeliver();
}

int32_t CMailSender::ForceDeliver()
{
    return transport_ ? transport_->FlushQueues() : kMailFailed;
}

// ---- The e-mail dialog ----------------------------------------------------------------------------

namespace {

constexpr int32_t kMailDialogCancelled = 24;
constexpr int32_t kMailDialogFailed = 26;
constexpr int32_t kMailDialogNoMemory = 9;

// The dialog running now: its window, sender, image and fields.
struct SMailDialogState {
    HWND window = 0;
    CMailSender* sender = nullptr;
    CImage* image = nullptr;
    std::string fields[3];  // recipients, subject, body
};
SMailDialogState gMailDialog;

std::string* MailDialogField(HWND dialog, int32_t item)
{
    if (!dialog || dialog != gMailDialog.window)
        return nullptr;
    switch (item) {
    case CMailImageFileDialog::kRecipients: return &gMailDialog.fields[0];
    case CMailImageFileDialog::kSubject: return &gMailDialog.fields[1];
    case CMailImageFileDialog::kBody: return &gMailDialog.fields[2];
    default: return nullptr;
    }
}

void MailDialogTell(HWND owner, int32_t captionIndex, int32_t textIndex, const char* caption, const char* text)
{
    char c[128], t[256];
    ReadLibraryText(c, 191, uint32_t(captionIndex), sizeof c, caption);
    ReadLibraryText(t, 191, uint32_t(textIndex), sizeof t, text);
    platform::MessageBox(owner, t, c, 0);
}

// The address book over the typed recipients; the chosen ones go back into the field.
int32_t MailDialogAddressBook(HWND dialog)
{
    CMailSender* sender = gMailDialog.sender;
    const std::string typed = CMailImageFileDialog::ItemText(dialog, CMailImageFileDialog::kRecipients, 255);
    if (!typed.empty())
        if (const int32_t err = sender->AddReceips(typed.c_str(), 1))
            return err;
    const int32_t chosen = sender->AddressBook();
    if (chosen != kNoErr && chosen != kMailDialogCancelled)
        return chosen;
    char list[256] = {};
    if (const int32_t err = sender->GetReceips(list, sizeof list))
        return err;
    CMailImageFileDialog::SetItemText(dialog, CMailImageFileDialog::kRecipients, list);
    return kNoErr;
}

// The picture as "Pumice Image.jpg" in a folder of its own under the system's temporary folder
// (never beside the program, where a file of that name may be the user's): 0 with the file's
// path, or the writer's error. The folder is made here and goes with MailDialogRemoveAttachment.
int32_t MailDialogWriteAttachment(CImage* image, std::string& path)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && base[0] == '/' ? base : "/tmp") + "/quarn-mail-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return kErrGeneric;
    path = folder + "/Pumice Image.jpg";
    const CFileSp spec(path.c_str());
    const int32_t err = CImLink2::SaveImage_FromType_IntoCFileSp(
        &spec, eImageIs_CImage, image, 24, 72.0f, 72.0f, nullptr, 0, nullptr, nullptr, TextToFourCharCode("JPEG"),
        3, ".jpg", 0);
    if (err != kNoErr) {
        (void)std::remove(path.c_str());
        (void)::rmdir(folder.c_str());
        path.clear();
    }
    return err;
}

void MailDialogRemoveAttachment(const std::string& path)
{
    if (path.empty())
        return;
    (void)std::remove(path.c_str());
    (void)::rmdir(path.substr(0, path.rfind('/')).c_str());
}

// Send: the subject and body into the message, the dialog's picture attached as a JPEG file, the
// message submitted and the outbox flushed; the dialog ends with 0 when all of it went, else
// with the first error (a message without recipients is refused with 15).
intptr_t MailDialogSend(HWND dialog)
{
    CMailSender* sender = gMailDialog.sender;
    int32_t err = sender->SetSubject(CMailImageFileDialog::ItemText(dialog, CMailImageFileDialog::kSubject, 255).c_str());
    const std::string body = CMailImageFileDialog::ItemText(dialog, CMailImageFileDialog::kBody, std::string::npos);
    if (err == kNoErr)
        err = sender->SetBody(body.c_str());
    std::string attachment;
    if (err == kNoErr && gMailDialog.image) {
        err = MailDialogWriteAttachment(gMailDialog.image, attachment);
        if (err == kNoErr)
            err = sender->AttachFile(attachment.c_str());
    }
    if (err == kNoErr)
        err = sender->Submit();
    if (err == kNoErr)
        err = sender->ClearSpoolQue();
    MailDialogRemoveAttachment(attachment);
    platform::EndDialog(dialog, err);
    return 1;
}

} // namespace

CMailImageFileDialog::CMailImageFileDialog(CImage* image, HWND owner) : image_(image), owner_(owner), valid_(1) {}

bool CMailImageFileDialog::SetItemText(HWND dialog, int32_t item, const char* text)
{
    std::string* field = MailDialogField(dialog, item);
    if (!field)
        return false;
    *field = text ? text : "";
    return true;
}

std::string CMailImageFileDialog::ItemText(HWND dialog, int32_t item, size_t maximum)
{
    const std::string* field = MailDialogField(dialog, item);
    if (!field)
        return std::string();
    return field->substr(0, maximum);
}

intptr_t CMailImageFileDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        gMailDialog = SMailDialogState{};
        gMailDialog.window = dialog;
        auto* sender = new (std::nothrow) CMailSender(dialog);
        if (!sender) {
            platform::EndDialog(dialog, kMailDialogNoMemory);
            return 1;
        }
        gMailDialog.sender = sender;
        if (!sender->IsValid()) {
            platform::EndDialog(dialog, kMailDialogCancelled);
            return 1;
        }
        if (sender->Prepare() != kNoErr) {
            platform::EndDialog(dialog, kMailDialogNoMemory);
            return 1;
        }
        gMailDialog.image = reinterpret_cast<CImage*>(lParam);
        return 1;
    }
    case WM_COMMAND:
        switch (int32_t(wParam & 0xFFFF)) {
        case kAddressBook:
            if (const int32_t err = MailDialogAddressBook(dialog))
                platform::EndDialog(dialog, err);
            return 1;
        case kSend:
            return MailDialogSend(dialog);
        case kCancel:
            platform::EndDialog(dialog, kMailDialogCancelled);
            return 1;
        default:
            return 0;
        }
    case WM_DESTROY:
        delete gMailDialog.sender;
        gMailDialog = SMailDialogState{};
        return 1;
    default:
        return 0;
    }
}

int32_t CMailImageFileDialog::ShowDialog()
{
    CMailFileDialog module;
    module.ShowDialog();
    const intptr_t result = platform::DialogBox(owner_, 0, &DialogProc, reinterpret_cast<LPARAM>(image_));
    // The dialog's window is gone: its sender goes with it, taking the message from the outbox.
    delete gMailDialog.sender;
    gMailDialog = SMailDialogState{};
    if (result == kNoErr) {
        MailDialogTell(owner_, 2, 3, "E-mail", "The picture was sent.");
        return kNoErr;
    }
    if (result == kMailDialogCancelled)
        return kNoErr;
    MailDialogTell(owner_, 0, 1, "E-mail", "The picture could not be sent.");
    return kMailDialogFailed;
}

CMailFileDialog::~CMailFileDialog()
{
    delete static_cast<CResourceEnv*>(module_);
}

int32_t CMailFileDialog::ShowDialog()
{
    // The dialog's module is the library's data file here; it stays open with the object.
    if (!module_) {
        int32_t error = kNoErr;
        module_ = ImageGateStringsOpenData(error).release();
    }
    return kNoErr;
}
