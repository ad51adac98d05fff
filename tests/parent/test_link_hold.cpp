// A link that holds its messages (orv_hold): the bytes that reach the child are those of
// the same sends made at once, under the same numbers, with a writing thread between;
// nothing goes out before the release or the view query, which writes them and the
// query together; past 64 KiB they go out early.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_sender.h"
#include "tests/support/test_files.h"

namespace {

// A child that writes what it is sent to the file at path.
orv_link *spawn_writer(const std::string &path) {
    const std::string script = "cat > '" + path + "'";
    const char *args[] = {"-c", script.c_str(), nullptr};
    return orv_spawn("/bin/sh", args, nullptr);
}

// The file's size once the child has had a moment to write what reached it.
long settled_size(const std::string &path) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : -1;
}

// Ends the child and reads what it wrote.
std::string finished(orv_link *link, const std::string &path) {
    orv_close_input(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 10000, &status), 1);
    orv_free(link);
    std::string out;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            out += (char)c;
        std::fclose(f);
    }
    return out;
}

// A scene's commands: small ones, a list with texts, a list past 64 KiB, and a list
// written by a thread of its own (a streamed group).
int send_scene(orv_link *link) {
    orv_ops small, texts, large, streamed;
    for (orv_ops *ops : {&small, &texts, &large, &streamed})
        orv_ops_init(ops);
    for (int i = 0; i < 10; i++)
        orv_op3(&small, OP_VECTOR, (float)i, 1, 2);
    for (int i = 0; i < 30; i++) {
        orv_op_int(&texts, OP_COLOUR_INDEX, i);
        orv_op_text(&texts, OP_STATIC_TEXT, std::string(1 + 7 * i, 'h').c_str());
    }
    for (int i = 0; i < 20000; i++)
        orv_op3(&large, OP_NORMAL, (float)i, 0, 1);
    for (int i = 0; i < 50000; i++)
        orv_op3(&streamed, OP_VECTOR, 0, (float)i, 3);
    int ok = orv_background(link, 3) && orv_begin_object(link, "small") &&
             orv_send_ops(link, &small) && orv_send_ops(link, &texts) &&
             orv_begin_object(link, "large") && orv_send_ops(link, &large) &&
             orv_begin_object(link, "streamed");
    orv_sender *sender = ok ? orv_sender_start(link) : nullptr;
    if (sender) {
        ok = orv_sender_ops(sender, &streamed);
        ok = orv_sender_finish(sender) && ok;
    } else {
        ok = ok && orv_send_ops(link, &streamed);
    }
    ok = ok && orv_show(link, "small") && orv_show(link, "large") && orv_redraw(link);
    for (orv_ops *ops : {&small, &texts, &large, &streamed})
        orv_ops_free(ops);
    return ok;
}

TEST(LinkHold, TheBytesAndNumbersAreThoseOfTheSameSendsMadeAtOnce) {
    const std::string folder = test_folder();
    orv_link *plain = spawn_writer(folder + "/plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(send_scene(plain), 1);
    int32_t plain_counter = plain->send_sequence;
    std::string expected = finished(plain, folder + "/plain");

    orv_link *held = spawn_writer(folder + "/held");
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(orv_hold(held), 1);
    ASSERT_EQ(send_scene(held), 1);
    EXPECT_NE(held->held, nullptr) << "the link holds again after the writing thread";
    EXPECT_EQ(held->send_sequence, plain_counter);
    EXPECT_EQ(orv_release(held), 1);
    EXPECT_EQ(held->held, nullptr);
    std::string got = finished(held, folder + "/held");
    EXPECT_GT(expected.size(), (size_t)1 << 20);
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
}

TEST(LinkHold, NothingGoesOutBeforeTheQueryWhichWritesItAllWithTheQuery) {
    const std::string path = test_folder() + "/query";
    orv_link *link = spawn_writer(path);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(orv_hold(link), 1);
    ASSERT_EQ(orv_show(link, "a"), 1);
    ASSERT_EQ(orv_redraw(link), 1);
    EXPECT_EQ(settled_size(path), 0);
    // NOTE: the child writes the query down and never answers it.
    view_frame frame;
    EXPECT_EQ(orv_query_view(link, &frame, 300), 0);
    EXPECT_EQ(link->held, nullptr) << "the query ends the hold";
    // The show takes 20 bytes, the redraw and the query 12 each; they are numbered 0 to 2.
    std::string got = finished(link, path);
    ASSERT_EQ(got.size(), (size_t)44);
    EXPECT_EQ(get_i32((const uint8_t *)got.data() + 20), 1);
    EXPECT_EQ(get_i32((const uint8_t *)got.data() + 28), CMD_REDRAW);
    EXPECT_EQ(get_i32((const uint8_t *)got.data() + 32), 2);
    EXPECT_EQ(get_i32((const uint8_t *)got.data() + 40), CMD_QUERY_VIEW);
}

TEST(LinkHold, PastSixtyFourKibibytesTheHeldBytesGoOutAndTheLinkStillHolds) {
    const std::string path = test_folder() + "/past";
    orv_link *link = spawn_writer(path);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(orv_hold(link), 1);
    orv_ops ops;
    orv_ops_init(&ops);
    for (int i = 0; i < 5000; i++) // 80 000 bytes of units
        orv_op3(&ops, OP_VECTOR, (float)i, 0, 0);
    ASSERT_EQ(orv_send_ops(link, &ops), 1);
    orv_ops_free(&ops);
    long early = settled_size(path);
    EXPECT_GT(early, 64 * 1024);
    ASSERT_EQ(orv_redraw(link), 1);
    EXPECT_EQ(settled_size(path), early) << "the redraw is held";
    EXPECT_EQ(finished(link, path).size(), (size_t)early + 12)
        << "closing the input writes what is held";
}

} // namespace
