// Output files written whole or not at all, for the tools: the target a path names, a
// temporary file beside it that the caller fills, and the rename over the target once
// the file is complete. The rules are those of the usual file tools:
// - a path where nothing is, or a regular file that may be written, is the target;
// - a symbolic link is written through: the target is the file it leads to, and the link
//   stays as it is (a link that leads nowhere is refused);
// - a folder, a device, a FIFO or a socket at the path is refused by name and left as
//   it is (a rename would turn it into a regular file);
// - a read-only file is refused and kept.
#pragma once
#include <string>

// The folder part of path ("." when it has none, "/" for a file in the root).
std::string orv_folder_of(const std::string &path);

// The file that output named path replaces, by the rules above: 1 with it in target
// (path itself, or where its symbolic links lead); 0 with "path: what is there" in why.
// Nothing is created or changed.
int orv_output_target(const std::string &path, std::string *target, char *why, int why_size);

// A fresh temporary file ".NAME.XXXXXX" beside path, open for writing with the
// permissions a new file gets (0666 less the umask); its descriptor, with its name in
// temp, or -1 with "path: cannot write in the folder F: reason" in why.
int orv_open_beside(const std::string &path, std::string *temp, char *why, int why_size);

// An unnamed file in the folder of target (O_TMPFILE), open for reading and writing: it
// has no name to be left behind, however the program ends, until orv_output_commit_unnamed
// gives it one. -1 where the file system cannot make one (then use orv_open_beside),
// with the reason in why.
int orv_open_unnamed_beside(const std::string &target, char *why, int why_size);
// Gives the complete unnamed file fd its place: linked beside target under a fresh
// temporary name, with the permission bits of the file it replaces (or of a new file),
// and renamed over target. 1 on success; 0 with the reason in why (nothing left behind).
int orv_output_commit_unnamed(int fd, const std::string &target, char *why, int why_size);

// Renames the complete temporary file over target (from orv_output_target), giving it
// the permission bits of the file it replaces, if there is one. 1 on success; 0 with
// the reason in why, and then temp is left for the caller to remove.
int orv_output_commit(const std::string &temp, const std::string &target, char *why, int why_size);
