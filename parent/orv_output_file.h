// Output files written whole or not at all, for the tools: a temporary file beside the
// target, which the caller fills and renames over the target when it is complete.
#pragma once
#include <string>

// The folder part of path ("." when it has none, "/" for a file in the root).
std::string orv_folder_of(const std::string &path);

// A fresh temporary file ".NAME.XXXXXX" beside path, open for writing with the
// permissions a new file gets (0666 less the umask); its descriptor, with its name in
// temp, or -1 with "path: cannot write in the folder F: reason" in why.
int orv_open_beside(const std::string &path, std::string *temp, char *why, int why_size);
