// A test that runs in an apartment of its own on the test's thread: entered
// before the test, left after it.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/Types.h"

namespace testsupport {

class InApartment : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

} // namespace testsupport
