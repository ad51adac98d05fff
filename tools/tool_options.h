// Command-line helpers the tools share: GNU long options with "--name value" and
// "--name=value", the window size "WxH", the usage error, and the viewer beside the tool.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generic/viewer/version.h" // ORV_VERSION, which the tools print with --version

// True when argv[*i] is the option name, as "--name value" (the value is the next
// argument, and *i moves past it) or "--name=value". value is nullptr when the option
// stands last without a value.
inline bool tool_option(int argc, char **argv, int *i, const char *name, const char **value) {
    const char *arg = argv[*i];
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    if (arg[n] != 0) return false;
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
    return true;
}

// Reads "WxH" with both sides from 16 to 8192 pixels; false leaves the outputs alone.
inline bool tool_parse_size(const char *text, int *width, int *height) {
    char *end;
    long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char *rest = end + 1;
    long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != 0) return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

// Reads a finite number; false when text is not one whole.
inline bool tool_parse_number(const char *text, double *out) {
    char *end;
    double v = std::strtod(text, &end);
    if (end == text || *end != 0 || !(v == v) || v > 1e30 || v < -1e30) return false;
    *out = v;
    return true;
}

// True for --help (the usage) and --version (the tool's name and version), each printed
// on standard output; the tool then ends with status 0.
inline bool tool_answers_at_once(const char *tool, const char *arg, const char *usage) {
    if (std::strcmp(arg, "--help") == 0) {
        std::fputs(usage, stdout);
        return true;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", tool, ORV_VERSION);
        return true;
    }
    return false;
}

// Reads --size's value (nullptr when it is missing) into width and height; false, with
// the message on standard error, when it is no size the tools take.
inline bool tool_read_size(const char *tool, const char *value, int *width, int *height) {
    if (value != nullptr && tool_parse_size(value, width, height)) return true;
    std::fprintf(stderr, "%s: --size needs WxH from 16x16 to 8192x8192\n", tool);
    return false;
}

// The unknown or incomplete option with the usage, on standard error; exit status 2.
inline int tool_usage_error(const char *tool, const char *option, const char *usage) {
    std::fprintf(stderr, "%s: unrecognised option or missing value: %s\n%s", tool, option, usage);
    return 2;
}

// The orv beside the running tool ("orv" on the search path when it cannot be told).
inline std::string tool_default_viewer() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "orv";
    self[n] = 0;
    std::string path(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "orv" : path.substr(0, slash + 1) + "orv";
}
