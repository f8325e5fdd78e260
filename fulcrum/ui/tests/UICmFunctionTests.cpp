/*
 * Checks a function object that keeps a table of members, each an identity with a procedure, and a
 * queue of posted messages. Member is the procedure registered throughout: it appends what it
 * received to gUICmFunctionSeen and takes its answer from gUICmFunctionAnswer, so a test sets the
 * answer, sends, and compares the log. SendUIMessage goes straight through the table, while
 * PostMessageA stores a message until SendQueueMsgs takes the queue through that table. Both
 * globals are shared by the tests, so the fixture resets them before each one.
 */
#include "fulcrum/ui/UICmFunction.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/ui/ExObject.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// What each member saw, as "identity:name/class/group", and how it answers.
Names gUICmFunctionSeen;
std::function<int32_t(intptr_t, const CUIMessage&)> gUICmFunctionAnswer;

// With no answer function set it returns 0, which lets a message travel on to the next member. The
// log entry is written before the answer is asked for, so nested sends started by the answer
// appear after the message that caused them.
int32_t Member(intptr_t identity, const CUIMessage* message, CCFEntryData* data)
{
    gUICmFunctionSeen.push_back(std::to_string(identity) + ":" + message->IDName() + "/" + message->IDClass() + "/" +
                    message->IDGroup());
    // Counts calls in the data words handed to this member, which lets a test tell whether two
    // members share them.
    data->SetData0(data->Data0() + 1);
    return gUICmFunctionAnswer ? gUICmFunctionAnswer(identity, *message) : 0;
}

class UICmFunctionTest : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        gUICmFunctionSeen.clear();
        gUICmFunctionAnswer = nullptr;
    }
    void TearDown() override { gUICmFunctionAnswer = nullptr; }

    static CUIMessage Msg(const char* name, const char* cls = "c", const char* group = "g")
    {
        return CUIMessage(CUIMessage::kUIMsgNotify, name, cls, group, CUIMessage::kMsgLocal);
    }
};

// A message built from null texts reads as empty strings, yet comparing its name with a null
// pointer is false, not a match with the empty name.
TEST_F(UICmFunctionTest, MessagesReferToTheirTextsAndTestTheirFlagsAsSignedNumbers)
{
    const CUIMessage empty(CUIMessage::kUIMsgTrack, nullptr, nullptr, nullptr, CUIMessage::kMsgGlobal);
    EXPECT_STREQ(empty.IDName(), "");
    EXPECT_STREQ(empty.IDClass(), "");
    EXPECT_STREQ(empty.IDGroup(), "");
    EXPECT_TRUE(empty.NameEqual(""));
    EXPECT_FALSE(empty.NameEqual(nullptr));
    EXPECT_EQ(empty.Par2() | empty.Par5() | empty.XY0().x | empty.XY1().y, 0);

    const CExObjCreate creation("OK", "button", "dialog");
    CExObject sender(&creation);
    CUIMessage m(CUIMessage::kUIMsgTrackEnd, &sender, C2iVector(1, 2), C2iVector(3, 4), CUIMessage::kMsgLocal);
    EXPECT_TRUE(m.NameEqual("OK"));
    EXPECT_FALSE(m.NameEqual("ok"));
    EXPECT_TRUE(m.ClassEqual("button"));
    EXPECT_TRUE(m.GroupEqual("dialog"));
    // Both sides are char pointers, so this compares addresses: the message points at the sender's
    // own name and holds no copy. The sender therefore has to outlive the message.
    EXPECT_EQ(m.IDName(), sender.Name());
    EXPECT_EQ(m.XY1().y, 4);

    struct Case {
        uint32_t flags;
        uint32_t asked;
        bool answer;
    };
    // The answer is whether flags & asked is above 0 as a signed number. For 3 and 2 the result is
    // 2, so true; for 0x80000001 and 0x80000000 only the sign bit is left, which is negative, so
    // false. The last two rows fail the same way although every asked bit is set.
    const Case cases[] = {
        {0, 1, false},
        {1, 1, true},
        {3, 2, true},
        {0x80000001, 0x80000000, false},
        {0x80000001, 0x80000001, false},
        {0xFFFFFFFF, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        m.SetAllFlags(c.flags);
        EXPECT_EQ(m.HasFlag(CUIMessage::EMsgFlag(c.asked)), c.answer) << std::hex << c.flags << " & " << c.asked;
    }
    m.SetAllFlags(0);
    m.SetFlag(CUIMessage::kMsgGlobal);
    EXPECT_EQ(m.Flags(), 1);
}

// An empty table answers 0. Otherwise members are asked in the order they were added, and the
// first answer other than 0 ends the send and becomes its result.
TEST_F(UICmFunctionTest, SendingStopsAtTheFirstAnswerInTableOrder)
{
    CUICmFunction function;
    const CUIMessage m = Msg("n");
    EXPECT_EQ(function.SendUIMessage(&m), 0);

    ASSERT_TRUE(function.AddMember(1, Member));
    // An entry without a procedure is accepted and later skipped: identity 2 does not show up in
    // the log and does not stop the send.
    ASSERT_TRUE(function.AddMember(2, nullptr));
    ASSERT_TRUE(function.AddMember(3, Member));
    ASSERT_TRUE(function.AddMember(4, Member));
    EXPECT_EQ(function.SendUIMessage(&m), 0);
    EXPECT_EQ(gUICmFunctionSeen, (Names{"1:n/c/g", "3:n/c/g", "4:n/c/g"}));

    gUICmFunctionSeen.clear();
    gUICmFunctionAnswer = [](intptr_t id, const CUIMessage&) { return id == 3 ? 26 : 0; };
    EXPECT_EQ(function.SendUIMessage(&m), 26);
    EXPECT_EQ(gUICmFunctionSeen, (Names{"1:n/c/g", "3:n/c/g"}));
    // Each member keeps its own data words.
    EXPECT_EQ(function.UICFIdToEntry(1)->Data().Data0(), 2);
    // Member 1 took part in both sends and counts 2; member 4 was cut off from the second by the
    // 26 of member 3 and stays at 1.
    EXPECT_EQ(function.UICFIdToEntry(4)->Data().Data0(), 1);
}

// Identities need not be unique. The two entries of identity 7 differ in their procedure, so the
// procedure found tells which of them a lookup or a removal picked.
TEST_F(UICmFunctionTest, MembersOfTheSameIdentityAreFoundAndRemovedFirstFirst)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(7, Member));
    ASSERT_TRUE(function.AddMember(7, nullptr));
    EXPECT_EQ(function.UICFIdToEntry(7)->Procedure(), function.GetEntry(0)->Procedure());
    EXPECT_TRUE(function.RemoveMember(7));
    ASSERT_EQ(function.Used(), 1u);
    // The null procedure shows that the later entry survived, so the removal took the earlier one.
    EXPECT_EQ(function.UICFIdToEntry(7)->Procedure(), nullptr);
    EXPECT_TRUE(function.RemoveMember(7));
    EXPECT_FALSE(function.RemoveMember(7));
    EXPECT_EQ(function.UICFIdToEntry(7), nullptr);
}

TEST_F(UICmFunctionTest, PostedMessagesKeepTheirOwnTextsAndGoOutInPostingOrder)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(1, Member));
    // More than one growth step of the queue, posted from one reused buffer.
    Names expected;
    char name[16];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "m%d", i);
        // The message only refers to the name buffer, which the next round rewrites, so posting
        // has to copy the texts. The first message has a null class, which must come out as an
        // empty text: "1:m0//g".
        CUIMessage m = Msg(name, i == 0 ? nullptr : "c", "g");
        m.SetPar3(i);
        ASSERT_EQ(function.PostMessageA(m), 0);
        expected.push_back(std::string("1:") + name + (i == 0 ? "//g" : "/c/g"));
    }
    std::snprintf(name, sizeof name, "overwritten");
    EXPECT_EQ(function.QueuedMessages(), 40u);
    EXPECT_EQ(function.SendQueueMsgs(), 0);
    EXPECT_EQ(gUICmFunctionSeen, expected);
    EXPECT_EQ(function.QueuedMessages(), 0u);
}

// Posting an overlong name is no error. Of 300 characters the first 127 arrive, and the short
// class and group are not affected.
TEST_F(UICmFunctionTest, TextsLongerThanTheBuffersAreCut)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(1, Member));
    const std::string longName(300, 'x');
    ASSERT_EQ(function.PostMessageA(Msg(longName.c_str())), 0);
    EXPECT_EQ(function.SendQueueMsgs(), 0);
    ASSERT_EQ(gUICmFunctionSeen.size(), 1u);
    EXPECT_EQ(gUICmFunctionSeen[0], "1:" + std::string(127, 'x') + "/c/g");
}

TEST_F(UICmFunctionTest, MessagesPostedByAHandlerGoOutInTheSameCall)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(1, Member));
    ASSERT_EQ(function.PostMessageA(Msg("a")), 0);
    ASSERT_EQ(function.PostMessageA(Msg("b")), 0);
    // The answer 26 ends the walk through the members for one message but not the emptying of the
    // queue, so "b" and the later posts still go out and 26 is the result of the whole call.
    gUICmFunctionAnswer = [&function](intptr_t, const CUIMessage& m) {
        if (m.NameEqual("a")) {
            // Enough posts to move the queue's storage under the message being handled.
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(function.PostMessageA(Msg(i == 39 ? "late" : "filler")), 0);
            // The handled message must still read "a" after the posts, so its texts may not lie in
            // storage that moves when the queue grows.
            EXPECT_TRUE(m.NameEqual("a"));
        }
        return 26;
    };
    EXPECT_EQ(function.SendQueueMsgs(), 26);
    // Two messages posted beforehand and 40 from the handler make 42. The new ones line up behind
    // "b".
    ASSERT_EQ(gUICmFunctionSeen.size(), 42u);
    EXPECT_EQ(gUICmFunctionSeen[0], "1:a/c/g");
    EXPECT_EQ(gUICmFunctionSeen[1], "1:b/c/g");
    EXPECT_EQ(gUICmFunctionSeen.back(), "1:late/c/g");
    EXPECT_EQ(function.QueuedMessages(), 0u);
}

TEST_F(UICmFunctionTest, AFailedSendLeavesTheRestQueuedForTheNextCall)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(1, Member));
    for (const char* n : {"first", "second", "third"})
        ASSERT_EQ(function.PostMessageA(Msg(n, "cls", n)), 0);
    // An error code, unlike the 26 of a handled message, ends the sending.
    gUICmFunctionAnswer = [](intptr_t, const CUIMessage& m) { return m.NameEqual("second") ? kErrOutOfMemory : 0; };
    EXPECT_EQ(function.SendQueueMsgs(), kErrOutOfMemory);
    EXPECT_EQ(gUICmFunctionSeen, (Names{"1:first/cls/first", "1:second/cls/second"}));
    // The message that failed has left the queue as well: of three, only "third" remains, and
    // "second" is not tried again.
    EXPECT_EQ(function.QueuedMessages(), 1u);
    gUICmFunctionSeen.clear();
    EXPECT_EQ(function.SendQueueMsgs(), 0);
    EXPECT_EQ(gUICmFunctionSeen, (Names{"1:third/cls/third"}));
}

// With nothing queued the call takes at least one millisecond before it answers, and no member is
// called.
TEST_F(UICmFunctionTest, SendingAnEmptyQueueAnswers0AfterAMillisecond)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(1, Member));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(function.SendQueueMsgs(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
    EXPECT_TRUE(gUICmFunctionSeen.empty());
}

// Each function counts its own sent messages: a send from inside a handler, on the same
// function or on another, neither repeats nor skips a message.
TEST_F(UICmFunctionTest, NestedSendsOfOneOrTwoFunctionsSendEachMessageOnce)
{
    CUICmFunction outer;
    CUICmFunction inner;
    ASSERT_TRUE(outer.AddMember(1, Member));
    ASSERT_TRUE(inner.AddMember(2, Member));
    for (const char* n : {"o1", "o2", "o3"})
        ASSERT_EQ(outer.PostMessageA(Msg(n)), 0);
    for (const char* n : {"i1", "i2"})
        ASSERT_EQ(inner.PostMessageA(Msg(n)), 0);
    // While "o1" is handled the other function empties its whole queue. While "o2" is handled the
    // nested call on the same function sends "o3", and the outer loop then finds nothing left.
    gUICmFunctionAnswer = [&](intptr_t id, const CUIMessage& m) {
        if (id == 1 && m.NameEqual("o1")) {
            EXPECT_EQ(inner.SendQueueMsgs(), 0);
        }
        if (id == 1 && m.NameEqual("o2")) {
            EXPECT_EQ(outer.SendQueueMsgs(), 0);
        }
        return 0;
    };
    EXPECT_EQ(outer.SendQueueMsgs(), 0);
    EXPECT_EQ(gUICmFunctionSeen, (Names{"1:o1/c/g", "2:i1/c/g", "2:i2/c/g", "1:o2/c/g", "1:o3/c/g"}));
    EXPECT_EQ(outer.QueuedMessages(), 0u);
    EXPECT_EQ(inner.QueuedMessages(), 0u);
}

// Two raises and one lowering leave level 1, which the copy takes over. The queues are separate
// afterwards: emptying the copy's leaves the original's message in place.
TEST_F(UICmFunctionTest, CopiesKeepMembersModalityAndQueue)
{
    CUICmFunction function;
    ASSERT_TRUE(function.AddMember(1, Member));
    function.IncreaseModality();
    function.IncreaseModality();
    function.DecreaseModality();
    ASSERT_EQ(function.PostMessageA(Msg("kept")), 0);
    CUICmFunction copy(function);
    EXPECT_EQ(copy.Modality(), 1u);
    EXPECT_EQ(copy.SendQueueMsgs(), 0);
    EXPECT_EQ(gUICmFunctionSeen, (Names{"1:kept/c/g"}));
    EXPECT_EQ(function.QueuedMessages(), 1u);
}

} // namespace
