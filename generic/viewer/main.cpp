// The viewer's entry point.
#include "generic/viewer/startup.h"

int main(int argc, char **argv) {
    return run_viewer(argc, argv);
}
