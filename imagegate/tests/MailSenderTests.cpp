// E-mailing through the sender: recipients split and resolved, joined within a buffer,
// attachments and submission refused where the message cannot take them, and no messaging
// system at all.

#include "imagegate/api/MailSender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/api/ImageQ.h"
#include "platform/ModalDialog.h"
#include "platform/WinShim.h"

namespace {

// A messaging system that knows every name but "nobody" and keeps what it is given.
class MailSenderTestTransport : public CMailTransport {
public:
    int32_t Logon(HWND) override { return 0; }
    void Logoff() override { ++logoffs; }
    int32_t CreateMessage() override { return 0; }
    void DeleteMessage() override { ++deleted; }
    int32_t SetSubject(const char* text) override
    {
        subject = text;
        return 0;
    }
    int32_t SetBody(const char* text) override
    {
        body = text;
        return 0;
    }
    int32_t ResolveName(HWND, const char*, const char* name, std::string& address) override
    {
        tried.emplace_back(name);
        if (std::string(name) == "nobody")
            return 1;
        address = name;
        return 0;
    }
    int32_t ModifyRecipients(const std::vector<std::string>& addresses, bool replace) override
    {
        if (replace)
            recipients.clear();
        recipients.insert(recipients.end(), addresses.begin(), addresses.end());
        return 0;
    }
    int32_t Recipients(std::vector<std::string>& out) override
    {
        out = recipients;
        return 0;
    }
    int32_t AddressBook(HWND, const char*, std::vector<std::string>&) override { return 24; }
    int32_t Attach(const char* path, const char* name, int64_t size) override
    {
        attached.emplace_back(std::string(name) + ":" + std::to_string(size));
        // What travels: the file's first bytes while it exists.
        if (std::FILE* file = std::fopen(path, "rb")) {
            unsigned char head[2] = {};
            if (std::fread(head, 1, 2, file) == 2)
                attachedHead = {head[0], head[1]};
            std::fclose(file);
        }
        attachedPaths.emplace_back(path);
        return 0;
    }
    int32_t Submit() override { return ++submits, 0; }
    int32_t FlushQueues() override { return ++flushes, 0; }

    std::vector<std::string> tried, recipients, attached, attachedPaths;
    std::vector<unsigned char> attachedHead;
    std::string subject, body;
    int logoffs = 0, deleted = 0, submits = 0, flushes = 0;
};

class MailSenderTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        InitializeFormatRegistry();
        SetMailTransport(&transport);
    }
    void TearDown() override
    {
        SetMailTransport(nullptr);
        ApplSpoolTest::TearDown();
    }
    MailSenderTestTransport transport;
};

} // namespace

TEST_F(MailSenderTest, RecipientsAreSplitResolvedAndJoinedWithinTheBuffer)
{
    {
        CMailSender sender(0);
        ASSERT_TRUE(sender.IsValid());
        EXPECT_EQ(sender.AddReceips("x", 0), 15) << "no message prepared yet";
        ASSERT_EQ(sender.Prepare(), kNoErr);
        EXPECT_EQ(sender.Submit(), 15) << "no recipients";
        EXPECT_EQ(sender.Submitted(), 0);

        EXPECT_EQ(sender.AddReceips("anna; ben;;carl", 1), kNoErr);
        EXPECT_EQ(transport.tried, (std::vector<std::string>{"anna", "ben", "carl"}));
        EXPECT_EQ(sender.AddReceips("nobody;dora", 1), kNoErr);
        EXPECT_EQ(transport.recipients, (std::vector<std::string>{"dora"})) << "the first resolved name replaces";
        EXPECT_EQ(sender.AddReceips("", 0), 15);

        transport.recipients = {"abcd", "efghij"};
        char buffer[10];
        EXPECT_EQ(sender.GetReceips(buffer, sizeof buffer), kNoErr);
        EXPECT_STREQ(buffer, "abcd") << "the second would not fit";
        char wide[32];
        EXPECT_EQ(sender.GetReceips(wide, sizeof wide), kNoErr);
        EXPECT_STREQ(wide, "abcd;efghij");
        EXPECT_EQ(sender.AddressBook(), kStatusCancelled);

        EXPECT_EQ(sender.AttachFile(""), 2);
        EXPECT_EQ(sender.AttachFile(nullptr), 2);
        WriteFile("picture.jpg", "12345");
        EXPECT_EQ(sender.AttachFile(Path("picture.jpg").c_str()), kNoErr);
        EXPECT_EQ(transport.attached, std::vector<std::string>{"picture.jpg:5"});
        EXPECT_EQ(sender.SetSubject("Landscape"), kNoErr);
        EXPECT_EQ(sender.SubjectSet(), 1);
        EXPECT_EQ(sender.Submit(), kNoErr);
        EXPECT_EQ(sender.Submitted(), 1);
    }
    EXPECT_EQ(transport.deleted, 1) << "the message leaves the outbox with the sender";
    EXPECT_EQ(transport.logoffs, 1);
}

TEST_F(MailSenderTest, WithoutAMessagingSystemEveryOperationIsRefused)
{
    SetMailTransport(nullptr);
    CMailSender sender(0);
    EXPECT_FALSE(sender.IsValid());
    EXPECT_EQ(sender.Prepare(), 15);
    EXPECT_EQ(sender.AddReceips("anna", 0), 15);
    EXPECT_EQ(sender.AttachFile("x.jpg"), 15);
    EXPECT_EQ(sender.Submit(), 15);
    EXPECT_EQ(sender.ClearSpoolQue(), 15);
}

namespace {

// What the user does in the e-mail dialog, one step per pass of its loop: types the
// recipients and asks the address book, types a subject and a body and sends (or, with
// cancelAtEnd, cancels instead).
struct SMailDialogScript {
    static inline int pass = 0;
    static inline bool cancelAtEnd = false;
    static inline std::string recipients = "anna; ben";
    static inline std::string recipientsShown;
    static void Pass(HWND dialog)
    {
        switch (++pass) {
        case 1:
            (void)CMailImageFileDialog::SetItemText(dialog, CMailImageFileDialog::kRecipients, recipients.c_str());
            if (!recipients.empty())
                (void)platform::SendMessage(dialog, WM_COMMAND, CMailImageFileDialog::kAddressBook, 0);
            recipientsShown = CMailImageFileDialog::ItemText(dialog, CMailImageFileDialog::kRecipients, 255);
            break;
        case 2:
            (void)CMailImageFileDialog::SetItemText(dialog, CMailImageFileDialog::kSubject, "Dunes at dusk");
            (void)CMailImageFileDialog::SetItemText(dialog, CMailImageFileDialog::kBody, "Rendered last night.");
            (void)platform::SendMessage(dialog, WM_COMMAND,
                                        cancelAtEnd ? CMailImageFileDialog::kCancel : CMailImageFileDialog::kSend, 0);
            break;
        default:
            if (pass > 50)
                (void)platform::EndDialog(dialog, 99);
            break;
        }
    }
    static int32_t Run(CMailImageFileDialog& dialog, bool cancel, const std::string& typed)
    {
        pass = 0;
        cancelAtEnd = cancel;
        recipients = typed;
        platform::SetModalLoopHook(&Pass);
        const int32_t result = dialog.ShowDialog();
        platform::SetModalLoopHook(nullptr);
        return result;
    }
};

} // namespace

// The dialog resolves the typed recipients through the address book and shows them again; Send
// puts subject and body into the message, attaches the picture as "Pumice Image.jpg" (a JPEG
// file made for the message and removed after it), submits and flushes: the dialog reports
// success. A message without recipients is refused and reported as failed; Cancel sends
// nothing and reports nothing failed. The message leaves the outbox every time. Without a
// messaging system the dialog ends at once.
TEST_F(MailSenderTest, TheDialogSendsThePictureToTheTypedRecipientsOrCancels)
{
    platform::ResetWindowing();
    CImageQ picture(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(picture.AllocateImage(8, 6, 0), kNoErr);
    CMailImageFileDialog dialog(static_cast<CImage*>(picture.Main().Image()), 0);
    EXPECT_TRUE(dialog.IsValid());
    EXPECT_EQ(SMailDialogScript::Run(dialog, false, "anna; ben"), 0);
    EXPECT_EQ(SMailDialogScript::pass, 2) << "Send ended the dialog";
    EXPECT_EQ(SMailDialogScript::recipientsShown, "anna;ben");
    EXPECT_EQ(transport.recipients, (std::vector<std::string>{"anna", "ben"}));
    EXPECT_EQ(transport.subject, "Dunes at dusk");
    EXPECT_EQ(transport.body, "Rendered last night.");
    ASSERT_EQ(transport.attached.size(), 1u);
    EXPECT_EQ(transport.attached[0].rfind("Pumice Image.jpg:", 0), 0u);
    EXPECT_EQ(transport.attachedHead, (std::vector<unsigned char>{0xFF, 0xD8})) << "a JPEG file";
    EXPECT_FALSE(std::ifstream(transport.attachedPaths[0]).good()) << "the attachment's file is removed";
    EXPECT_EQ(transport.submits, 1);
    EXPECT_EQ(transport.flushes, 1);
    EXPECT_EQ(transport.deleted, 1) << "the message left the outbox";
    EXPECT_EQ(transport.logoffs, 1);
    EXPECT_EQ(CMailImageFileDialog::ItemText(0, CMailImageFileDialog::kSubject, 255), "") << "no dialog runs now";

    transport.recipients.clear();
    EXPECT_EQ(SMailDialogScript::Run(dialog, false, ""), 26) << "no recipients: not sent";
    EXPECT_EQ(transport.submits, 1);
    EXPECT_EQ(transport.attachedPaths.size(), 2u);
    EXPECT_FALSE(std::ifstream(transport.attachedPaths[1]).good());

    EXPECT_EQ(SMailDialogScript::Run(dialog, true, "carl"), 0) << "cancelled";
    EXPECT_EQ(transport.submits, 1);
    EXPECT_EQ(transport.attachedPaths.size(), 2u);
    EXPECT_EQ(transport.deleted, 3);

    SetMailTransport(nullptr);
    EXPECT_EQ(SMailDialogScript::Run(dialog, false, "anna"), 0) << "no messaging system: ended as cancelled";
    EXPECT_EQ(SMailDialogScript::pass, 0);
}
