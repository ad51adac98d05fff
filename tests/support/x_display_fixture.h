// The fixtures of the tests that need the test program's private X server: one that
// only makes sure it is there (for viewers watched through their pipes alone), and one
// that also holds the program's connection to it (for tests that look at windows).
#pragma once
#include <gtest/gtest.h>

#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

class x_server_fixture : public ::testing::Test {
  protected:
    // Fails the test when no X server could be started.
    void SetUp() override { ASSERT_TRUE(ensure_private_x_server()); }
};

class x_display_fixture : public ::testing::Test {
  protected:
    // Fails the test when no X server could be started or reached.
    void SetUp() override {
        display = x_program_display();
        ASSERT_NE(display, nullptr) << "no X server";
    }
    Display *display = nullptr; // the program's connection; never closed by a test
};
