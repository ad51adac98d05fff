// Scenes for the exporter's tests, sent through the parent library on a capture link,
// and the tools the tests check the files with: tinygltf to read a GLB back, the glTF
// validator (tests/support/node, installed by scripts/install-test-tools.sh) to judge it.
#pragma once
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "export/orv_export.h"
#include "generic/protocol/op_codes.h"
#include "parent/orv_link.h"

// Sends ops to a new object of that name and shows it.
inline void send_object(orv_link *link, const char *name, const orv_ops &ops, bool show = true) {
    ASSERT_EQ(orv_begin_object(link, name), 1);
    ASSERT_EQ(orv_send_ops(link, &ops), 1);
    if (show) {
        ASSERT_EQ(orv_show(link, name), 1);
    }
}

// Reads a GLB with tinygltf; fails the test when it cannot.
inline tinygltf::Model read_glb(const std::string &path) {
    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    std::string err, warn;
    bool ok = reader.LoadBinaryFromFile(&model, &err, &warn, path);
    EXPECT_TRUE(ok) << path << ": " << err;
    return model;
}

// The floats of an accessor (tightly packed, as the exporter writes them).
inline std::vector<float> accessor_floats(const tinygltf::Model &m, int index) {
    const tinygltf::Accessor &a = m.accessors[index];
    const tinygltf::BufferView &v = m.bufferViews[a.bufferView];
    int n = a.type == TINYGLTF_TYPE_VEC4 ? 4 : 3;
    const float *p = reinterpret_cast<const float *>(m.buffers[v.buffer].data.data() +
                                                     v.byteOffset + a.byteOffset);
    return std::vector<float>(p, p + a.count * n);
}

// The validator's report on a glTF file, and whether it could run: "" and ran = false
// when Node or the validator is missing (why says which).
struct validation {
    bool ran;
    int status; // 0: no error in the report
    std::string report, why;
};

inline validation validate_gltf(const std::string &path) {
    validation v{false, -1, "", ""};
    std::string tools = std::string(ORV_SOURCE_DIR) + "/tests/support/node";
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        v.why = "node is not installed: the glTF validator cannot run";
        return v;
    }
    if (access((tools + "/node_modules/gltf-validator/package.json").c_str(), R_OK) != 0) {
        v.why = "the glTF validator is not installed in tests/support/node: run "
                "scripts/install-test-tools.sh";
        return v;
    }
    std::string command = "node " + tools + "/validate_gltf.js '" + path + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return v;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        v.report.append(chunk, n);
    int raw = pclose(pipe);
    v.ran = true;
    v.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return v;
}

// Runs the validator and expects a report with no error. Skips only when npm itself is
// absent (the validator is installed with it); a missing validator with npm there fails.
#define EXPECT_VALID_GLTF(path)                                                                    \
    do {                                                                                           \
        validation v_ = validate_gltf(path);                                                       \
        if (!v_.ran && std::system("command -v npm >/dev/null 2>&1") != 0)                         \
            GTEST_SKIP() << "npm is not installed, so neither is the glTF validator: " << v_.why;  \
        ASSERT_TRUE(v_.ran) << v_.why;                                                             \
        EXPECT_EQ(v_.status, 0) << v_.report;                                                      \
        EXPECT_NE(v_.report.find("\"numErrors\": 0"), std::string::npos) << v_.report;             \
    } while (0)
