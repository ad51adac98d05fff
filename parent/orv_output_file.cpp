// Temporary files beside a target, for output written whole or not at all.
#include "parent/orv_output_file.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// The text before the last slash.
std::string orv_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// mkstemp beside the target, then the permissions of a new file.
int orv_open_beside(const std::string &path, std::string *temp, char *why, int why_size) {
    std::string folder = orv_folder_of(path);
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char> name(folder.size() + base.size() + 16);
    std::snprintf(name.data(), name.size(), "%s/.%s.XXXXXX", folder.c_str(), base.c_str());
    int fd = mkstemp(name.data());
    if (fd < 0) {
        std::snprintf(why, why_size, "%s: cannot write in the folder %s: %s", path.c_str(),
                      folder.c_str(), std::strerror(errno));
        return -1;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    *temp = name.data();
    return fd;
}
