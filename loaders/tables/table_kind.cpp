// Table kinds from header names: the alias lists of every role and the rules that tell
// a collar from a survey, an interval table, a block model and a point set.
#include "loaders/tables/table_kind.h"

#include <cstdio>
#include <cstring>

namespace {

// Aliases of a role, compared after names are folded (lower case, with blanks, line
// ends, underscores, hyphens and dots dropped, so "Hole ID", "hole_id" and "HOLEID" meet).
// The first alias found wins, so the plainest names come first.
const char *const hole_aliases[] = {"holeid", "hole",       "bhid",     "dhid", "holename",
                                    "holeno", "boreholeid", "borehole", nullptr};
const char *const x_aliases[] = {"x",       "east",    "easting", "eastings", "xc",      "xcentre",
                                 "xcenter", "xcen",    "xmid",    "centrex",  "centerx", "xcoord",
                                 "xcollar", "collarx", "xcol",    nullptr};
const char *const y_aliases[] = {
    "y",    "north",   "northing", "northings", "yc",      "ycentre", "ycenter", "ycen",
    "ymid", "centrey", "centery",  "ycoord",    "ycollar", "collary", "ycol",    nullptr};
const char *const z_aliases[] = {"z",        "elev",       "elevation", "rl",      "zc",
                                 "zcentre",  "zcenter",    "zcen",      "zmid",    "centrez",
                                 "centerz",  "zcoord",     "zcollar",   "collarz", "zcol",
                                 "collarrl", "collarelev", nullptr};
const char *const depth_aliases[] = {"depth",    "at",       "md",      "surveydepth",
                                     "distance", "surveyat", "depthat", nullptr};
// A collar's plain "depth" is its hole length too: see the collar rule in recognise_table.
const char *const length_aliases[] = {"length",     "eoh",        "maxdepth", "totaldepth",
                                      "holelength", "finaldepth", "td",       nullptr};
const char *const azimuth_aliases[] = {"azimuth", "azi", "az", "azim", "brg", "bearing", nullptr};
const char *const dip_aliases[] = {"dip", "inclination", "incl", nullptr};
const char *const from_aliases[] = {"from",      "depthfrom",  "mfrom", "fromm",
                                    "fromdepth", "samplefrom", nullptr};
const char *const to_aliases[] = {"to", "depthto", "mto", "tom", "todepth", "sampleto", nullptr};
const char *const size_x_aliases[] = {"xinc", "dx",   "sizex",  "xsize",  "xdim",
                                      "dimx", "xlen", "xwidth", "xblock", nullptr};
const char *const size_y_aliases[] = {"yinc", "dy",   "sizey",  "ysize",  "ydim",
                                      "dimy", "ylen", "ywidth", "yblock", nullptr};
const char *const size_z_aliases[] = {"zinc", "dz",   "sizez",  "zsize",  "zdim",
                                      "dimz", "zlen", "zwidth", "zblock", nullptr};

const char *const *const role_aliases[ROLE_COUNT] = {
    hole_aliases,    x_aliases,      y_aliases,      z_aliases,  depth_aliases,
    azimuth_aliases, dip_aliases,    from_aliases,   to_aliases, size_x_aliases,
    size_y_aliases,  size_z_aliases, length_aliases,
};

// The names shown in messages, as people write them.
const char *const role_hints[ROLE_COUNT] = {
    "holeid, hole_id, bhid, hole",
    "x, east, easting, xc, xcentre",
    "y, north, northing, yc, ycentre",
    "z, elev, elevation, rl, zc, zcentre",
    "depth, at",
    "azimuth, azi, brg",
    "dip, inclination",
    "from, depth_from, mfrom",
    "to, depth_to, mto",
    "xinc, dx, size_x",
    "yinc, dy, size_y",
    "zinc, dz, size_z",
    "length, eoh, max_depth",
};

const char *const role_names[ROLE_COUNT] = {
    "hole id", "x",  "y",      "z",      "depth",  "azimuth", "dip",
    "from",    "to", "size x", "size y", "size z", "length",
};

// Aliases that name a block centre rather than a plain coordinate.
bool is_centre_alias(const std::string &folded) {
    return folded.size() >= 2 && folded != "x" && folded != "y" && folded != "z" &&
           folded.find("col") == std::string::npos && folded.find("east") == std::string::npos &&
           folded.find("north") == std::string::npos && folded.find("coord") == std::string::npos &&
           folded != "elev" && folded != "elevation" && folded != "rl";
}

std::string fold_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '_' || c == '-' || c == '.')
            continue;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

std::string lower_trimmed(std::string_view name) {
    std::string out(csv_trimmed(name));
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The roles a kind needs, ended by ROLE_COUNT.
const table_role *needed_roles(table_kind kind) {
    static const table_role collar[] = {ROLE_HOLE, ROLE_X, ROLE_Y, ROLE_Z, ROLE_COUNT};
    static const table_role survey[] = {ROLE_HOLE, ROLE_DEPTH, ROLE_AZIMUTH, ROLE_DIP, ROLE_COUNT};
    static const table_role interval[] = {ROLE_HOLE, ROLE_FROM, ROLE_TO, ROLE_COUNT};
    static const table_role block[] = {ROLE_X, ROLE_Y, ROLE_Z, ROLE_COUNT};
    static const table_role point[] = {ROLE_X, ROLE_Y, ROLE_Z, ROLE_COUNT};
    static const table_role none[] = {ROLE_COUNT};
    switch (kind) {
    case TABLE_COLLAR:
        return collar;
    case TABLE_SURVEY:
        return survey;
    case TABLE_INTERVAL:
        return interval;
    case TABLE_BLOCK:
        return block;
    case TABLE_POINT:
        return point;
    default:
        return none;
    }
}

// The roles a kind reads, that is needs or may use; every other column is a value.
bool kind_uses(table_kind kind, int role) {
    switch (kind) {
    case TABLE_COLLAR:
        return role <= ROLE_Z || role == ROLE_LENGTH;
    case TABLE_SURVEY:
        return role == ROLE_HOLE || (role >= ROLE_DEPTH && role <= ROLE_DIP);
    case TABLE_INTERVAL:
        return role == ROLE_HOLE || role == ROLE_FROM || role == ROLE_TO;
    case TABLE_BLOCK:
        return (role >= ROLE_X && role <= ROLE_Z) || (role >= ROLE_SIZE_X && role <= ROLE_SIZE_Z);
    case TABLE_POINT:
        return role >= ROLE_X && role <= ROLE_Z;
    default:
        return false;
    }
}

// "y, z" for the roles of list missing from columns; empty when none is.
std::string missing_roles(const table_columns &columns, const table_role *list) {
    std::string out;
    for (; *list != ROLE_COUNT; list++)
        if (columns.column[*list] < 0)
            out += (out.empty() ? "" : ", ") + std::string(role_names[*list]);
    return out;
}

// Why a header whose kind cannot be told may not be a header of names at all: fields
// run together by a separator the reading did not split at, or bytes no text holds.
// Empty when nothing of the kind is seen.
std::string header_trouble(const csv_table &table) {
    if (table.width == 1 && table.separator != CSV_SEMICOLON &&
        csv_header_name(table, 0).find(';') != std::string_view::npos)
        return "its first row is one field holding semicolons: a semicolon-separated table "
               "is read with --separator semicolon";
    if (table.width == 1 && table.separator != CSV_TAB &&
        csv_header_name(table, 0).find('\t') != std::string_view::npos)
        return "its first row is one field holding tabs: a tab-separated table is read with "
               "--separator tab";
    for (size_t i = 0; i < table.width; i++)
        for (char c : csv_header_name(table, i))
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
                char hex[8];
                snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
                return std::string("its first row holds the control byte ") + hex +
                       ", which no table's header has: is this a binary file?";
            }
    return "";
}

} // namespace

const char *table_kind_name(table_kind kind) {
    switch (kind) {
    case TABLE_COLLAR:
        return "collar";
    case TABLE_SURVEY:
        return "survey";
    case TABLE_INTERVAL:
        return "interval";
    case TABLE_BLOCK:
        return "block";
    case TABLE_POINT:
        return "point";
    default:
        return "unknown";
    }
}

const char *table_role_name(table_role role) {
    return role >= 0 && role < ROLE_COUNT ? role_names[role] : "?";
}

bool recognise_table(const csv_table &table, const table_options &options, table_columns *columns,
                     load_error *error) {
    table_columns found;
    for (int &c : found.column)
        c = -1;
    int header_line = table.rows.empty() ? 1 : static_cast<int>(table.rows[0].line);

    if (!table.has_header) {
        if (options.kind != TABLE_UNKNOWN && options.kind != TABLE_POINT)
            return fail_load(error, table.file, header_line, 1,
                             std::string("no header row; a ") + table_kind_name(options.kind) +
                                 " table needs named columns");
        if (table.width < 3)
            return fail_load(error, table.file, header_line, 1,
                             "no header row and fewer than 3 columns; a point table needs x, y, z");
        found.kind = TABLE_POINT;
        found.column[ROLE_X] = 0;
        found.column[ROLE_Y] = 1;
        found.column[ROLE_Z] = 2;
        for (size_t i = 3; i < table.width; i++)
            found.values.push_back(static_cast<int>(i));
        *columns = found;
        return true;
    }

    std::vector<std::string> folded(table.width), lowered(table.width);
    for (size_t i = 0; i < table.width; i++) {
        folded[i] = fold_name(csv_header_name(table, i));
        lowered[i] = lower_trimmed(csv_header_name(table, i));
    }
    std::vector<char> taken(table.width, 0);
    // Roles whose named column the header lacks: a fault only for a kind that reads them.
    char missing_override[ROLE_COUNT] = {0};
    // Overrides first, so an alias of another role cannot take their column.
    for (int role = 0; role < ROLE_COUNT; role++) {
        if (options.column[role].empty()) continue;
        const std::string want = lower_trimmed(options.column[role]);
        for (size_t i = 0; i < table.width && found.column[role] < 0; i++)
            if (lowered[i] == want) {
                found.column[role] = static_cast<int>(i);
                taken[i] = 1;
            }
        for (size_t i = 0; i < table.width && found.column[role] < 0; i++)
            if (folded[i] == fold_name(want)) {
                found.column[role] = static_cast<int>(i);
                taken[i] = 1;
            }
        if (found.column[role] < 0) missing_override[role] = 1;
    }
    for (int role = 0; role < ROLE_COUNT; role++) {
        if (found.column[role] >= 0 || !options.column[role].empty()) continue;
        for (const char *const *alias = role_aliases[role]; *alias && found.column[role] < 0;
             alias++)
            for (size_t i = 0; i < table.width; i++)
                if (!taken[i] && folded[i] == *alias) {
                    found.column[role] = static_cast<int>(i);
                    taken[i] = 1;
                    break;
                }
    }

    // A named column that is not there explains an unknown kind better than the aliases.
    auto missing_override_error = [&](int role) {
        return fail_load(error, table.file, header_line, 1,
                         "no column named \"" + options.column[role] + "\" for the " +
                             role_names[role]);
    };
    int first_missing_override = -1;
    for (int role = ROLE_COUNT - 1; role >= 0; role--)
        if (missing_override[role]) first_missing_override = role;

    // Centre names (xc, yc, zc) mark a block model's cells, whose sizes may come from
    // their lattice: there a part of a size set found by its aliases alone is a value
    // ("zinc" beside xc, yc, zc).
    bool centres =
        found.column[ROLE_X] >= 0 && found.column[ROLE_Y] >= 0 && found.column[ROLE_Z] >= 0;
    for (int role = ROLE_X; centres && role <= ROLE_Z; role++)
        centres = options.column[role].empty() &&
                  is_centre_alias(folded[static_cast<size_t>(found.column[role])]);
    if (centres && (found.column[ROLE_SIZE_X] < 0 || found.column[ROLE_SIZE_Y] < 0 ||
                    found.column[ROLE_SIZE_Z] < 0))
        for (int role = ROLE_SIZE_X; role <= ROLE_SIZE_Z; role++)
            if (options.column[role].empty()) found.column[role] = -1;
    table_kind kind = options.kind;
    // x and y without z stand at the height the caller gives, as points.
    const bool flat = options.fixed_z_set && found.column[ROLE_HOLE] < 0 &&
                      found.column[ROLE_X] >= 0 && found.column[ROLE_Y] >= 0 &&
                      found.column[ROLE_Z] < 0 && (kind == TABLE_UNKNOWN || kind == TABLE_POINT);
    if (flat) kind = TABLE_POINT;
    const std::string trouble = kind == TABLE_UNKNOWN ? header_trouble(table) : std::string();
    if (!trouble.empty() && first_missing_override < 0 && found.column[ROLE_HOLE] < 0 &&
        (found.column[ROLE_X] < 0 || found.column[ROLE_Y] < 0 || found.column[ROLE_Z] < 0))
        return fail_load(error, table.file, header_line, 1,
                         "cannot tell the kind of table: " + trouble);
    if (kind == TABLE_UNKNOWN) {
        const bool hole = found.column[ROLE_HOLE] >= 0;
        const bool xyz =
            found.column[ROLE_X] >= 0 && found.column[ROLE_Y] >= 0 && found.column[ROLE_Z] >= 0;
        // From and to make an interval table even beside x, y, z (a composite export);
        // x, y, z make a collar even beside depth, azimuth and dip (its orientation).
        if (hole) {
            if (found.column[ROLE_FROM] >= 0 && found.column[ROLE_TO] >= 0)
                kind = TABLE_INTERVAL;
            else if (xyz)
                kind = TABLE_COLLAR;
            else if (found.column[ROLE_DEPTH] >= 0 && found.column[ROLE_AZIMUTH] >= 0 &&
                     found.column[ROLE_DIP] >= 0)
                kind = TABLE_SURVEY;
            else if (first_missing_override >= 0)
                return missing_override_error(first_missing_override);
            else
                return fail_load(
                    error, table.file, header_line, 1,
                    "cannot tell the kind of table: it has a hole id, but a collar table also "
                    "needs " +
                        missing_roles(found, needed_roles(TABLE_COLLAR)) + ", a survey table " +
                        missing_roles(found, needed_roles(TABLE_SURVEY)) + ", an interval table " +
                        missing_roles(found, needed_roles(TABLE_INTERVAL)));
        } else if (xyz) {
            // Only a whole set of sizes makes a block model of plain x, y, z: one size
            // name alone is too often a value ("zinc" beside x, y, elev in a soil survey).
            bool sizes = found.column[ROLE_SIZE_X] >= 0 && found.column[ROLE_SIZE_Y] >= 0 &&
                         found.column[ROLE_SIZE_Z] >= 0;
            kind = sizes || centres ? TABLE_BLOCK : TABLE_POINT;
            // A part of a size set found by its aliases alone is a value column.
            for (int role = ROLE_SIZE_X; !sizes && role <= ROLE_SIZE_Z; role++)
                if (options.column[role].empty()) found.column[role] = -1;
        } else if (first_missing_override >= 0) {
            return missing_override_error(first_missing_override);
        } else {
            std::string missing;
            for (int role = ROLE_X; role <= ROLE_Z; role++)
                if (found.column[role] < 0)
                    missing += (missing.empty() ? "" : ", ") + std::string(role_names[role]) +
                               " (" + role_hints[role] + ")";
            return fail_load(error, table.file, header_line, 1,
                             std::string("cannot tell the kind of table: no hole id column (") +
                                 role_hints[ROLE_HOLE] + ") for drillholes, and no " + missing +
                                 " for points or blocks");
        }
    }

    for (int role = 0; role < ROLE_COUNT; role++)
        if (missing_override[role] && kind_uses(kind, role)) return missing_override_error(role);
    for (const table_role *role = needed_roles(kind); *role != ROLE_COUNT; role++)
        if (found.column[*role] < 0 && !(flat && *role == ROLE_Z))
            return fail_load(error, table.file, header_line, 1,
                             std::string(kind == TABLE_INTERVAL ? "an " : "a ") +
                                 table_kind_name(kind) + " table needs a " + role_names[*role] +
                                 " column (looked for " + role_hints[*role] + ")");
    if (kind == TABLE_BLOCK) {
        // Sizes come as a set or not at all, so a half-named set is a fault worth naming.
        const bool any = found.column[ROLE_SIZE_X] >= 0 || found.column[ROLE_SIZE_Y] >= 0 ||
                         found.column[ROLE_SIZE_Z] >= 0;
        std::string taken_sizes;
        for (int role = ROLE_SIZE_X; any && role <= ROLE_SIZE_Z; role++)
            if (found.column[role] >= 0 && options.column[role].empty())
                taken_sizes += std::string(taken_sizes.empty() ? "" : ", ") + "\"" +
                               std::string(csv_trimmed(csv_header_name(
                                   table, static_cast<size_t>(found.column[role])))) +
                               "\" as the " + role_names[role];
        for (int role = ROLE_SIZE_X; any && role <= ROLE_SIZE_Z; role++)
            if (found.column[role] < 0)
                return fail_load(
                    error, table.file, header_line, 1,
                    std::string("a block table with sizes needs a ") + role_names[role] +
                        " column (looked for " + role_hints[role] + ")" +
                        (taken_sizes.empty()
                             ? std::string()
                             : "; it took " + taken_sizes +
                                   ": name the sizes' columns, or read the file as points"));
    }

    // A collar's plain depth column, found under the survey's alias, is the hole length.
    if (kind == TABLE_COLLAR && found.column[ROLE_LENGTH] < 0 && found.column[ROLE_DEPTH] >= 0 &&
        options.column[ROLE_DEPTH].empty())
        found.column[ROLE_LENGTH] = found.column[ROLE_DEPTH];
    for (int role = 0; role < ROLE_COUNT; role++)
        if (!kind_uses(kind, role)) found.column[role] = -1;
    found.kind = kind;
    for (size_t i = 0; i < table.width; i++) {
        bool used = false;
        for (int role = 0; role < ROLE_COUNT; role++)
            used = used || found.column[role] == static_cast<int>(i);
        if (!used) found.values.push_back(static_cast<int>(i));
    }
    *columns = found;
    return true;
}

bool read_table_as(const char *path, table_kind kind, const table_options &options,
                   csv_table *table, table_columns *columns, load_error *error) {
    table_options forced = options;
    forced.kind = kind;
    return csv_read(path, options.separator, table, error) &&
           recognise_table(*table, forced, columns, error);
}

namespace {

// Length of the text up to the end of the first row that is neither blank nor a
// comment (its line end included, line ends inside quotes kept in the row); 0 when
// the bytes end before that row does.
size_t first_row_length(const std::string &bytes) {
    bool quoted = false, content = false, comment = false, line_start = true;
    for (size_t k = 0; k < bytes.size(); k++) {
        const unsigned char c = static_cast<unsigned char>(bytes[k]);
        if (c == '"') quoted = !quoted;
        if (line_start && c == '#') comment = true;
        if (c == '\n' || c == '\r') {
            if (content && !quoted && !comment) return k + 1;
            comment = false;
            line_start = true;
            continue;
        }
        if (c != ' ' && c != '\t' && c != 0xEF && c != 0xBB && c != 0xBF) {
            line_start = false;
            if (!comment) content = true;
        }
    }
    return 0;
}

} // namespace

bool table_head_kind(load_input *input, const table_options &options, table_kind *kind,
                     load_error *error) {
    // NOTE: a NUL byte or a first row past 1 MiB ends the look: a binary file or junk
    // is refused from its head, not read whole in search of a line end.
    const size_t longest = 1u << 20;
    auto looked_enough = [&]() {
        return input->bytes.size() >= longest ||
               memchr(input->bytes.data(), 0, input->bytes.size()) != nullptr;
    };
    size_t length = first_row_length(input->bytes);
    while (length == 0 && !input->ended && !looked_enough()) {
        if (!load_input_more(input, error)) return false;
        length = first_row_length(input->bytes);
    }
    if (length == 0 && !input->ended && !memchr(input->bytes.data(), 0, input->bytes.size()))
        return fail_load(error, input->path, 1, 1,
                         "the first row is longer than 1 MiB: is this a table?");
    if (length == 0) length = input->bytes.size();
    csv_table table;
    table_columns columns;
    if (!csv_parse(input->path.c_str(), input->bytes.substr(0, length), options.separator, &table,
                   error) ||
        !recognise_table(table, options, &columns, error))
        return false;
    *kind = columns.kind;
    return true;
}

bool table_file_kind(const char *path, const table_options &options, table_kind *kind,
                     load_error *error) {
    load_input input;
    load_input_open(&input, path);
    bool ok = table_head_kind(&input, options, kind, error);
    load_input_close(&input);
    return ok;
}
