// orvopen sending a large surface to a viewer that goes away or stops reading part way:
// the tool says why the viewer stopped taking commands, ends with the viewer's status,
// and neither hangs nor leaves its writing thread behind (the tool's end is its proof:
// a thread still writing would keep it waiting). The viewers are shell scripts that
// take what the test says and then exit or sleep.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_files.h"
#include "tests/support/tool_process.h"

namespace {

constexpr int TIMEOUT_MS = 30000;

// A terrain of about 2 x side x side triangles as OBJ: some tens of megabytes of ops.
std::string write_terrain(const std::string &folder, int side) {
    std::string path = folder + "/terrain.obj";
    std::ofstream out(path);
    for (int j = 0; j <= side; j++)
        for (int i = 0; i <= side; i++)
            out << "v " << 1000 + i << ' ' << 2000 + j << ' ' << (i * j) % 7 << '\n';
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            int a = j * (side + 1) + i + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            out << "f " << a << ' ' << b << ' ' << c << "\nf " << a << ' ' << c << ' ' << d << '\n';
        }
    return path;
}

std::string write_viewer(const std::string &folder, const std::string &body) {
    std::string path = folder + "/viewer.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
    chmod(path.c_str(), 0755);
    return path;
}

struct run_result {
    int status = -1;    // the tool's exit status; -1 when it had to be killed
    double seconds = 0; // from its start to its end, or to the stop signal when sent
    std::string errors; // its standard error
};

// orvopen FILE with the viewer at viewer, a display named but never opened; SIGTERM
// after stop_after_ms when that is positive.
run_result run_tool(const std::string &folder, const std::string &viewer, const std::string &file,
                    int stop_after_ms) {
    run_result r;
    std::string log = folder + "/stderr.txt";
    auto begun = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        setenv("DISPLAY", ":999", 1);
        exec_tool(ORVOPEN_BINARY, {"--orv", viewer, file});
    }
    bool stopped = false;
    for (int waited = 0; waited < TIMEOUT_MS; waited += 10) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.status = exit_code(status);
            pid = -1;
            break;
        }
        if (stop_after_ms > 0 && !stopped && waited >= stop_after_ms) {
            kill(pid, SIGTERM);
            stopped = true;
            begun = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream in(log);
    r.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

TEST(OrvopenSending, AViewerThatEndsMidSendIsReportedAndItsStatusKept) {
    const std::string folder = test_folder();
    std::string file = write_terrain(folder, 300);
    // NOTE: 3 MB is well into the surface's messages (some 17 MB of them).
    std::string viewer = write_viewer(folder, "head -c 3000000 > /dev/null\nexit 3");
    run_result r = run_tool(folder, viewer, file, 0);
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("the viewer stopped taking commands (Broken pipe)"), std::string::npos)
        << r.errors;
}

TEST(OrvopenSending, AStopSignalEndsASendToAViewerThatStoppedReading) {
    const std::string folder = test_folder();
    std::string file = write_terrain(folder, 300);
    std::string viewer = write_viewer(folder, "exec sleep 60");
    // NOTE: by then the file is read and the pipe full; the send waits for the viewer.
    run_result r = run_tool(folder, viewer, file, 3000);
    EXPECT_GE(r.status, 0) << "the tool did not end: " << r.errors;
    EXPECT_LT(r.seconds, 10.0) << "the send's own limit is a minute";
    EXPECT_EQ(r.errors.find("stopped taking commands"), std::string::npos) << r.errors;
}

} // namespace
