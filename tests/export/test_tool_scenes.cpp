// orvdemo and orvopen writing scenes (--output SCENE.glb, SCENE.html) through a capture
// link: the demo's GLB is byte for byte what its parent code sends on a capture link,
// both tools' files are valid glTF that keep true coordinates through each group's
// translation, the page holds the scene, and --print-view is refused with a scene.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/export/scene_fixture.h"
#include "tests/support/test_files.h"
#include "tools/demo_scene.h"

namespace {

struct run_result {
    int status;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command with no display and no X server on the search path.
run_result run(const std::string &command, const std::string &folder) {
    std::string err = folder + "/.stderr";
    run_result r{-1, "", ""};
    FILE *pipe = popen(("env -u DISPLAY PATH=/nonexistent " + command + " 2>" + err).c_str(), "r");
    if (!pipe) return r;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        r.out.append(chunk, n);
    int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = slurp(err);
    std::filesystem::remove(err);
    return r;
}

// The true extent of a group's positions: its POSITION accessor's bounds plus the node's
// translation.
void true_bounds(const tinygltf::Model &m, const tinygltf::Node &n, double low[3], double high[3]) {
    const tinygltf::Primitive &p = m.meshes[n.mesh].primitives[0];
    const tinygltf::Accessor &a = m.accessors[p.attributes.at("POSITION")];
    for (int k = 0; k < 3; k++) {
        low[k] = a.minValues[k] + n.translation[k];
        high[k] = a.maxValues[k] + n.translation[k];
    }
}

TEST(tool_scenes, demo_glb_is_its_captured_scene_valid_and_in_true_coordinates) {
    std::string folder = test_folder() + "/demo-glb";
    std::filesystem::create_directories(folder + "/live");
    orv_link *link = orv_export_capture();
    ASSERT_NE(link, nullptr);
    demo_camera camera = demo_default_camera();
    demo_summary summary;
    ASSERT_EQ(demo_send_scene(link, &camera, 640, 480, &summary), 1);
    orv_export_options options = orv_export_defaults();
    for (int k = 0; k < 3; k++)
        options.origin[k] = summary.origin[k];
    options.has_origin = 1;
    options.width = 640;
    options.height = 480;
    std::string live = folder + "/live/demo.glb";
    ASSERT_EQ(orv_export_captured(link, live.c_str(), &options), 1) << orv_export_error();
    orv_free(link);

    std::string glb = folder + "/demo.glb";
    run_result r =
        run(std::string(ORVDEMO_BINARY) + " --output " + glb + " --size 640x480", folder);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, glb + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(slurp(glb) == slurp(live)) << "the tool's scene is not the demo's";
    tinygltf::Model m = read_glb(glb);
    ASSERT_FALSE(m.nodes.empty());
    ASSERT_FALSE(m.nodes[0].children.empty());
    for (int index : m.nodes[0].children)
        EXPECT_EQ(m.nodes[index].translation,
                  (std::vector<double>{summary.origin[0], summary.origin[1], summary.origin[2]}))
            << m.nodes[index].name;
    // NOTE: the demo's mine grid is far from zero; a file that lost the origin sits near it.
    EXPECT_GT(std::fabs(summary.origin[0]) + std::fabs(summary.origin[1]), 1000);
    EXPECT_VALID_GLTF(glb);
}

TEST(tool_scenes, open_glb_keeps_the_files_true_coordinates) {
    std::string folder = test_folder() + "/open-glb";
    std::filesystem::create_directories(folder);
    // Points in a mine grid, far from zero, with a value to colour by.
    std::ofstream(folder + "/points.xyz") << "512000 7000000 100 1\n512040 7000010 120 2\n"
                                             "512020 7000030 90 3\n512010 7000025 130 4\n";
    std::string glb = folder + "/points.glb";
    run_result r =
        run(std::string(ORVOPEN_BINARY) + " " + folder + "/points.xyz --output " + glb, folder);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, glb + "\n");
    tinygltf::Model m = read_glb(glb);
    ASSERT_FALSE(m.nodes.empty());
    const tinygltf::Node *points = nullptr;
    for (int index : m.nodes[0].children)
        if (m.nodes[index].name == "Points") points = &m.nodes[index];
    ASSERT_NE(points, nullptr) << "no Points group";
    ASSERT_GE(points->mesh, 0);
    double low[3], high[3];
    true_bounds(m, *points, low, high);
    const double want_low[3] = {512000, 7000000, 90}, want_high[3] = {512040, 7000030, 130};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(low[k], want_low[k], 0.01) << "axis " << k;
        EXPECT_NEAR(high[k], want_high[k], 0.01) << "axis " << k;
    }
    EXPECT_VALID_GLTF(glb);
}

TEST(tool_scenes, pages_hold_the_scene_and_print_view_is_refused_with_a_scene) {
    std::string folder = test_folder() + "/pages";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/points.xyz") << "0 0 0 1\n10 0 0 2\n10 10 0 3\n0 10 5 4\n";
    const std::string commands[] = {
        std::string(ORVDEMO_BINARY) + " --output " + folder + "/demo.html",
        std::string(ORVOPEN_BINARY) + " " + folder + "/points.xyz --output " + folder +
            "/points.html",
    };
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        run_result r = run(command, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string page = r.out.substr(0, r.out.size() - 1);
        std::string text = slurp(page);
        EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(text.find("orv-scene"), std::string::npos);
        EXPECT_EQ(text.find("http://"), std::string::npos) << "the page fetches something";
    }
    run_result r = run(std::string(ORVOPEN_BINARY) + " " + folder + "/points.xyz --print-view" +
                           " --output " + folder + "/view.glb",
                       folder);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--print-view needs a viewer"), std::string::npos) << r.err;
    EXPECT_NE(access((folder + "/view.glb").c_str(), F_OK), 0);
}

} // namespace
