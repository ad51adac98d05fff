// This test program's own child processes, seen in /proc: for checking that no X server
// or viewer that a picture started outlives it.
#pragma once
#include <sys/types.h>

#include <vector>

// Collects the children that have ended (zombies), then lists the live children whose
// command name is name. Call it only when no child that a library still waits for may
// have ended.
std::vector<pid_t> live_children(const char *name);
// The live children of another process (without collecting anything).
std::vector<pid_t> children_of(pid_t parent);
// Polls until no live child is named name, for up to timeout_ms; the ones still there
// (which are then killed, so one failure does not spill into the next case).
std::vector<pid_t> children_left_behind(const char *name, int timeout_ms);
