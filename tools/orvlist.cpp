// orvlist: prints a recording made with orv -s as text, one line per record, with
// the op entries of each command-15 record on indented lines of their own.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/recording_listing.h"
#include "tools/reply_listing.h"

namespace {

const char help_text[] =
    "Usage: orvlist FILE\n"
    "       orvlist -          read the recording from standard input\n"
    "       orvlist --replies FILE | -\n"
    "       orvlist --help\n"
    "\n"
    "Prints a recording made with orv -s as text: one line per record with the\n"
    "record's number (from 0), the command's name and its decoded arguments (names,\n"
    "numbers, colour entries, clip planes, view frames). The op entries of a\n"
    "cmd_add_ops record follow on indented lines, one per entry: its unit number, the\n"
    "op-code's name (or \"op\" and its number when it has none), its operands and, for\n"
    "a text entry, the text in quotes. Nulled entries are marked [nulled]. A count or\n"
    "a text that runs past the record's 1020 argument bytes is reported, and nothing\n"
    "beyond those bytes is read.\n"
    "\n"
    "A recording is a headerless sequence of 1024-byte records, each a little-endian\n"
    "command code and 1020 argument bytes. A file counts as a recording when it is\n"
    "empty, or when its first record begins with one of the command codes 0 to 24\n"
    "or with cmd_events (1000), which asks the viewer for events.\n"
    "Later records may hold any code (listed as unknown), since orv records whatever\n"
    "its parent sends. A last record cut short is reported at the end of the listing.\n"
    "\n"
    "With --replies, FILE is what the viewer wrote on its standard output: framed\n"
    "messages (sequence number, length, code, arguments). Each is listed on one line\n"
    "with its place, #number, name and fields: cmd_fit for the answer to the view\n"
    "query, event_click (window x and y, button, modifiers, the events dropped before\n"
    "it, and the world point and object under the pointer, or \"nothing there\") and\n"
    "event_key (key code, pointer x and y, modifiers, dropped) for the events of a\n"
    "parent that sent cmd_events. A last message cut short is reported at the end.\n"
    "\n"
    "Exit status: 0 when the file was listed, a cut last record included; 1 for a bad\n"
    "command line, a file that cannot be read, or a file that is not a recording.\n";

} // namespace

// Lists the recording named on the command line ("-" for standard input).
int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(help_text, stdout);
        return 0;
    }
    bool replies = argc == 3 && std::strcmp(argv[1], "--replies") == 0;
    if (replies) {
        argc--;
        argv++;
    }
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != 0)) {
        std::fputs("Usage: orvlist [--replies] FILE | - | --help\n", stderr);
        return 1;
    }
    auto list = replies ? list_replies : list_recording;
    const char *path = argv[1];
    if (std::strcmp(path, "-") == 0) return list(stdin, stdout, stderr, "standard input");
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "orvlist: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    int status = list(in, stdout, stderr, path);
    std::fclose(in);
    return status;
}
