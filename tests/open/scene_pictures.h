// The picture of a scene as orvopen sends it, drawn by orvrender (the viewer's own
// renderer on an off-screen buffer) as a child fed through its pipes. For test programs
// built with ORVRENDER_BINARY defined.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "parent/orv_link.h"
#include "tests/support/png_read.h"
#include "tests/support/test_files.h"
#include "tools/open/open_run.h"
#include "tools/open/open_scene.h"

// The RGB pixels of the scene at width x height; false when orvrender could not draw it.
inline bool orvrender_scene_pixels(const open_scene &scene, const std::string &stem, int width,
                                   int height, std::vector<unsigned char> *rgb) {
    std::string png = write_test_file(stem + ".png", "");
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    const char *args[] = {"--output", png.c_str(), "--size", size.c_str(), nullptr};
    orv_link *link = orv_spawn(ORVRENDER_BINARY, args, nullptr);
    if (!link) return false;
    bool sent = open_show(link, &scene);
    orv_close_input(link);
    int status = -1;
    bool ended = orv_wait(link, 60000, &status) == 1;
    if (!ended) orv_kill(link);
    orv_free(link);
    int w = 0, h = 0;
    bool read = sent && ended && status == 0 && png_read_rgb(png, &w, &h, rgb);
    std::remove(png.c_str());
    return read && w == width && h == height;
}
