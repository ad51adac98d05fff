// The X server's side of the menus: however often the viewer rebuilds its menus, and
// however many groups come and go, the resources it holds on the server (counted with
// the X-Resource extension) stay as many as its menus and windows need.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

// NOTE: after GoogleTest, whose names Xlib's macros (None) would replace.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include "generic/protocol/op_codes.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

constexpr int TIMEOUT_MS = 10000;

// Resources of every type that the client owning window holds on the server; -1 when
// the extension is missing or no client owns the window.
long client_resources(Display *display, Window window) {
    int event_base, error_base;
    if (!XResQueryExtension(display, &event_base, &error_base)) return -1;
    int clients = 0;
    XResClient *list = nullptr;
    // NOTE: these calls return a Status, non-zero on success.
    if (!XResQueryClients(display, &clients, &list)) return -1;
    long total = -1;
    for (int i = 0; i < clients; i++) {
        if ((window & ~list[i].resource_mask) != list[i].resource_base) continue;
        int types = 0;
        XResType *counts = nullptr;
        if (XResQueryClientResources(display, list[i].resource_base, &types, &counts)) {
            total = 0;
            for (int t = 0; t < types; t++)
                total += counts[t].count;
            XFree(counts);
        }
        break;
    }
    XFree(list);
    return total;
}

// The client's resources once they have stopped changing (no change for half a second,
// within a few seconds): the first paint, and the server's part in it, may come later
// than the answer that ends a round.
long settled_resources(Display *display, Window window) {
    long last = client_resources(display, window);
    for (int still = 0, polls = 0; still < 10 && polls < 200; polls++) {
        usleep(50 * 1000);
        long now = client_resources(display, window);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

// One object with a short line, so that it has a submenu of its own.
void send_object(orv_link *link, const char *name) {
    orv_begin_object(link, name);
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op(&ops, OP_BEGIN_LINE);
    orv_op3(&ops, OP_VECTOR, 0, 0, 0);
    orv_op3(&ops, OP_VECTOR, 1, 1, 0);
    orv_op(&ops, OP_END_LINE);
    orv_send_ops(link, &ops);
    orv_ops_free(&ops);
    orv_show(link, name);
}

class MenuResources : public x_display_fixture {};

TEST_F(MenuResources, RebuildsLeaveTheServerResourcesAsTheyWere) {
    viewer_run run = start_viewer({"-b", "menu-resources"});
    viewer_guard guard{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "menu-resources", TIMEOUT_MS, &window));
    const char *names[] = {"$wirefm$", "$drlhol$", "$point$", "pit"};
    for (const char *name : names)
        send_object(run.link, name);
    view_frame frame;
    // NOTE: each view query is answered in an idle pass, after which the pass rebuilds
    // the menus the commands before it asked for; its answer so marks one rebuild done.
    auto rebuild = [&](int round) {
        for (const char *name : names)
            round % 2 ? orv_hide(run.link, name) : orv_show(run.link, name);
        ASSERT_EQ(orv_query_view(run.link, &frame, TIMEOUT_MS), 1);
    };
    for (int round = 0; round < 10; round++)
        ASSERT_NO_FATAL_FAILURE(rebuild(round));
    ASSERT_EQ(orv_query_view(run.link, &frame, TIMEOUT_MS), 1);
    long before = settled_resources(display, window.id);
    ASSERT_GT(before, 0) << "the X-Resource extension or the viewer's client is missing";

    for (int round = 0; round < 300; round++)
        ASSERT_NO_FATAL_FAILURE(rebuild(round));
    ASSERT_EQ(orv_query_view(run.link, &frame, TIMEOUT_MS), 1);
    long after = settled_resources(display, window.id);
    EXPECT_LE(after, before + 4) << "before " << before << ", after 300 rebuilds " << after;

    // Groups that come and go: the menu of one that went serves the next that comes.
    orv_delete(run.link, "pit");
    ASSERT_EQ(orv_query_view(run.link, &frame, TIMEOUT_MS), 1);
    for (int round = 0; round < 50; round++) {
        send_object(run.link, "pit");
        ASSERT_EQ(orv_query_view(run.link, &frame, TIMEOUT_MS), 1);
        orv_delete(run.link, "pit");
        ASSERT_EQ(orv_query_view(run.link, &frame, TIMEOUT_MS), 1);
    }
    long cycled = settled_resources(display, window.id);
    std::printf("viewer's X resources: %ld after warming up, %ld after 300 rebuilds, %ld after "
                "50 groups came and went\n",
                before, after, cycled);
    EXPECT_LE(cycled, before + 4) << "after 50 groups came and went " << cycled;
    EXPECT_EQ(quit_viewer(&run), 0);
}

} // namespace
