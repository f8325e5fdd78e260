/*
 * Checks machine facts against loose bounds that hold across hosts, and that the program folder is
 * absolute and ends in a slash.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

TEST(SystemInfo, ReportsPlausibleMachineFacts)
{
    EXPECT_GE(platform::ProcessorCount(), 1u);
    EXPECT_GT(platform::PhysicalMemoryBytes(), 16ull << 20);
    EXPECT_LE(platform::AvailableMemoryBytes(), platform::PhysicalMemoryBytes());
    std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}
