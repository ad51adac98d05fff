// Fixture files for the loader tests: a fresh folder per test with small files written
// from strings, removed again when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "loaders/load_error.h"
#include "tests/support/test_files.h"

class FixtureFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-loaders-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Writes text to name in the test's folder and returns its path.
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = folder + "/" + name;
        write_whole_file(path, text);
        return path;
    }
    // The error text with the folder left out, so expectations read "name:line:col: ...".
    std::string short_error(const load_error &error) {
        std::string text = format_load_error(error);
        if (text.compare(0, folder.size() + 1, folder + "/") == 0) text.erase(0, folder.size() + 1);
        return text;
    }
    std::string folder;
};
