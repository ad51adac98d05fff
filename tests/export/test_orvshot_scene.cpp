// orvshot writing scenes: the demo's recording, made by the real viewer (orvdemo
// --record), turned into a GLB that the glTF validator accepts and that holds exactly the
// scene the demo's parent sends live on a capture link; the page from the same recording;
// and the command line's refusals.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/export/scene_fixture.h"
#include "tests/support/test_files.h"
#include "tools/demo_scene.h"

namespace {

struct run_result {
    // Exit code of the command, or -1 when the pipe could not be opened or the shell did not exit
    // normally.
    int status;
    std::string out; // standard output and standard error together
};

run_result run(const std::string &command) {
    run_result r{-1, ""};
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char chunk[4096];
    size_t n;
    // Read to end of file before pclose: closing early could stop a command that is still writing,
    // and its status would then be wrong.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        r.out.append(chunk, n);
    int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// A path that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string origin_text(const double origin[3]) {
    char text[128];
    // Seventeen significant digits bring a double back bit for bit, so the origin read from the
    // command line equals the one in the summary. The longest such number takes 24 characters;
    // three of them, two commas and the final zero need 75 of the 128 bytes.
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", origin[0], origin[1], origin[2]);
    return text;
}

TEST(orvshot_scene, demo_recording_gives_the_live_scene_and_a_valid_glb) {
    std::string folder = test_folder();
    std::string recording = folder + "/demo.orv";
    // NOTE: the recording comes from the viewer itself, on a private X server.
    run_result made = run(std::string("env -u DISPLAY ") + ORVDEMO_BINARY + " --record " +
                          recording + " --output " + folder + "/demo.png --size 800x600");
    ASSERT_EQ(made.status, 0) << made.out;

    // The same scene sent by the demo's parent code on a capture link.
    orv_link *link = orv_export_capture();
    ASSERT_NE(link, nullptr);
    demo_camera camera = demo_default_camera();
    demo_summary summary;
    ASSERT_EQ(demo_send_scene(link, &camera, 800, 600, &summary), 1);
    orv_export_options options = orv_export_defaults();
    // The origin comes from the summary that demo_send_scene has filled, so this must follow the
    // send.
    for (int k = 0; k < 3; k++)
        options.origin[k] = summary.origin[k];
    options.has_origin = 1;
    // The command below is given no title. The page test shows it taking the file's stem, which is
    // demo for both the recording and the output here, so the live export gets the same word.
    options.title = "demo";
    // A subfolder of its own lets the live file also be called demo.glb without one export
    // overwriting the other.
    std::string live = folder + "/live/demo.glb";
    std::filesystem::create_directories(folder + "/live");
    ASSERT_EQ(orv_export_captured(link, live.c_str(), &options), 1) << orv_export_error();
    orv_free(link);

    std::string glb = folder + "/demo.glb";
    run_result shot = run(std::string(ORVSHOT_BINARY) + " " + recording + " --output " + glb +
                          " --origin " + origin_text(summary.origin));
    ASSERT_EQ(shot.status, 0) << shot.out;
    // Both output streams are in shot.out, so this also fails on a stray warning: the path and a
    // newline are all that may be printed.
    EXPECT_EQ(shot.out, glb + "\n");
    EXPECT_TRUE(slurp(glb) == slurp(live)) << "the recording's scene is the live one";

    tinygltf::Model m = read_glb(glb);
    std::vector<std::string> names;
    for (int index : m.nodes[0].children) {
        names.push_back(m.nodes[index].name);
        EXPECT_EQ(m.nodes[index].translation,
                  (std::vector<double>{summary.origin[0], summary.origin[1], summary.origin[2]}));
    }
    for (const char *group : {"Wireframes", "Drillholes", "Model Cells", "Axes/Grid"})
        EXPECT_NE(std::find(names.begin(), names.end(), group), names.end()) << group;
    // Every cell a box, merged into the cells group's one primitive.
    size_t box_vertices = 0;
    for (int index : m.nodes[0].children) {
        const tinygltf::Node &n = m.nodes[index];
        // tinygltf gives mesh -1 to a node without one, which must not be used as an index.
        if (n.mesh < 0) continue;
        for (const tinygltf::Primitive &p : m.meshes[n.mesh].primitives)
            if (p.extras.Get("kind").Get<std::string>() == "blocks")
                box_vertices += m.accessors[p.attributes.at("POSITION")].count;
    }
    // Six faces of two triangles, three vertices a triangle: 36 positions a cell, with no corner
    // shared between triangles.
    EXPECT_EQ(box_vertices, 36u * summary.block_cells);
    EXPECT_VALID_GLTF(glb);
}

TEST(orvshot_scene, page_from_a_recording_holds_its_glb) {
    std::string folder = test_folder();
    orv_link *link = orv_export_capture();
    orv_ops o;
    orv_ops_init(&o);
    orv_op(&o, OP_BEGIN_LINE);
    orv_op3(&o, OP_VECTOR, 0, 0, 0);
    orv_op3(&o, OP_VECTOR, 1, 1, 1);
    orv_op(&o, OP_END_LINE);
    send_object(link, "$string$", o);
    orv_ops_free(&o);
    // As a recording: the captured frames, each a 1024-byte record.
    std::string frames = slurp("/proc/self/fd/" + std::to_string(link->to_child));
    // Freed after the read above, which takes the descriptor from link->to_child.
    orv_free(link);
    std::string records;
    // A frame is an 8-byte header, with the payload's length at offset 4, then the payload. A
    // length of 16 puts the next frame 24 bytes further on; a tail shorter than a header ends the
    // loop.
    for (size_t at = 0; at + 8 <= frames.size();) {
        int32_t length = get_i32((const uint8_t *)frames.data() + at + 4);
        std::string record = frames.substr(at + 8, (size_t)length);
        // Zeros fill a short payload up to the record's size, and a longer one is cut there: 20
        // bytes of payload are followed by 1004 zeros.
        record.resize(RECORD_BYTES, '\0');
        records += record;
        at += 8 + (size_t)length;
    }
    std::string recording = write_test_file("line.orv", records);
    std::string page = folder + "/line.html";
    run_result shot = run(std::string(ORVSHOT_BINARY) + " " + recording + " --output=" + page);
    ASSERT_EQ(shot.status, 0) << shot.out;
    std::string text = slurp(page);
    // rfind with position 0 can match at the start alone, so this asks whether the text begins
    // with the doctype.
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(text.find("<title>line</title>"), std::string::npos);
    EXPECT_NE(text.find("orv-scene"), std::string::npos);
}

struct refusal {
    const char *name;
    // An @ stands for the test's folder, which is not known when the table is built.
    std::string arguments; // after orvshot
    // In the cases below, 2 goes with a bad option value and 1 with a path that cannot be read or
    // written.
    int status;
    const char *says;
};

class refused : public ::testing::TestWithParam<refusal> {};

TEST_P(refused, with_a_reason_and_no_file) {
    std::string folder = test_folder();
    std::string recording = write_test_file("redraw.orv", [] {
        std::string r(RECORD_BYTES, '\0');
        r[0] = CMD_REDRAW;
        return r;
    }());
    // Made for each case, though it is folder_at_the_output that names it as its output.
    std::filesystem::create_directories(folder + "/a.glb");
    std::string arguments = GetParam().arguments;
    // Searches from the start after each replacement until no @ is left, so the folder's own path
    // must not contain one.
    for (size_t at; (at = arguments.find("@")) != std::string::npos;)
        arguments.replace(at, 1, folder);
    run_result r = run(std::string(ORVSHOT_BINARY) + " " + arguments);
    EXPECT_EQ(r.status, GetParam().status) << r.out;
    EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
    EXPECT_NE(access((folder + "/out.glb").c_str(), F_OK), 0);
}

const refusal refusals[] = {
    {"origin_not_three_numbers", "@/redraw.orv --output @/out.glb --origin 1,2", 2,
     "option '--origin' wants three numbers X,Y,Z, not '1,2'"},
    {"origin_not_a_number", "@/redraw.orv --output @/out.glb --origin 1,x,3", 2,
     "option '--origin' wants three numbers"},
    {"folder_at_the_output", "@/redraw.orv --output @/a.glb", 1,
     "a.glb: cannot write the scene: it is a folder"},
    {"recording_missing", "@/none.orv --output @/out.glb", 1,
     "none.orv: cannot read the recording"},
};

// The case's name becomes part of the test's name, where GoogleTest takes letters, digits and
// underscores, and no two cases may share one.
INSTANTIATE_TEST_SUITE_P(cases, refused, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(orvshot_scene, help_names_the_scene_outputs) {
    run_result r = run(std::string(ORVSHOT_BINARY) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("SCENE.glb|SCENE.html"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--origin X,Y,Z"), std::string::npos) << r.out;
}

} // namespace
