// Reading a file's head on demand, and the path's extension.
#include "loaders/load_input.h"

#include <cerrno>
#include <cstring>

void load_input_open(load_input *input, const std::string &path) {
    load_input_close(input);
    input->path = path;
    input->bytes.clear();
    input->ended = 0;
}

bool load_input_more(load_input *input, load_error *error) {
    if (input->ended) return true;
    if (!input->file) {
        input->file = std::fopen(input->path.c_str(), "rb");
        if (!input->file)
            return fail_load(error, input->path, 1, 1,
                             std::string("cannot open: ") + std::strerror(errno));
    }
    // NOTE: doubling what is held keeps a long first row at linear cost.
    size_t want = input->bytes.size() < 4096 ? 4096 : input->bytes.size();
    size_t held = input->bytes.size();
    input->bytes.resize(held + want);
    size_t got = std::fread(&input->bytes[held], 1, want, input->file);
    input->bytes.resize(held + got);
    if (got < want) {
        const bool failed = std::ferror(input->file) != 0;
        const int saved = errno;
        load_input_close(input);
        if (failed)
            return fail_load(error, input->path, 1, 1,
                             std::string("cannot read: ") + std::strerror(saved));
        input->ended = 1;
    }
    return true;
}

void load_input_close(load_input *input) {
    if (input->file) std::fclose(input->file);
    input->file = nullptr;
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
