// The table loaders over any text: the first byte picks the separator, the rest is the
// file, read through a real descriptor. A table that parses keeps every field inside its
// text with one field per column in every row; a refusal names a place inside the file
// and one line of text; a point set or block model loaded holds finite coordinates
// (and sizes above 0) with one value per column per point or cell, and is empty when
// refused; neither loads a file the table reader refuses.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "loaders/tables/block_model.h"
#include "loaders/tables/csv_table.h"
#include "loaders/tables/point_table.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

// A refusal's place lies in the file (lines ended by "\n", "\r\n" or a lone "\r", one
// more for a last line without an end) and its message is one line.
void check_error(const load_error &e, const std::string &text, const char *who) {
    long lines = 1;
    for (size_t i = 0; i < text.size(); i++)
        lines +=
            text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    FUZZ_CHECK(e.line >= 1 && e.line <= lines && e.column >= 1, "%s: refused at %d:%d of %ld lines",
               who, e.line, e.column, lines);
    FUZZ_CHECK(!e.message.empty(), "%s: refused without a message", who);
    FUZZ_CHECK(format_load_error(e).find('\n') == std::string::npos, "%s: message of two lines",
               who);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    table_options options;
    options.separator = (csv_separator)(data[0] % 5);
    std::string text((const char *)data + 1, size - 1);

    csv_table table;
    load_error table_error;
    bool parsed = csv_parse("fuzz", text, options.separator, &table, &table_error);
    if (parsed) {
        FUZZ_CHECK(table.fields.size() == table.rows.size() * table.width, "%zu fields, %zu x %zu",
                   table.fields.size(), table.rows.size(), table.width);
        for (const csv_field &f : table.fields)
            FUZZ_CHECK((size_t)f.start + f.length <= table.text.size(), "a field past the text");
        for (size_t r = 1; r < table.rows.size(); r++)
            FUZZ_CHECK(table.rows[r].line > table.rows[r - 1].line, "rows out of line order");
        FUZZ_CHECK(text.find('\0') == std::string::npos, "a table read with a NUL byte in it");
    } else {
        check_error(table_error, text, "table");
    }

    int fd = memfd_create("table", 0);
    if (fd < 0) return 0;
    FUZZ_CHECK(write(fd, text.data(), text.size()) == (ssize_t)text.size(), "memfd write");
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    point_set points;
    load_error points_error;
    if (load_point_table(path.c_str(), options, &points, &points_error)) {
        FUZZ_CHECK(parsed, "points loaded from a table the reader refused");
        FUZZ_CHECK(points.xyz.size() % 3 == 0, "a point without three coordinates");
        for (double v : points.xyz)
            FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= CSV_LARGEST_NUMBER,
                       "a coordinate that is not finite or beyond single precision");
        for (double v : points.values)
            FUZZ_CHECK(!(std::fabs(v) > CSV_LARGEST_NUMBER), "a value beyond single precision");
        FUZZ_CHECK(points.values.size() == point_count(points) * points.value_names.size(),
                   "%zu values for %zu points of %zu columns", points.values.size(),
                   point_count(points), points.value_names.size());
    } else {
        FUZZ_CHECK(points.xyz.empty() && points.values.empty(), "refused points left behind");
        check_error(points_error, text, "points");
    }

    block_model model;
    load_error model_error;
    if (load_block_model(path.c_str(), options, &model, &model_error)) {
        FUZZ_CHECK(parsed, "a block model loaded from a table the reader refused");
        for (const block_cell &c : model.cells) {
            FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z),
                       "a centre that is not finite");
            FUZZ_CHECK(c.dx > 0 && c.dy > 0 && c.dz > 0 && c.dx <= CSV_LARGEST_NUMBER &&
                           c.dy <= CSV_LARGEST_NUMBER && c.dz <= CSV_LARGEST_NUMBER,
                       "a size not above 0 or beyond single precision");
        }
        FUZZ_CHECK(model.values.size() == model.cells.size() * model.value_names.size(),
                   "%zu values for %zu cells of %zu columns", model.values.size(),
                   model.cells.size(), model.value_names.size());
    } else {
        FUZZ_CHECK(model.cells.empty() && model.values.empty(), "a refused model left behind");
        check_error(model_error, text, "block model");
    }
    close(fd);
    return 0;
}
