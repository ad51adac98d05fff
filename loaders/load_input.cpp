// Reading a file's head on demand, holding streams that cannot be read twice, and the
// path's extension.
#include "loaders/load_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Streams read in part or whole, by path, for the reader that comes after the look.
std::vector<load_input> held;

} // namespace

void load_input_open(load_input *input, const std::string &path) {
    load_input_close(input);
    input->path = path;
    input->bytes.clear();
    input->ended = 0;
    input->stream = 0;
}

bool load_input_read(load_input *input, size_t want, load_error *error) {
    if (input->ended) return true;
    if (!input->file) {
        input->file = std::fopen(input->path.c_str(), "rb");
        if (!input->file)
            return fail_load(error, input->path, 1, 1,
                             std::string("cannot open: ") + std::strerror(errno));
        struct stat info;
        if (fstat(fileno(input->file), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                load_input_close(input);
                return fail_load(error, input->path, 1, 1,
                                 std::string("cannot read: ") + std::strerror(EISDIR));
            }
            input->stream = S_ISREG(info.st_mode) ? 0 : 1;
        }
    }
    // NOTE: read(), not fread(): a stream gives what has come so far, and a reader
    // that can refuse from it need not wait for the rest (or for a writer that never
    // ends). A regular file is read to want, as it is all there.
    const int fd = fileno(input->file);
    size_t held_bytes = input->bytes.size();
    input->bytes.resize(held_bytes + want);
    size_t got = 0;
    int fault = 0;
    bool ended = false;
    while (got < want) {
        const ssize_t n = read(fd, &input->bytes[held_bytes + got], want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fault = errno;
            break;
        }
        if (n == 0) {
            ended = true;
            break;
        }
        got += (size_t)n;
        if (input->stream) break;
    }
    input->bytes.resize(held_bytes + got);
    if (fault) {
        load_input_close(input);
        return fail_load(error, input->path, 1, 1,
                         std::string("cannot read: ") + std::strerror(fault));
    }
    if (ended) {
        load_input_close(input);
        input->ended = 1;
    }
    return true;
}

bool load_input_more(load_input *input, load_error *error) {
    // NOTE: doubling what is held keeps a long first row at linear cost.
    return load_input_read(input, input->bytes.size() < 4096 ? 4096 : input->bytes.size(), error);
}

void load_input_close(load_input *input) {
    if (input->file) std::fclose(input->file);
    input->file = nullptr;
}

void load_input_hold(load_input *input) {
    if (input->stream) {
        for (load_input &h : held)
            if (h.path == input->path) {
                load_input_close(&h);
                h = *input;
                *input = load_input();
                return;
            }
        held.push_back(*input);
        *input = load_input();
        return;
    }
    load_input_close(input);
    *input = load_input();
}

void load_input_resume(load_input *input, const std::string &path) {
    load_input_open(input, path);
    for (size_t k = 0; k < held.size(); k++) {
        if (held[k].path != path) continue;
        if (held[k].ended) {
            // NOTE: the whole stream stays held, so a later load finds it again.
            input->bytes = held[k].bytes;
            input->ended = 1;
            input->stream = 1;
        } else {
            *input = held[k];
            held.erase(held.begin() + (long)k);
        }
        return;
    }
}

bool load_input_finish(load_input *input, load_error *error) {
    while (!input->ended)
        if (!load_input_more(input, error)) return false;
    if (input->stream) {
        load_input copy;
        copy.path = input->path;
        copy.bytes = input->bytes;
        copy.ended = 1;
        copy.stream = 1;
        load_input_hold(&copy);
    }
    return true;
}

void load_input_forget_all() {
    for (load_input &h : held)
        load_input_close(&h);
    held.clear();
}

std::string load_extension_of(const std::string &path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return ext;
}

bool load_is_device(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

bool load_read_whole(const char *path, std::string *text, load_error *error) {
    if (load_is_device(path))
        return fail_load(error, path, 1, 1, "cannot open: it is a device, not a file");
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return fail_load(error, path, 1, 1, std::string("cannot open: ") + std::strerror(errno));
    char buffer[65536];
    size_t n;
    constexpr size_t LARGEST = (size_t)4 << 30;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (text->size() + n >= LARGEST) {
            std::fclose(f);
            text->clear();
            return fail_load(error, path, 1, 1, "file is too large (4 GiB or more)");
        }
        text->append(buffer, n);
    }
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return fail_load(error, path, 1, 1, "cannot read the file");
    return true;
}
