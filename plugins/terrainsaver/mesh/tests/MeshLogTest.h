// A test whose cases catch the library's diagnostic stream: TakeLog answers what was written
// since the last call.
#pragma once

#include <gtest/gtest.h>

#include <string>

class MeshLogTest : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { testing::internal::GetCapturedStderr(); }
    std::string TakeLog()
    {
        std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return log;
    }
};
