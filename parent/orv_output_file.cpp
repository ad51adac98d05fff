// Output targets and temporary files beside them, for output written whole or not at all.
#include "parent/orv_output_file.h"

#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What a file of this mode is, in words, for a refusal.
const char *kind_of(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a regular file";
}

// The text of a symbolic link, for a message.
std::string link_text(const std::string &path) {
    std::vector<char> text(PATH_MAX + 1);
    ssize_t n = readlink(path.c_str(), text.data(), text.size() - 1);
    return n < 0 ? std::string("?") : std::string(text.data(), (size_t)n);
}

} // namespace

// The text before the last slash.
std::string orv_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// lstat for the link, then stat for what the path leads to.
int orv_output_target(const std::string &path, std::string *target, char *why, int why_size) {
    if (path.empty()) {
        std::snprintf(why, why_size, "no output file named");
        return 0;
    }
    std::string resolved = path;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char *real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            std::snprintf(why, why_size,
                          "%s: is a symbolic link to %s, which cannot be followed (%s); a link is "
                          "written through only to a file that is there",
                          path.c_str(), link_text(path).c_str(), std::strerror(errno));
            return 0;
        }
        resolved = real;
        std::free(real);
    }
    const char *shown = path.c_str();
    std::string through = resolved != path ? " (the link leads to " + resolved + ")" : "";
    if (stat(resolved.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            std::snprintf(why, why_size, "%s: is a folder, not a file%s", shown, through.c_str());
            return 0;
        }
        if (!S_ISREG(info.st_mode)) {
            std::snprintf(why, why_size, "%s: is %s, not a regular file%s; it is left as it is",
                          shown, kind_of(info.st_mode), through.c_str());
            return 0;
        }
        // NOTE: the write bits are asked as well as access(), which says yes to root.
        if ((info.st_mode & 0222) == 0 || access(resolved.c_str(), W_OK) != 0) {
            std::snprintf(why, why_size, "%s: is read-only%s; the file there is kept", shown,
                          through.c_str());
            return 0;
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        std::snprintf(why, why_size, "%s: %s", shown, std::strerror(errno));
        return 0;
    }
    *target = resolved;
    return 1;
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

// The replaced file's permission bits, then the rename.
int orv_output_commit(const std::string &temp, const std::string &target, char *why, int why_size) {
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        chmod(temp.c_str(), info.st_mode & 07777);
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::snprintf(why, why_size, "%s: cannot rename the finished file into place: %s",
                      target.c_str(), std::strerror(errno));
        return 0;
    }
    return 1;
}

// O_TMPFILE in the target's folder, with the permissions of a new file.
int orv_open_unnamed_beside(const std::string &target, char *why, int why_size) {
    std::string folder = orv_folder_of(target);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::snprintf(why, why_size, "%s: no unnamed file in the folder %s: %s", target.c_str(),
                      folder.c_str(), std::strerror(errno));
        return -1;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

// NOTE: a name is reserved with mkstemp and freed for linkat, which does not replace;
// the rename then does.
int orv_output_commit_unnamed(int fd, const std::string &target, char *why, int why_size) {
    std::string temp;
    int reserved = orv_open_beside(target, &temp, why, why_size);
    if (reserved < 0) return 0;
    close(reserved);
    unlink(temp.c_str());
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, info.st_mode & 07777);
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        std::snprintf(why, why_size, "%s: cannot give the finished file a name: %s", target.c_str(),
                      std::strerror(errno));
        return 0;
    }
    if (!orv_output_commit(temp, target, why, why_size)) {
        unlink(temp.c_str());
        return 0;
    }
    return 1;
}
