// A parent that hands the viewer a standard input in non-blocking mode and writes each
// message in two pieces: every message is still taken whole, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_x_server.h"
#include "tests/support/viewer_process.h"

namespace {

TEST(NonBlockingInput, MessagesArrivingInPiecesAreTakenWhole) {
    ASSERT_TRUE(ensure_private_x_server());
    std::string record = temp_path("nonblocking-record.bin");
    std::string log = temp_path("nonblocking.log");
    const char *args[] = {ORV_BINARY, "-b", "nonblocking", "-s", record.c_str(), nullptr};
    orv_link *link = orv_spawn(NONBLOCKING_EXEC_BINARY, args, log.c_str());
    ASSERT_NE(link, nullptr);
    view_frame back;
    ASSERT_EQ(orv_query_view(link, &back, 10000), 1) << read_file(log);
    const int turns = 20;
    for (int i = 1; i <= turns; i++) {
        uint8_t message[16];
        put_i32(message, link->send_sequence++);
        put_i32(message + 4, 8);
        put_i32(message + 8, CMD_AZIMUTH);
        put_f32(message + 12, 0.01f * (float)i);
        // NOTE: the pause leaves the viewer inside the message with nothing to read.
        ASSERT_EQ(orv_send_raw(link, message, 6), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(orv_send_raw(link, message + 6, 10), 1);
    }
    ASSERT_EQ(orv_query_view(link, &back, 5000), 1) << read_file(log);
    EXPECT_NEAR(back.horizontal_axis[0], std::cos(0.01f * turns), 1e-6);
    orv_quit(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 5000, &status), 1);
    EXPECT_EQ(status, 0);
    if (status != 0) orv_kill(link);
    orv_free(link);
    // The first query, the turns and the last query, each recorded once.
    EXPECT_EQ(read_file(record).size(), (size_t)(turns + 2) * 1024u);
}

} // namespace
