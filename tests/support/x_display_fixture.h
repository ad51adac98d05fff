// The one fixture of the tests that look at windows on the X server: the test program's
// connection to its private server (x_program_display), there before each test starts.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/x11_probe.h"

class x_display_fixture : public ::testing::Test {
  protected:
    // Fails the test when no X server could be started or reached.
    void SetUp() override {
        display = x_program_display();
        ASSERT_NE(display, nullptr) << "no X server";
    }
    Display *display = nullptr; // the program's connection; never closed by a test
};
