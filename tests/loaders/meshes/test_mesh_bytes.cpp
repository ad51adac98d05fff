// A mesh file's bytes while another program changes the file: a mapped file cut short
// reads as zeros where its pages went, instead of ending the process with SIGBUS, and is
// told as changed, as is one written to; a file left alone and a FIFO are not; a bus
// error that is not of a mapping of ours still ends the process; a file cut short again
// and again while load_mesh reads it never ends the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <string>
#include <thread>

#include "loaders/meshes/mesh_bytes.h"
#include "loaders/meshes/mesh_import.h"
#include "tests/support/test_files.h"

namespace {

std::string pages(size_t count) {
    return std::string(count * (size_t)sysconf(_SC_PAGESIZE), 'v');
}

TEST(MeshBytes, AMappedFileCutShortReadsAsZerosAndIsToldAsChanged) {
    std::string path = write_test_file("cut.obj", pages(8));
    mesh_bytes file;
    load_error error;
    ASSERT_TRUE(mesh_bytes_open(path.c_str(), &file, &error)) << format_load_error(error);
    ASSERT_NE(file.map, nullptr) << "a regular file is mapped";
    EXPECT_FALSE(mesh_bytes_changed(&file));
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    // The first page stays (cut within it, the rest of it reads as zeros); the other seven
    // are gone from the file, and reading them would raise SIGBUS.
    size_t vs = 0, zeros = 0;
    for (char c : file.bytes) {
        vs += c == 'v';
        zeros += c == 0;
    }
    EXPECT_EQ(vs, 100u);
    EXPECT_EQ(vs + zeros, file.bytes.size());
    EXPECT_TRUE(mesh_bytes_changed(&file));
    mesh_bytes_close(&file);
}

TEST(MeshBytes, WrittenToIsChangedLeftAloneOrAStreamIsNot) {
    std::string path = write_test_file("grown.obj", pages(2));
    mesh_bytes file;
    load_error error;
    ASSERT_TRUE(mesh_bytes_open(path.c_str(), &file, &error));
    EXPECT_FALSE(mesh_bytes_changed(&file));
    FILE *f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("v 1 2 3\n", f);
    std::fclose(f);
    EXPECT_TRUE(mesh_bytes_changed(&file));
    mesh_bytes_close(&file);

    // A file saved anew beside and renamed over the path leaves the one read unchanged.
    std::string again = write_test_file("saved.obj", pages(2));
    ASSERT_TRUE(mesh_bytes_open(again.c_str(), &file, &error));
    std::string beside = write_test_file("saved.obj.new", "v 0 0 0\n");
    ASSERT_EQ(std::rename(beside.c_str(), again.c_str()), 0);
    EXPECT_FALSE(mesh_bytes_changed(&file));
    mesh_bytes_close(&file);

    std::string fifo = test_folder() + "/stream.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        FILE *w = std::fopen(fifo.c_str(), "wb");
        if (w) {
            std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", w);
            std::fclose(w);
        }
    });
    ASSERT_TRUE(mesh_bytes_open(fifo.c_str(), &file, &error));
    writer.join();
    EXPECT_EQ(file.map, nullptr);
    EXPECT_EQ(file.bytes.substr(0, 7), "v 0 0 0");
    EXPECT_FALSE(mesh_bytes_changed(&file));
    mesh_bytes_close(&file);
}

// Ended by the bus error: killed by SIGBUS, or (under the sanitizer, whose handler
// was there before ours) reported and ended with a failing status; not ended by the
// code's own exits.
bool ended_by_the_fault(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3 &&
           WEXITSTATUS(status) != 4;
}

TEST(MeshBytesDeathTest, ABusErrorOutsideOurMappingsStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string ours = write_test_file("ours.obj", pages(2));
    std::string other = write_test_file("other.bin", pages(4));
    EXPECT_EXIT(
        {
            mesh_bytes file;
            load_error error;
            if (!mesh_bytes_open(ours.c_str(), &file, &error)) _exit(3);
            int fd = open(other.c_str(), O_RDONLY);
            size_t size = 4 * (size_t)sysconf(_SC_PAGESIZE);
            const char *map = (const char *)mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (map == MAP_FAILED || truncate(other.c_str(), 0) != 0) _exit(4);
            volatile char c = map[size - 1];
            (void)c;
            _exit(0);
        },
        ended_by_the_fault, "");
}

TEST(MeshBytes, AMeshFileCutShortWhileReadIsNeverTheEndOfTheProcess) {
    // A terrain cut short again and again, at other moments, while the reader reads it:
    // every load ends in a record or a refusal (a SIGBUS would end this program). A
    // refusal says the file changed, or names the place of what the cut file lacks.
    std::string text;
    for (int j = 0; j < 300; j++)
        for (int i = 0; i < 300; i++)
            text += "v " + std::to_string(i) + ".5 " + std::to_string(j) + ".25 1.125\n";
    for (int j = 0; j < 299; j++)
        for (int i = 0; i < 299; i++) {
            int a = j * 300 + i + 1, b = a + 1, c = a + 300, d = c + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                    "\nf " + std::to_string(b) + " " + std::to_string(d) + " " + std::to_string(c) +
                    "\n";
        }
    int changed = 0;
    for (int round = 0; round < 20; round++) {
        std::string path = write_test_file("terrain.obj", text);
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
            EXPECT_EQ(truncate(path.c_str(), (off_t)text.size() / 3), 0);
        });
        mesh_data mesh;
        load_error error;
        bool read = load_mesh(path.c_str(), &mesh, &error);
        cutter.join();
        if (read) {
            EXPECT_GT(mesh.faces.size(), 0u);
            continue;
        }
        std::string said = format_load_error(error);
        if (said.find("the file changed while it was read") != std::string::npos)
            changed++;
        else
            EXPECT_GT(error.line, 1) << said;
    }
    RecordProperty("refused_as_changed", changed);
}

} // namespace
