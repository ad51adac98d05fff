// Every test program that needs a window gets an X server of its own (Xvfb), so tests
// running side by side never see each other's windows, pixels or pointer.
#pragma once

// Starts the server on a free display number the first time it is called, points
// DISPLAY at it (children inherit it) and stops it when the program ends. Returns
// false when no server could be started. With ORV_TEST_DISPLAY set, that server is used
// instead (for watching a test run).
bool ensure_private_x_server();
