// The README's parent example, as a program of its own: shows a triangle, asks for the
// view, and quits. With --run it starts the installed viewer; without, it only proves
// that it compiled and linked against the installed package.
#include <cstdio>
#include <cstring>

#include <orv/generic/protocol/op_codes.h> // the op-code numbers (OP_...)
#include <orv/parent/orv_link.h>

int main(int argc, char **argv) {
    if (argc < 2 || std::strcmp(argv[1], "--run") != 0) {
        std::printf("outside parent built against %s\n", ORV_EXECUTABLE);
        return 0;
    }
    const char *args[] = {"-v", nullptr};
    orv_link *link = orv_spawn(ORV_EXECUTABLE, args, "orv.log");
    if (!link) return 1;
    orv_begin_object(link, "$wirefm$");
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_COLOUR_INDEX, 1);
    orv_op(&ops, OP_BEGIN_POLYGON);
    orv_op3(&ops, OP_VECTOR, 0, 0, 0);
    orv_op3(&ops, OP_VECTOR, 1, 0, 0);
    orv_op3(&ops, OP_VECTOR, 0, 1, 0);
    orv_op(&ops, OP_END_POLYGON);
    orv_send_ops(link, &ops); // split over as many messages as needed
    orv_show(link, "$wirefm$");
    orv_redraw(link);
    view_frame frame;
    int answered = orv_query_view(link, &frame, 2000);
    orv_quit(link);
    int status = -1;
    orv_wait(link, 2000, &status);
    orv_ops_free(&ops);
    orv_free(link);
    std::printf("view answered: %d, viewer status: %d\n", answered, status);
    return answered == 1 && status == 0 ? 0 : 1;
}
