// Starting the built viewer for end-to-end tests: its log, waiting for its window,
// and reading what it printed.
#pragma once
#include <string>
#include <vector>

#include "parent/orv_link.h"
#include "tests/support/test_files.h" // read_file
#include "tests/support/x11_probe.h"

struct viewer_run {
    orv_link *link;
    std::string log_path; // the viewer's standard error
};

// Kills a viewer a failed test left running, so it cannot outlive the test.
struct viewer_guard {
    viewer_run *run;
    ~viewer_guard();
};

// A fresh path in the test's temporary folder.
std::string temp_path(const std::string &stem);
// Starts ORV_BINARY with the arguments, standard error to a log file of its own.
viewer_run start_viewer(const std::vector<std::string> &arguments);
// Number of times needle occurs in text.
int count_of(const std::string &text, const std::string &needle);
// Polls the viewer's log until it holds needle at least times times.
bool wait_for_log(const viewer_run &run, const std::string &needle, int times, int timeout_ms);
// Lets ms milliseconds pass (a quiet spell between messages).
void pause_ms(int ms);
// Sends command 0 and waits for the exit; returns the exit status (-1 on time-out, after
// which the viewer is killed).
int quit_viewer(viewer_run *run);
// Waits for the viewer to end by itself; returns its status or -1 on time-out (then kills).
// Both release the link.
int wait_viewer(viewer_run *run, int timeout_ms);
