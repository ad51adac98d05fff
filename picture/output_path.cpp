// Refusing an output path that cannot be written, before anything starts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "parent/orv_output_file.h"
#include "picture/orv_picture.h"

// The target by the output rules, its folder present and taking a new file.
int orv_picture_check_output(const char *path, char *why, int why_size) {
    std::string target;
    if (!orv_output_target(path != nullptr ? path : "", &target, why, why_size)) return 0;
    struct stat info;
    std::string folder = orv_folder_of(target);
    if (stat(folder.c_str(), &info) != 0) {
        std::snprintf(why, why_size, "%s: the folder %s does not exist", path, folder.c_str());
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::snprintf(why, why_size, "%s: %s is not a folder", path, folder.c_str());
        return 0;
    }
    std::string temp;
    int fd = orv_open_beside(target, &temp, why, why_size);
    if (fd < 0) return 0;
    close(fd);
    unlink(temp.c_str());
    return 1;
}
