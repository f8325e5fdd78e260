// Reference counting, the linked list, the matrix and pointer stacks and the sensor list.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "garnet/kernel/GarnetDiagnostics.h"
#include "garnet/kernel/GarnetTexture.h"
#include "garnet/kernel/SLink.h"
#include "garnet/kernel/SensorHook.h"
#include "garnet/kernel/TStack.h"

namespace {

// Outlives the single test, so a test that counts messages clears it first.
std::vector<std::string> gContainersMessages;

int32_t ContainersSink(const char* text, const char*, uint32_t)
{
    gContainersMessages.emplace_back(text);
    return kGarnetAnswerOk;
}

// Lists the keys in list order by walking the list's own cursor, which is left at the end. A
// caller that needs the cursor somewhere has to reset and move it again afterwards.
std::vector<int32_t> ContainersKeys(CSLink& list)
{
    std::vector<int32_t> keys;
    list.reset();
    int32_t key = 0;
    while (list.iterate(nullptr, key))
        keys.push_back(key);
    return keys;
}

TEST(GarnetContainers, ACountedPointerThrowsOnNullAndDeletesOnTheLastRelease)
{
    CRef<CGarnetTexture> empty;
    EXPECT_TRUE(!empty);
    EXPECT_THROW((void)empty->Width(), std::runtime_error);
    // EXPECT_THROW checks only the type, so the access is repeated here to read the text.
    try {
        (void)empty->Width();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "null pointer");
    }
    // The raw pointer is kept to read the count and may be used only inside the block, where a and
    // b hold the two references.
    auto* texture = new CGarnetTexture;
    {
        CRef<CGarnetTexture> a(texture);
        CRef<CGarnetTexture> b = a;
        EXPECT_EQ(texture->ReferenceCount(), 2);
        b = b;
        EXPECT_EQ(texture->ReferenceCount(), 2) << "assignment to itself changes nothing";
        EXPECT_TRUE(a ? true : false);
    }
    // Both released: the texture went with them (the sanitizer build would report a leak).
}

TEST(GarnetContainers, OrderedAddKeepsKeysAscendingAndPutsEqualKeysFirst)
{
    CSLink list;
    // The two variables serve only as distinct addresses, to tell the entries with the equal key 3
    // apart.
    int first3 = 0, second3 = 0;
    list.orderedAdd(nullptr, 5);
    list.orderedAdd(nullptr, 1);
    list.orderedAdd(&first3, 3);
    EXPECT_EQ(ContainersKeys(list), (std::vector<int32_t>{1, 3, 5}));
    list.orderedAdd(&second3, 3);
    EXPECT_EQ(ContainersKeys(list), (std::vector<int32_t>{1, 3, 3, 5}));
    // The search by key stops at the first match, which is the entry added last.
    EXPECT_EQ(list.getData(3), &second3);
    EXPECT_EQ(list.length(), 4);
}

TEST(GarnetContainers, RemovingTheCursorOnTheTailMakesThePreviousNodeTailAndCursor)
{
    CSLink list;
    int a = 0, b = 0, c = 0;
    list.append(&a, 1);
    list.append(&b, 2);
    list.append(&c, 3);
    ASSERT_TRUE(list.find(&c));
    // find left the cursor on the node of c, and -1 removes the node under the cursor.
    EXPECT_TRUE(list.remove(-1));
    EXPECT_EQ(list.getTail(), &b);
    EXPECT_EQ(list.getData(), &b);
    EXPECT_EQ(list.length(), 2);
    // insert goes before the cursor; with the cursor at the end, after the tail.
    list.reset();
    list.next();
    list.insert(&c, 9);
    EXPECT_EQ(ContainersKeys(list), (std::vector<int32_t>{1, 9, 2}));
    // ContainersKeys moved the cursor, so it is reset; three steps then lead past the last of the
    // three nodes.
    list.reset();
    list.next();
    list.next();
    list.next();
    ASSERT_TRUE(list.atEnd());
    list.insert(&c, 7);
    EXPECT_EQ(ContainersKeys(list), (std::vector<int32_t>{1, 9, 2, 7}));
    EXPECT_EQ(list.getTail(), &c);
    EXPECT_FALSE(list.remove(&list));
    // The cast picks the overload that takes a key over the one that takes a data pointer.
    EXPECT_TRUE(list.remove(int32_t(9)));
    EXPECT_FALSE(list.inList(int32_t(9)));
    // The counter covers nodes of all lists, so only the difference is compared: keys 1, 2 and 7
    // are left, three nodes.
    const int32_t alive = CSLinkNode::nTotal;
    list.clear();
    EXPECT_EQ(CSLinkNode::nTotal, alive - 3);
    EXPECT_TRUE(list.isEmpty());
}

TEST(GarnetContainers, ThePointerStackHoldsOneLessThanItsCapacity)
{
    gContainersMessages.clear();
    SetGarnetMessageSink(ContainersSink);
    CVStack stack(32);
    std::vector<int> items(32);
    for (int i = 0; i < 31; ++i)
        stack.Push(&items[i]);
    EXPECT_TRUE(gContainersMessages.empty());
    EXPECT_EQ(stack.GetTop(), &items[30]);
    // The 32nd push: the depth becomes 32 while only 31 pointers are stored, and GetTop must still
    // find the 31st.
    stack.Push(&items[31]);
    ASSERT_EQ(gContainersMessages.size(), 1u);
    EXPECT_EQ(gContainersMessages[0], "MATERIAL STACK EXCEEDED!");
    EXPECT_EQ(stack.GetTop(), &items[30]) << "nothing stored past the capacity";
    SetGarnetMessageSink(nullptr);

    CVStack small(4);
    int a = 0, b = 0;
    small.Load(&a);
    EXPECT_EQ(small.Depth(), 1u);
    // On a filled stack Load replaces the top and the depth stays 1, so a single Pop empties the
    // stack and the next one gives null.
    small.Load(&b);
    EXPECT_EQ(small.GetTop(), &b);
    EXPECT_EQ(small.Pop(), &b);
    EXPECT_EQ(small.Pop(), nullptr);
    EXPECT_EQ(small.Depth(), 0u);
}

TEST(GarnetContainers, TheMatrixStackRestoresTheEarlierTopExactlyAndReusesNodes)
{
    CTStack stack(2, 2);
    stack.Translate(1.0f, 2.0f, 3.0f);
    stack.Rotate(0.3f, 0.0f, 1.0f, 0.0f);
    // A copy by value, since GetTop returns a reference to a node that later calls may change. The
    // comparison after Pop is exact because the matrix below was kept, not computed back.
    const CMatrix before = stack.GetTop();
    stack.Push();
    EXPECT_EQ(stack.Depth(), 1u);
    stack.Scale(2.0f, 2.0f, 2.0f);
    stack.Translate(-5.0f, 0.0f, 0.0f);
    stack.Pop();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stack.GetTop().Access()[i], before.Access()[i]) << i;
    stack.Pop();
    EXPECT_EQ(stack.Depth(), 0u) << "an empty stack stays on its first node";
    // Depth 6 needs the first node and six more, so the two spare ones are joined by four new
    // ones.
    for (int i = 0; i < 6; ++i)
        stack.Push();
    EXPECT_EQ(stack.NodeCount(), 7u);
    // Reset brings the depth to 0 but the deepest use stays 6, equal to the nodes added, and that
    // blocks the cleaning. ResetMaxUsed lowers it to 0, after which the first node and the two
    // desired ones remain.
    stack.Reset();
    stack.CleanToDesired();
    EXPECT_EQ(stack.NodeCount(), 7u) << "not while the most used equals the added";
    stack.ResetMaxUsed();
    stack.CleanToDesired();
    EXPECT_EQ(stack.NodeCount(), 3u);
}

class ContainersSensor : public CSensorHook {
public:
    using CSensorHook::CSensorHook;
    void OnMouse(int32_t, const int32_t[2], HWND) override {}
};

TEST(GarnetContainers, OnlyRegisteredSensorsJoinTheSensorList)
{
    // The sensor list is shared by the whole process, so counts are compared with the length at
    // the start.
    const int32_t before = CSensorHook::Sensors().length();
    {
        ContainersSensor quiet(0);
        EXPECT_EQ(CSensorHook::Sensors().length(), before);
        ContainersSensor listening;
        EXPECT_EQ(CSensorHook::Sensors().length(), before + 1);
        // The list holds untyped pointers, so the address must be taken as the base class; for a
        // derived object it could differ.
        EXPECT_TRUE(CSensorHook::Sensors().inList(static_cast<void*>(static_cast<CSensorHook*>(&listening))));
        ContainersSensor copy(listening);
        EXPECT_EQ(CSensorHook::Sensors().length(), before + 1) << "a copy is not registered";
    }
    // The copy was never in the list, and destroying all three objects must take out just the one
    // entry that was added.
    EXPECT_EQ(CSensorHook::Sensors().length(), before);
}

} // namespace
