// Prints what the C++ parent library puts on the wire, for the Python client's tests to
// compare against: the protocol's table of codes and sizes, and the bytes of a fixed set
// of calls, each on a link of its own (so every message starts at sequence number 0).
//
// Output lines:
//   command CODE NAME             the command codes
//   layout CODE ARGUMENTS         each command's argument layout, as the table words it
//   size NAME VALUE               sizes of the framing and of the records in arguments
//   op CODE WORDS NAME            op codes 0-255 (nulled ones included): operand words
//                                 and the name without its trailing blank ("-" for none)
//   call ID HEX                   the bytes one call of the library wrote
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/events.h"
#include "generic/protocol/op_codes.h"
#include "generic/protocol/overlay.h"
#include "generic/protocol/protocol.h"
#include "parent/orv_build_cells.h"
#include "parent/orv_build_lines.h"
#include "parent/orv_build_mesh.h"
#include "parent/orv_link.h"
#include "parent/orv_scene.h"
#include "plumbing/channel.h"

namespace {

// A link whose "child" is a temporary file: what the library writes lands there.
struct capture {
    orv_link link;
    FILE *file;
};

// A fresh capture with the sequence counter at 0.
capture open_capture() {
    capture c;
    c.file = std::tmpfile();
    if (c.file == nullptr) {
        std::perror("tmpfile");
        std::exit(1);
    }
    c.link.pid = -1;
    c.link.to_child = fileno(c.file);
    // NOTE: the channel wants both ends; the reading end is never read.
    c.link.from_child = open("/dev/null", O_RDONLY);
    c.link.send_sequence = 0;
    c.link.reaped = 1;
    c.link.status = 0;
    c.link.pending = nullptr;
    c.link.held = nullptr;
    c.link.wire = channel_open(c.link.from_child, c.link.to_child);
    if (c.link.wire == nullptr) {
        std::fputs("wire_bytes: no channel\n", stderr);
        std::exit(1);
    }
    return c;
}

// Prints the captured bytes as "call ID HEX" and closes the capture.
void print_call(const char *id, capture *c, int result) {
    if (!result) {
        std::fprintf(stderr, "wire_bytes: call %s failed\n", id);
        std::exit(1);
    }
    long size = lseek(c->link.to_child, 0, SEEK_END);
    std::vector<unsigned char> bytes((size_t)size);
    if (size > 0 && pread(c->link.to_child, bytes.data(), (size_t)size, 0) != size) {
        std::perror("pread");
        std::exit(1);
    }
    std::printf("call %s ", id);
    for (unsigned char b : bytes)
        std::printf("%02x", b);
    std::printf("\n");
    channel_free(c->link.wire);
    // NOTE: the events' queue holds no event here (nothing is read), only the overlay
    // opt-in's count, so the block alone is freed.
    std::free(c->link.pending);
    close(c->link.from_child);
    std::fclose(c->file);
}

// Runs one library call on a fresh capture and prints its bytes.
template <typename F> void call(const char *id, F f) {
    capture c = open_capture();
    int result = f(&c.link);
    print_call(id, &c, result);
}

// An op list with one entry of every kind the builder has.
void every_kind(orv_ops *ops) {
    orv_op(ops, OP_BEGIN_POLYGON);
    orv_op_int(ops, OP_COLOUR_INDEX, 5);
    orv_op_int(ops, OP_MATERIAL_INDEX, 64);
    orv_op3(ops, OP_NORMAL, 0, 0, 1);
    orv_op3(ops, OP_VECTOR, 1.5f, -2.25f, 1e6f);
    orv_op(ops, OP_END_POLYGON);
    orv_op_int(ops, OP_LINE_WIDTH, 3);
    orv_op_int(ops, OP_POINT_SIZE, 7);
    orv_op_style(ops, 2, 0.5f);
    orv_op3(ops, OP_STATIC_TEXT_POSITION, 1, 2, 3);
    orv_op_text(ops, OP_STATIC_TEXT, "level 1200");
    orv_op_text(ops, OP_DYNAMIC_TEXT, "exactly 15 byte");
    orv_op_text(ops, OP_STATIC_TEXT, "sixteen bytes ok");
    orv_op(ops, OP_VECTOR | OP_NULLED);
    orv_op_int(ops, OP_BLOCK_MODE, 2);
    orv_op3(ops, OP_BLOCK_SIZE, 10, 10, 5);
    orv_op3(ops, OP_BLOCK_CENTRE, 100, 200, -30);
    orv_op(ops, OP_END_BLOCK_MODE);
}

// Sends an op list with orv_send_ops under id and releases it.
void send_list(const char *id, orv_ops *ops) {
    call(id, [ops](orv_link *l) { return orv_send_ops(l, ops); });
    orv_ops_free(ops);
}

void print_table() {
    for (int code = 0; code < COMMAND_COUNT; code++)
        std::printf("command %d %s\n", code, command_name(code));
    for (int code = 0; code < COMMAND_COUNT; code++)
        std::printf("layout %d %s\n", code, command_layouts[code].arguments);
    for (int32_t code : {CMD_EVENTS, EVENT_CLICK, EVENT_KEY})
        std::printf("event %d %s\n", (int)code, event_code_name(code));
    std::printf("eventlayout %d %s\n", (int)CMD_EVENTS, EVENTS_COMMAND_LAYOUT);
    std::printf("eventlayout %d %s\n", (int)EVENT_CLICK, CLICK_EVENT_LAYOUT);
    std::printf("eventlayout %d %s\n", (int)EVENT_KEY, KEY_EVENT_LAYOUT);
    std::printf("size EVENTS_CLICKS %d\n", (int)EVENTS_CLICKS);
    std::printf("size EVENTS_KEYS %d\n", (int)EVENTS_KEYS);
    std::printf("size EVENT_SHIFT %d\n", (int)EVENT_SHIFT);
    std::printf("size EVENT_CTRL %d\n", (int)EVENT_CTRL);
    std::printf("size EVENT_ALT %d\n", (int)EVENT_ALT);
    std::printf("size CLICK_EVENT_BYTES %d\n", CLICK_EVENT_BYTES);
    std::printf("size KEY_EVENT_BYTES %d\n", KEY_EVENT_BYTES);
    std::printf("size MESSAGE_HEADER_BYTES %d\n", MESSAGE_HEADER_BYTES);
    std::printf("size PAYLOAD_MAX %d\n", PAYLOAD_MAX);
    std::printf("size ARG_AREA_BYTES %d\n", ARG_AREA_BYTES);
    std::printf("size RECORD_BYTES %d\n", RECORD_BYTES);
    std::printf("size RECORD_ARG_BYTES %d\n", RECORD_ARG_BYTES);
    std::printf("size OBJECT_NAME_BYTES %d\n", OBJECT_NAME_BYTES);
    std::printf("size OP_UNIT_BYTES %d\n", OP_UNIT_BYTES);
    std::printf("size COLOUR_ENTRY_BYTES %d\n", COLOUR_ENTRY_BYTES);
    std::printf("size CLIP_PLANE_BYTES %d\n", CLIP_PLANE_BYTES);
    std::printf("size VIEW_FRAME_BYTES %d\n", (int)sizeof(view_frame));
    std::printf("size OPS_PER_MESSAGE %d\n", ORV_OPS_PER_MESSAGE);
    std::printf("size TEXT_MAX %d\n", ORV_TEXT_MAX);
    std::printf("size OP_TEXT_MAX %d\n", OP_TEXT_MAX);
    std::printf("size OP_NULLED %d\n", OP_NULLED);
    for (int op = 0; op < 256; op++) {
        const char *name = op_name(op);
        std::string shown = name ? name : "-";
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        std::printf("op %d %d %s\n", op, op_operand_words(op), shown.c_str());
    }
}

void print_calls() {
    call("quit", [](orv_link *l) { return orv_quit(l); });
    call("reset", [](orv_link *l) { return orv_reset(l); });
    call("redraw", [](orv_link *l) { return orv_redraw(l); });
    call("azimuth", [](orv_link *l) { return orv_azimuth(l, 0.25f); });
    call("dip", [](orv_link *l) { return orv_dip(l, -1.5f); });
    call("fov", [](orv_link *l) { return orv_fov(l, 0.6981317f); });
    call("depth", [](orv_link *l) { return orv_depth(l, -0.1f, -3.4f); });
    call("target", [](orv_link *l) { return orv_target(l, 100.5f, 200.25f, -50); });
    call("eye", [](orv_link *l) { return orv_eye(l, 1, 2, 10); });
    call("fit", [](orv_link *l) {
        view_frame frame = {{1, 2, 3}, {4, 5, 6}, {1, 0, 0}, {0, 1, 0}};
        return orv_fit(l, &frame);
    });
    call("category", [](orv_link *l) { return orv_category(l, "drill"); });
    call("reserved_11", [](orv_link *l) { return orv_reserved_11(l, "a", "bb", "ccc", 7, -9); });
    call("delete", [](orv_link *l) { return orv_delete(l, "$wirefm$"); });
    call("colours", [](orv_link *l) {
        const float rgb[] = {1, 0, 0, 0, 0.5f, 0, 0.25f, 0.75f, 1};
        return orv_colours(l, rgb, 3);
    });
    call("colours_none", [](orv_link *l) { return orv_colours(l, nullptr, 0); });
    call("begin_object", [](orv_link *l) { return orv_begin_object(l, "AB"); });
    call("add_ops", [](orv_link *l) {
        orv_ops ops;
        orv_ops_init(&ops);
        orv_op_int(&ops, OP_COLOUR_INDEX, 2);
        orv_op3(&ops, OP_VECTOR, 1, 2, 3);
        orv_op_text(&ops, OP_STATIC_TEXT, "hi");
        int r = orv_add_ops(l, ops.units, ops.count);
        orv_ops_free(&ops);
        return r;
    });
    call("hide", [](orv_link *l) { return orv_hide(l, "x"); });
    call("show", [](orv_link *l) { return orv_show(l, "12345678"); });
    call("query_view", [](orv_link *l) { return orv_send(l, CMD_QUERY_VIEW, nullptr, 0); });
    call("events", [](orv_link *l) { return orv_events(l, EVENTS_ALL); });
    call("events_off", [](orv_link *l) { return orv_events(l, 0); });
    call("events_overlay", [](orv_link *l) { return orv_events_with_overlay(l, EVENTS_CLICKS); });
    call("overlay", [](orv_link *l) {
        std::vector<overlay_item> items(14);
        auto put_text = [](overlay_item *item, const char *text) {
            item->length = (int32_t)std::strlen(text);
            std::memcpy(item->text, text, (size_t)item->length);
        };
        items[0] = {OVERLAY_TEXT, 5, 0, 10, -4, OVERLAY_WORLD, {512000.5, 7000000.25, 300},
                    {0, 0, 0},    0, ""};
        put_text(&items[0], "hole DH1\nAU=1.25");
        items[1] = {OVERLAY_MARKER, 5, 7, 0, 0, OVERLAY_WORLD, {1.5, -2, 3}, {1.5, -2, 3}, 0, ""};
        items[2] = {OVERLAY_LINE, 4, 2, 0, 0, OVERLAY_WORLD, {0, 0, 0}, {10, 20, -30}, 0, ""};
        for (size_t k = 3; k < items.size(); k++) {
            items[k] = {OVERLAY_TEXT,          2,         0, 0, 0, OVERLAY_WINDOW,
                        {8, 16.0 + 14 * k, 0}, {0, 0, 0}, 0, ""};
            put_text(&items[k], "section east 512345.000 width 20.000");
        }
        return orv_overlay(l, items.data(), (int)items.size());
    });
    call("overlay_none", [](orv_link *l) { return orv_overlay(l, nullptr, 0); });
    call("light", [](orv_link *l) { return orv_light(l, 0.5f, 1.0f, 0.8f); });
    call("background", [](orv_link *l) { return orv_background(l, 3); });
    call("clip_planes", [](orv_link *l) {
        const double planes[][4] = {{1, 0, 0, -10.5}, {0, -1, 0, 1e9}};
        return orv_clip_planes(l, planes, 2);
    });
    call("clip_planes_none", [](orv_link *l) { return orv_clip_planes(l, nullptr, 0); });
    call("reserved_22", [](orv_link *l) { return orv_reserved_22(l); });
    call("transparency", [](orv_link *l) { return orv_transparency(l, 0.5f); });
    call("object_mode", [](orv_link *l) { return orv_object_mode(l, "AB", 3); });
    call("sequence", [](orv_link *l) {
        return orv_begin_object(l, "seq") && orv_redraw(l) && orv_show(l, "seq");
    });

    // The fit every tool uses, on boxes and windows that leave no rounding unexercised.
    struct fit_case {
        const char *id;
        float lo[3], hi[3];
        float azimuth, dip, zoom, fov;
        int width, height, room_right;
    };
    const fit_case fits[] = {
        {"fit_box_terrain",
         {-512.3f, -401.7f, 1180.25f},
         {488.9f, 402.1f, 1433.6f},
         0.5236f,
         0.7854f,
         1,
         ORV_DEFAULT_FOV,
         800,
         600,
         0},
        {"fit_box_legend",
         {-512.3f, -401.7f, 1180.25f},
         {488.9f, 402.1f, 1433.6f},
         -0.5f,
         1.0f,
         1,
         ORV_DEFAULT_FOV,
         900,
         700,
         115},
        {"fit_box_tall_zoomed",
         {0, 0, -900},
         {50, 80, 100},
         2.5f,
         1.5f,
         2.5f,
         ORV_DEFAULT_FOV,
         300,
         700,
         0},
        {"fit_box_point_any_window", {5, 5, 5}, {5, 5, 5}, 0.3f, 0.7f, 1, ORV_DEFAULT_FOV, 0, 0, 0},
        {"fit_box_narrow_fov",
         {10000.5f, 20000.25f, 300},
         {10400.75f, 20300.5f, 420},
         4.0f,
         0.2f,
         0.8f,
         0.35f,
         640,
         480,
         40},
    };
    for (const fit_case &f : fits)
        call(f.id, [&f](orv_link *l) {
            return orv_fit_box(l, f.lo, f.hi, f.azimuth, f.dip, f.zoom, f.fov, f.width, f.height,
                               f.room_right);
        });

    orv_ops ops;
    // The ramp's colours as a colour table, for lengths that put band centres on the
    // stops, between them, and one colour alone.
    for (int n : {1, 2, 5, 10, 64}) {
        std::string id = "ramp_" + std::to_string(n);
        call(id.c_str(), [n](orv_link *l) {
            orv_palette palette;
            orv_palette_init(&palette);
            return orv_palette_add_ramp(&palette, n) == 1 && orv_palette_send(l, &palette);
        });
    }

    // The builders, on inputs the Python client's helpers take as well: true coordinates
    // about no origin, so both round the same doubles to floats.
    const orv_origin none = {{0, 0, 0}};
    const double line_xyz[] = {0.1, 0.2, 0.3, 1e5 + 0.25, -7.5, 12, 3, 1.0 / 3, -2e-7};
    const size_t line_starts[] = {0, 3};
    const int line_colours[] = {7};
    orv_lines strip = {line_xyz, line_starts, 1, line_colours, ORV_LINE_STRIPS};
    orv_ops_init(&ops);
    orv_build_lines(&ops, &none, &strip);
    send_list("build_polyline", &ops);

    const double point_xyz[] = {1, 2, 3, -4.5, 5.25, 1e6 + 0.1, 0, 0, 0};
    orv_cells points = orv_cells_none();
    points.centres = point_xyz;
    points.count = 3;
    points.point_pixels = 6;
    orv_ops_init(&ops);
    orv_build_cells(&ops, &none, &points);
    send_list("build_points", &ops);

    // Values through a ramp of ten colours from entry 12 over 0 to 10, a colour entry
    // before every cell: below, inside, on a band edge and above the range.
    const double values[] = {-3, 0, 2.5, 4.0, 9.999, 10, 42};
    const double cell_xyz[] = {512000.5, 7000000.25, 300, 10, 20, 30, 11, 21,   31,    12, 22,
                               32,       13,         23,  33, 14, 24, 34, -1e4, 0.125, 7};
    orv_ramp ramp = orv_ramp_make(0, 10, 12, 10);
    int value_colours[7];
    for (int k = 0; k < 7; k++)
        value_colours[k] = orv_ramp_index(&ramp, values[k]);
    orv_cells blocks = orv_cells_none();
    blocks.centres = cell_xyz;
    blocks.count = 7;
    blocks.mode = 2;
    blocks.size[0] = 20;
    blocks.size[1] = 20;
    blocks.size[2] = 7.5;
    blocks.colours = value_colours;
    blocks.colour_each = 1;
    orv_ops_init(&ops);
    orv_build_cells(&ops, &none, &blocks);
    send_list("build_blocks_values", &ops);
    orv_cells coloured_points = blocks;
    coloured_points.mode = 0;
    coloured_points.size[0] = 0;
    coloured_points.point_pixels = 3;
    orv_ops_init(&ops);
    orv_build_cells(&ops, &none, &coloured_points);
    send_list("build_points_values", &ops);
    orv_cells one_colour = orv_cells_none();
    one_colour.centres = cell_xyz;
    one_colour.count = 7;
    one_colour.mode = 2;
    one_colour.size[0] = 5;
    one_colour.size[1] = 6;
    one_colour.size[2] = 7;
    one_colour.colour = 33;
    orv_ops_init(&ops);
    orv_build_cells(&ops, &none, &one_colour);
    send_list("build_blocks_one_colour", &ops);

    const double mesh_xyz[] = {0, 0, 0, 10.5, 0, 1, 0, 20.25, 2, 10, 20, -3};
    const float mesh_normals[] = {0, 0, 1, 0.6f, 0, 0.8f, 0, 1, 0, 1, 0, 0};
    const uint32_t mesh_faces[] = {3, 0, 1, 2, 3, 1, 3, 2};
    orv_mesh mesh = orv_mesh_none();
    mesh.xyz = mesh_xyz;
    mesh.vertex_count = 4;
    mesh.normals = mesh_normals;
    mesh.faces = mesh_faces;
    mesh.face_words = 8;
    mesh.style = 2;
    mesh.colour = 9;
    orv_ops_init(&ops);
    orv_build_mesh(&ops, &none, &mesh);
    send_list("build_triangles", &ops);

    orv_ops_init(&ops);
    every_kind(&ops);
    send_list("ops_every_kind", &ops);

    // 200 vertices: three full messages of 63 units and one of 11.
    orv_ops_init(&ops);
    for (int i = 0; i < 200; i++)
        orv_op3(&ops, OP_VECTOR, (float)i, (float)(2 * i), -1);
    send_list("ops_200", &ops);

    // 60 entries, then a text of 40 bytes (4 units) that would cross the 63-unit line:
    // it moves whole into the second message.
    orv_ops_init(&ops);
    for (int i = 0; i < 60; i++)
        orv_op_int(&ops, OP_COLOUR_INDEX, 1 + i % 64);
    orv_op_text(&ops, OP_STATIC_TEXT, "a text of forty bytes, for the boundary");
    orv_op(&ops, OP_END_LINE);
    send_list("ops_text_boundary", &ops);

    // The longest text: entry and text fill a message of their own.
    orv_ops_init(&ops);
    orv_op(&ops, OP_BEGIN_LINE);
    std::string longest((size_t)ORV_TEXT_MAX, 'x');
    orv_op_text(&ops, OP_DYNAMIC_TEXT, longest.c_str());
    orv_op(&ops, OP_END_LINE);
    send_list("ops_longest_text", &ops);

    // Exactly 63 units, then exactly 126: no empty message at the end.
    orv_ops_init(&ops);
    for (int i = 0; i < 63; i++)
        orv_op(&ops, OP_NOOP);
    send_list("ops_63", &ops);
    orv_ops_init(&ops);
    for (int i = 0; i < 126; i++)
        orv_op3(&ops, OP_NORMAL, 0, (float)i, 0);
    send_list("ops_126", &ops);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "table") == 0) {
        print_table();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "calls") == 0) {
        print_calls();
        return 0;
    }
    std::fputs("Usage: wire_bytes table | calls\n", stderr);
    return 2;
}
