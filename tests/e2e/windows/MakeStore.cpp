// Makes the crafted store of the comparison with the Linux build: the demo
// fleet of today (ten weeks of trips up to today, and tomorrow), written by
// the host's own core, so both builds' hosts serve the very same file.
//
//   e2e_make_store PATH
#include <cstdio>
#include <exception>

#include "hostapp/DemoFleet.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_make_store PATH\n");
        return 2;
    }
    try {
        hostapp::MakeDemoFleet(argv[1], hostapp::LocalToday());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_make_store: %s\n", e.what());
        return 1;
    }
    return 0;
}
