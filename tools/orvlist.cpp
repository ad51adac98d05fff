// orvlist: prints a recording made with orv -s as text, one line per record, with
// the op entries of each command-15 record on indented lines of their own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/command_line.h"
#include "tools/recording_listing.h"
#include "tools/reply_listing.h"

namespace {

// The sizes quoted in this text fit together as a 4-byte command code plus 1020 argument bytes,
// 1024 in all. They are typed in by hand, so a change of the record layout or of the accepted
// first codes has to be made here as well.
const char synopsis[] =
    "Usage: orvlist FILE\n"
    "       orvlist -          read the recording from standard input\n"
    "       orvlist --replies FILE | -\n"
    "\n"
    "Prints a recording made with orv -s as text: one line per record with the\n"
    "record's number (from 0), the command's name and its decoded arguments (names,\n"
    "numbers, colour entries, clip planes, view frames). The op entries of a\n"
    "cmd_add_ops record follow on indented lines, one per entry: its unit number, the\n"
    "op-code's name (or \"op\" and its number when it has none), its operands and, for\n"
    "a text entry, the text in quotes. Nulled entries are marked [nulled]. A count or\n"
    "a text that runs past the record's 1020 argument bytes is reported, and nothing\n"
    "beyond those bytes is read. The items of a cmd_overlay record (1001: texts,\n"
    "markers and lines drawn over the frame) follow on indented lines the same way.\n"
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
    "parent that sent cmd_events, and overlay_ready (the kinds in force) for one that\n"
    "asked for the overlay. A last message cut short is reported at the end.\n";

const char closing[] =
    "Exit status: 0 when the file was listed, a cut last record included; 1 for a\n"
    "file that cannot be read or is not a recording; 2 for a bad command line.\n";

// This is the id that main compares with item.option->id. Starting at 1 is enough, because this
// tool adds no picture option rows whose ids it would have to stay clear of.
enum orvlist_option_id { OPTION_REPLIES = 1 };

} // namespace

// Lists the recording named on the command line ("-" for standard input).
int main(int argc, char **argv) {
    command_line line;
    line.tool = "orvlist";
    line.synopsis = synopsis;
    line.closing = closing;
    line.short_help = true;
    line.options.push_back({OPTION_REPLIES, "--replies", 0, OPTION_FLAG, "", 0, 0, nullptr,
                            "FILE is a viewer's standard output: list its messages"});
    bool replies = false;
    command_scan scan{argc, argv};
    command_item item;
    std::string why;
    const char *path = nullptr;
    // Help, version and error steps return from inside the loop, so the first of them ends the run
    // before any file is opened.
    for (command_step step; (step = command_line_next(&line, &scan, &item, &why)) != STEP_END;) {
        if (step == STEP_HELP || step == STEP_VERSION) return command_line_answer(&line, step);
        if (step == STEP_ERROR) return command_line_refuse(&line, why);
        // The continue keeps the option from reaching the operand code below, which would take
        // item.text as the path. Only a flag is set, so --replies works before or after FILE and
        // may be repeated.
        if (step == STEP_OPTION && item.option->id == OPTION_REPLIES) {
            replies = true;
            continue;
        }
        // What is left here is an operand, and a non-null path means one was already given: "a.rec
        // b.rec" is refused with "one recording only (a.rec and b.rec)".
        if (path != nullptr)
            return command_line_refuse(&line, std::string("one recording only (") + path + " and " +
                                                  item.text + ")");
        path = item.text;
    }
    // This has to come before the strcmp below, which must not get a null path.
    if (path == nullptr) return command_line_refuse(&line, "a recording (FILE or -) is needed");
    // Both listers share one signature, so the choice is a plain function pointer and the code
    // below serves either format.
    auto list = replies ? list_replies : list_recording;
    // Only the exact word "-" means standard input; a file of that name can be given as ./-
    // instead. The stream was not opened here, so it is not closed here.
    if (std::strcmp(path, "-") == 0) return list(stdin, stdout, stderr, "standard input");
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "orvlist: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    // The lister's result is kept over the fclose and becomes the exit status.
    int status = list(in, stdout, stderr, path);
    std::fclose(in);
    return status;
}
