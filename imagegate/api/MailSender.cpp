#include "imagegate/api/MailSender.h"

#include <cctype>
#include <cstring>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/Paths.h"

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
        (void)ReadLibraryText(caption, 191, 6, sizeof caption, "E-mail");
        (void)ReadLibraryText(text, 191, 7, sizeof text, "No e-mail system could be started.");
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
    (void)ReadLibraryText(title, 191, 5, sizeof title, "Check Names");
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
    (void)ReadLibraryText(caption, 191, 4, sizeof caption, "Address Book");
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
    return transport_->FlushQueues();
}
