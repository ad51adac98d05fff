// Fixture files the tests write from strings: a folder of the test program's own, and
// whole files written into it and read back. Header only, so that tests linking nothing beyond
// their own floor (the loaders) can use it too.
#pragma once
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Writes bytes to path as they are (binary files too), replacing what was there; a file
// that cannot be written whole fails the test.
inline void write_whole_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    EXPECT_EQ(std::fclose(f), 0) << path;
}

// Whole text of a file ("" when it does not exist).
inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder and everything in it, removed when the program ends.
struct test_folder_owner {
    std::string path;
    ~test_folder_owner() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// A fresh folder under TMPDIR (or /tmp) named for the test program, made on the first
// call and the same on every later one; it goes, with all in it, when the program ends.
inline std::string test_folder() {
    static test_folder_owner owner;
    if (owner.path.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-" +
                              program_invocation_short_name + "-XXXXXX";
        if (mkdtemp(&pattern[0])) owner.path = pattern;
        EXPECT_FALSE(owner.path.empty()) << "no folder for the test's files: " << pattern;
    }
    return owner.path;
}

// Writes bytes to name in the test program's folder and returns the file's path.
inline std::string write_test_file(const std::string &name, const std::string &bytes) {
    std::string path = test_folder() + "/" + name;
    write_whole_file(path, bytes);
    return path;
}
