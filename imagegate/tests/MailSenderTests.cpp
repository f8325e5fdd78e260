// E-mailing through the sender: recipients split and resolved, joined within a buffer,
// attachments and submission refused where the message cannot take them, and no messaging
// system at all.

#include "imagegate/api/MailSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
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
    int32_t SetBody(const char*) override { return 0; }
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
    int32_t Attach(const char*, const char* name, int64_t size) override
    {
        attached.emplace_back(std::string(name) + ":" + std::to_string(size));
        return 0;
    }
    int32_t Submit() override { return 0; }
    int32_t FlushQueues() override { return 0; }

    std::vector<std::string> tried, recipients, attached;
    std::string subject;
    int logoffs = 0, deleted = 0;
};

class MailSenderTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        SetMailTransport(&transport);
    }
    void TearDown() override
    {
        SetMailTransport(nullptr);
        TestFolder::TearDown();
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
// recipients and asks the address book, types a subject and sends, then cancels.
struct SMailDialogScript {
    static inline int pass = 0;
    static inline std::string recipientsShown;
    static void Pass(HWND dialog)
    {
        switch (++pass) {
        case 1:
            (void)CMailImageFileDialog::SetItemText(dialog, CMailImageFileDialog::kRecipients, "anna; ben");
            (void)platform::SendMessage(dialog, WM_COMMAND, CMailImageFileDialog::kAddressBook, 0);
            recipientsShown = CMailImageFileDialog::ItemText(dialog, CMailImageFileDialog::kRecipients, 255);
            break;
        case 2:
            (void)CMailImageFileDialog::SetItemText(dialog, CMailImageFileDialog::kSubject, "Dunes at dusk");
            (void)platform::SendMessage(dialog, WM_COMMAND, CMailImageFileDialog::kSend, 0);
            break;
        case 3:
            (void)platform::SendMessage(dialog, WM_COMMAND, CMailImageFileDialog::kCancel, 0);
            break;
        default:
            if (pass > 50)
                (void)platform::EndDialog(dialog, 99);
            break;
        }
    }
};

} // namespace

// The dialog resolves the typed recipients through the address book and shows them again;
// Send puts the subject into the message (without an application it cannot find the
// attachment's place and stays open); Cancel ends it with nothing reported as failed, and the
// message leaves the outbox. Without a messaging system the dialog ends at once.
TEST_F(MailSenderTest, TheDialogTakesRecipientsAndSubjectAndCancelLeavesNothingBehind)
{
    platform::ResetWindowing();
    SMailDialogScript::pass = 0;
    platform::SetModalLoopHook(&SMailDialogScript::Pass);
    CMailImageFileDialog dialog(nullptr, 0);
    EXPECT_TRUE(dialog.IsValid());
    EXPECT_EQ(dialog.ShowDialog(), 0);
    platform::SetModalLoopHook(nullptr);
    EXPECT_EQ(SMailDialogScript::pass, 3) << "the dialog ran until Cancel";
    EXPECT_EQ(SMailDialogScript::recipientsShown, "anna;ben");
    EXPECT_EQ(transport.recipients, (std::vector<std::string>{"anna", "ben"}));
    EXPECT_EQ(transport.subject, "Dunes at dusk");
    EXPECT_EQ(transport.deleted, 1) << "the message left the outbox";
    EXPECT_EQ(transport.logoffs, 1);
    EXPECT_EQ(CMailImageFileDialog::ItemText(0, CMailImageFileDialog::kSubject, 255), "") << "no dialog runs now";

    SetMailTransport(nullptr);
    SMailDialogScript::pass = 0;
    platform::SetModalLoopHook(&SMailDialogScript::Pass);
    EXPECT_EQ(dialog.ShowDialog(), 0) << "no messaging system: ended as cancelled";
    platform::SetModalLoopHook(nullptr);
    EXPECT_EQ(SMailDialogScript::pass, 0);
}
