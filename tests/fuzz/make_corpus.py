#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Each seed is a short scene as a parent would send it (objects with op streams, camera,
colours, clipping, the view query, quit), together with the hostile forms that found or
could find faults: a stream that ends inside a primitive, lying counts, texts running
past their message, payloads too long, sequence numbers going back, negative lengths.
The same scenes are written as framed messages (fuzz_framing), as 1024-byte records
(fuzz_replay, fuzz_listing), as codes with their argument bytes (fuzz_do_cmd), and as
the argument areas of their command-15 messages (fuzz_renderer); the loaders get small tables and meshes of their own (fuzz_tables, fuzz_mesh).
Run it again after changing a scene; the files are small and kept in the tree.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

(QUIT, RESET, REDRAW, AZIMUTH, DIP, FOV, DEPTH, TARGET, EYE, FIT, CATEGORY, RESERVED_11,
 DELETE, COLOURS, BEGIN_OBJECT, ADD_OPS, HIDE, SHOW, QUERY_VIEW, LIGHT, BACKGROUND,
 CLIP_PLANES, RESERVED_22, TRANSPARENCY, OBJECT_MODE) = range(25)

(NOOP, BEGIN_LINE, BEGIN_CLOSED_LINE, BEGIN_POLYGON, END_LINE, END_CLOSED_LINE, END_POLYGON,
 NORMAL, VECTOR, MATERIAL_INDEX, COLOUR_INDEX, STATIC_TEXT_POSITION, STATIC_TEXT,
 DYNAMIC_TEXT, LINE_WIDTH, BLOCK_SIZE, BLOCK_CENTRE, BLOCK_MODE, END_BLOCK_MODE,
 BEGIN_MARKERS, END_MARKERS, BEGIN_TRIANGLES, END_TRIANGLES, POINT_SIZE, BEGIN_SEGMENTS,
 END_SEGMENTS, DYNAMIC_TEXT_POSITION, RENDERING_STYLE) = range(28)


def name(text):
    return text.encode()[:8].ljust(8, b" ")


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


def op3(op, x=0.0, y=0.0, z=0.0):
    return struct.pack("<fffi", x, y, z, op)


def op_int(op, value):
    return struct.pack("<iiii", value, 0, 0, op)


def op_text(op, text):
    data = text.encode()
    units = (len(data) + 16) // 16
    return struct.pack("<iiii", len(data), 0, 0, op) + data.ljust(16 * units, b"\0")


def add_ops(units, count=None):
    """A command-15 argument block; count defaults to the units given."""
    n = len(units) // 16 if count is None else count
    return struct.pack("<i", n) + units


def square(x0, y0, x1, y1, colour=2):
    return (op_int(COLOUR_INDEX, colour) + op3(NORMAL, 0, 0, 1) + op3(BEGIN_POLYGON) +
            op3(VECTOR, x0, y0, 0) + op3(VECTOR, x1, y0, 0) + op3(VECTOR, x1, y1, 0) +
            op3(VECTOR, x0, y1, 0) + op3(END_POLYGON))


INF = float("inf")
NAN = float("nan")

# Each scene: a list of (code, argument bytes).
SCENES = {
    "wireframe": [
        (RESET, b""),
        (COLOURS, struct.pack("<i", 3) + floats(1, 0, 0, 0, 1, 0, 0, 0, 1)),
        (BEGIN_OBJECT, name("$wirefm$")),
        (ADD_OPS, add_ops(square(-1, -1, 1, 1))),
        (SHOW, name("$wirefm$")),
        (FIT, floats(0, 0, 0, 2, 2, 2, 1, 0, 0, 0, 1, 0)),
        (QUERY_VIEW, b""),
        (QUIT, b""),
    ],
    "camera": [
        (AZIMUTH, floats(0.5)), (DIP, floats(-0.3)), (FOV, floats(0.7)),
        (DEPTH, floats(0.1, 1000)), (TARGET, floats(100, 200, -50)),
        (EYE, floats(0.5, -0.5, 30)), (LIGHT, floats(0.3, 0.4, 0.8)),
        (BACKGROUND, struct.pack("<i", 2)), (TRANSPARENCY, floats(0.5)),
        (CLIP_PLANES, struct.pack("<ii", 2, 0) + struct.pack("<4d", 1, 0, 0, 5) +
         struct.pack("<4d", 0, -1, 0, 5)),
        (QUERY_VIEW, b""), (REDRAW, b""),
    ],
    "objects": [
        (BEGIN_OBJECT, name("$drlhol$")),
        (ADD_OPS, add_ops(op_int(LINE_WIDTH, 3) + op_int(COLOUR_INDEX, 1) +
                          op3(BEGIN_LINE) + op3(VECTOR, 0, 0, 0) + op3(VECTOR, 0, 0, -100) +
                          op3(END_LINE) + op3(STATIC_TEXT_POSITION, 0, 0, 0) +
                          op_text(STATIC_TEXT, "DH-001 collar"))),
        (BEGIN_OBJECT, name("$mblock$")),
        (ADD_OPS, add_ops(op_int(BLOCK_MODE, 2) + op3(VECTOR, 1, 1, 2) + op3(VECTOR, 3, 0, 0) +
                          op3(VECTOR, 1.5707964, 0, 0) + op3(BLOCK_SIZE, 2, 1, 1) +
                          op3(BLOCK_CENTRE, 10, 0, 0) + op3(BLOCK_CENTRE, 12, 0, 0) +
                          op3(END_BLOCK_MODE))),
        (BEGIN_OBJECT, name("$point$")),
        (ADD_OPS, add_ops(op_int(POINT_SIZE, 4) + op3(BEGIN_MARKERS) + op3(VECTOR, 1, 2, 3) +
                          op3(END_MARKERS) + op3(BEGIN_SEGMENTS) + op3(VECTOR) +
                          op3(VECTOR, 1, 1, 1) + op3(END_SEGMENTS) +
                          op_int(RENDERING_STYLE, 2) + op3(BEGIN_TRIANGLES) + op3(VECTOR) +
                          op3(VECTOR, 1, 0, 0) + op3(VECTOR, 0, 1, 0) + op3(END_TRIANGLES) +
                          op_int(BLOCK_MODE, 1) + op3(BLOCK_SIZE, 2, 4, 6) + op3(BLOCK_CENTRE) +
                          op3(END_BLOCK_MODE) + op_int(BLOCK_MODE, 0) + op3(BLOCK_CENTRE) +
                          op3(END_BLOCK_MODE) + op3(BEGIN_CLOSED_LINE) + op3(VECTOR) +
                          op3(END_CLOSED_LINE) + op3(DYNAMIC_TEXT_POSITION, 1, 1, 1) +
                          op_text(DYNAMIC_TEXT, "x") + op_int(STATIC_TEXT | 0x80, 3))),
        (SHOW, name("$drlhol$")), (SHOW, name("$mblock$")), (SHOW, name("$point$")),
        (OBJECT_MODE, name("$point$") + struct.pack("<i", 1)),
        (HIDE, name("$drlhol$")), (CATEGORY, name("$axes$")),
        (DELETE, name("$mblock$")), (RESERVED_11, name("a") + name("b") + name("c") +
                                      struct.pack("<ii", 1, 2)),
        (RESERVED_22, b""), (BEGIN_OBJECT, name("other")), (SHOW, name("other")),
    ],
    # A stream that ends inside a polygon, then a valid square: the first object's list
    # must not swallow the second's vertices.
    "open_primitive": [
        (BEGIN_OBJECT, name("$wirefm$")),
        (ADD_OPS, add_ops(op3(BEGIN_POLYGON) + op3(VECTOR, -0.9, -0.9, 0))),
        (SHOW, name("$wirefm$")),
        (BEGIN_OBJECT, name("$model1$")),
        (ADD_OPS, add_ops(square(-0.5, -0.5, 0.5, 0.5))),
        (SHOW, name("$model1$")),
        (REDRAW, b""), (QUERY_VIEW, b""),
    ],
    # A style op right after a polygon's first vertex: the material first enters the
    # display list inside the primitive, which made the driver copy past its buffer.
    "style_in_polygon": [
        (BEGIN_OBJECT, name("$model1$")),
        (ADD_OPS, add_ops(op3(BEGIN_POLYGON) + op3(VECTOR, 0, 0, 0) + op_int(RENDERING_STYLE, 1) +
                          op3(VECTOR, 1, 0, 0) + op3(VECTOR, 1, 1, 0) + op3(END_POLYGON))),
        (SHOW, name("$model1$")),
        (REDRAW, b""), (QUERY_VIEW, b""),
    ],
    "lying": [
        (BEGIN_OBJECT, name("$string$")),
        (ADD_OPS, add_ops(op3(BEGIN_LINE) + op3(VECTOR), count=1000)),
        (ADD_OPS, add_ops(op_int(STATIC_TEXT, 3000) + b"runs past", count=3)),
        (ADD_OPS, add_ops(op_int(DYNAMIC_TEXT, -5), count=1)),
        (ADD_OPS, add_ops(op3(VECTOR, NAN, INF, -INF) + op3(99) + op3(0x7fffffff), count=3)),
        (COLOURS, struct.pack("<i", 5000) + floats(1, 1, 1)),
        (COLOURS, struct.pack("<i", -1)),
        (CLIP_PLANES, struct.pack("<ii", 100, 0) + struct.pack("<4d", NAN, INF, 0, 1)),
        (FIT, floats(NAN, INF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)),
        (DEPTH, floats(INF, -INF)), (FOV, floats(NAN)), (TRANSPARENCY, floats(-3)),
        (BACKGROUND, struct.pack("<i", -7)), (SHOW, name("$string$")),
        (OBJECT_MODE, name("$string$") + struct.pack("<i", 77)),
        (25, b""), (-1, b""), (0x7fffffff, b"\xff" * 12),
        (QUERY_VIEW, b""),
    ],
}


def message(sequence, code, args):
    payload = struct.pack("<i", code) + args
    return struct.pack("<ii", sequence, len(payload)) + payload


def framed(commands):
    return b"".join(message(i, code, args) for i, (code, args) in enumerate(commands))


def record(code, args):
    return (struct.pack("<i", code) + args)[:1024].ljust(1024, b"\0")


def recorded(commands):
    return b"".join(record(code, args) for code, args in commands)


def commands_only(commands):
    """fuzz_do_cmd's input: code, 2-byte length, the argument bytes."""
    return b"".join(struct.pack("<iH", code, len(args)) + args for code, args in commands)


def framing_only():
    """Framing cases that exist only on the wire."""
    long_payload = struct.pack("<i", TARGET) + b"\x01" * 1996
    return {
        "too_long_then_valid": struct.pack("<ii", 0, 2000) + long_payload +
                               message(1, QUERY_VIEW, b""),
        "sequence_back": message(5, REDRAW, b"") + message(5, REDRAW, b"") +
                         message(6, REDRAW, b"") + message(4, QUERY_VIEW, b"") +
                         message(7, QUERY_VIEW, b""),
        "short_and_negative": struct.pack("<ii", 0, 2) + b"\x01\x02" +
                              struct.pack("<ii", 1, -8) + message(2, QUERY_VIEW, b""),
        "truncated": message(0, REDRAW, b"") + struct.pack("<ii", 1, 52) + b"\x09\0\0\0",
        "lower_too_long": message(9, REDRAW, b"") + struct.pack("<ii", 3, 3072) +
                          b"\x02" * 3072 + message(10, QUERY_VIEW, b""),
    }


def write(folder, stem, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, stem), "wb") as out:
        out.write(data)


def main():
    for stem, commands in SCENES.items():
        write("fuzz_framing", stem, framed(commands))
        write("fuzz_replay", stem, recorded(commands))
        write("fuzz_listing", stem, recorded(commands))
        write("fuzz_do_cmd", stem, commands_only(commands))
    # The renderer's input: the argument areas of one object's command-15 messages.
    for stem, commands in SCENES.items():
        areas = [args[:1024].ljust(1024, b"\0") for code, args in commands if code == ADD_OPS]
        if areas:
            write("fuzz_renderer", stem, b"".join(areas))
    # A stream that ends inside a polygon, alone.
    write("fuzz_renderer", "open_polygon",
          add_ops(op3(BEGIN_POLYGON) + op3(VECTOR, -0.9, -0.9, 0)).ljust(1024, b"\0"))
    # The table loaders' input: a separator byte (0 guess, 1 comma, 2 whitespace, 3 tab,
    # 4 semicolon), then the file.
    tables = {
        "points_csv": b"\0x,y,z,grade,rock\n1,2,3,0.5,ox\n4.5,5,6e2,NA,fr\n",
        "points_xyz": b"\2# survey pickup\n100.0 200.0 10.5 3\n101.0 200.5 10.25 4\n",
        "blocks": b"\1xc,yc,zc,xinc,yinc,zinc,cu\n5,5,5,10,10,10,0.4\n15,5,5,10,10,10,0.7\n",
        "quoted": b"\0\xef\xbb\xbf\"x\",\"y\",\"z\",\"name\"\r\n1,2,3,\"a \"\"b\"\"\nc\"\r\n",
        "bad_rows": b"\0x,y,z\n1,2\n3,4,five\n",
        "sizes_missing": b"\1x,y,z,au\n1,2,3,4\n",
        # A quoted field with a line end and a tab, quoted in the error message, which
        # must stay one line.
        "quoted_control": b"\0x,y,z\n1,\"2\n\t\",3\n",
        # Hostile tables: empty tab-separated cells and blanks in fields, a semicolon
        # export with decimal commas, a NUL inside a hole id, UTF-16 text, numbers beyond
        # single precision and not finite, a first row of data with a missing value.
        "tabs_empty_cells": b"\0Hole ID\tx\ty\tz\tcu\tau\nDH 1\t1\t2\t3\t0.5\t\n",
        "semicolon_decimal_commas": b"\0x;y;z;au\n1,5;2,25;-3,5;0,01\n",
        "forced_tab": b"\3x\ty\tz\tnote (a, b, c, d)\n1\t2\t3\t4\n",
        "forced_semicolon": b"\4x;y;z\n1;2;3\n",
        "nul_hole_id": b"\0holeid,x,y,z\nDH\x001,1,2,3\nDH\x002,4,5,6\n",
        "utf16": b"\0\xff\xfex\0,\0y\0,\0z\0\n\0",
        "beyond_single": b"\0xc,yc,zc,xinc,yinc,zinc,au\n5,5,3.5e38,10,1e300,10,inf\n",
        "first_row_na": b"\0001 2 NA\n4 5 6\n",
    }
    for stem, data in tables.items():
        write("fuzz_tables", stem, data)
    # The mesh loader's input: a format byte (0 OBJ, 1 PLY, 2 STL, 3 OFF, 4 DXF), then the
    # file.
    meshes = {
        "obj": b"\0# pit shell\nv 1000.5 2000.25 300\nv 1010 2000 300\nv 1010 2010 305\n"
               b"v 1000 2010 302\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1 3 4\nl 1 2\np 4\n",
        "ply": b"\1ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
               b"property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
               b"element face 1\nproperty list uchar int vertex_indices\nend_header\n"
               b"0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n",
        "stl": b"\2solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
               b"vertex 0 1 0\nendloop\nendfacet\nendsolid s\n",
        "off": b"\3OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n",
        "dxf": b"\4  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n"
               b" 11\n1\n 21\n0\n 31\n0\n 12\n1\n 22\n1\n 32\n0\n 13\n1\n 23\n1\n 33\n0\n"
               b"  0\nENDSEC\n  0\nEOF\n",
        "bad_face": b"\0v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n",
        # Hostile meshes: normals that are not finite, a PLY vertex without coordinates,
        # a binary STL shorter than its facet count says.
        "normals_not_finite": b"\0v 0 0 0\nv 1 0 0\nv 0 1 0\nvn nan 1e39 0\nf 1//1 2//1 3//1\n",
        "ply_vertex_without_xyz": b"\1ply\nformat ascii 1.0\nelement vertex 1\nproperty float u\n"
                                  b"end_header\n0\n",
        "stl_short_of_its_count": b"\2" + b" " * 80 + b"\x03\0\0\0" + b"\0" * 50,
        # The reproducers of the faults the target found, as it found them: a PLY
        # end_header followed by a vertical tab (the library read on for ever), an OFF file
        # cut inside its last line (refused past its end), a DXF coordinate beyond the
        # library's floats (loaded as infinity), OBJ colours above 1 (kept), a binary PLY
        # list count of a floating type beyond any size (converted all the same); and, from
        # later runs, a PLY element whose name begins with digits, which the library takes
        # for a count of billions of records to allocate, a vertical tab or a carriage
        # return before end_header (the library read on for ever), and an element of
        # billions of records without properties (read for ever, taking no bytes).
        "ply_header_hang": (
            b'\x01ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y'
            b'\nproperty flohar int vertex_indices\nend_header\x0b0 \x00\x00\x00\n255 0 0\n1 0'
            b' 0 0 255 0\n0 1 0 0 0 254\n3 0\xff\xff\xff 0 2\n'),
        "off_end_past_last_line": b'\x03OFF\n4 2 00 1 2\n3 0 2 1\x8a',
        "dxf_coordinate_overflow": (
            b'\x04  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\n0\n 10\n0\n 20\n1\n 01\n1\n 2'
            b'1\n0\n 13\n0\n 12\n55555555555555555555555555555555555555551\n 220\n0\n 30\n0\n '
            b'11\n2\n 21\n0\n 3  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\n6\n 10\n0\n 20\n'
            b'0\n 11\n1\n 21\n0\n 31\n0\n 12\n1\n 220\n0\n 31\n0\n 12\n9\n 22\n1\n 32\n1\n 33'
            b'\n0\n'),
        "colour_past_one": b'\x00\nv 1 421 01 421 00  04\x9d\x0050  04\x9d\x005/t',
        "ply_float_list_count": (
            b'\x01ply\nformat Aschi 2.0\nelement vertex 21\npropertace 3\nproperty list float6'
            b'4 int veex\x00indices\nend_header\n1 \xff\x01\x01\x01\x01\x01\x01_\x00\x00 \x00A'
            b'schi 2.0\nelement vertex 21\npropertace 3\nproperty list float64 int veex\x00ind'
            b'ices\nend_header\n1 \xff\x01\x01\x01\x01\x01\x01_\x00\x00 \x00\x00\x00\x00\x00'
            b'\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0011\n1\n 25\n0\n 31\x00'),
        "ply_element_name_digits": (
            b'\x01ply\nformat ascii 1.0\nelement vertex 3\nprproperty uchar green\nproperty u'
            b'char blue\nelement ' + b'1' * 68 + b'face 0\npropertr int vertex_indices\nex_'
            b'indices\nend_header\n00 255 0 0\n1\n0 0 0 0 255\n'),
        "ply_tab_before_end_header": (
            b'\x01ply\nformat ascii 1.0\nelement vertex 3\nproperty flo\x00\x00\x00\x00ty float'
            b' \x00\n\x0bend_header\n5 0 12\n1\n 222\n'),
        "ply_return_before_end_header": (
            b'\x01ply\nformat ascii 1.0\nelement vertex 3\npropertyoperty f\x94\x96at '
            b'y\n\x90\x8d\x90\xd9erty property uchar red\n8roperty uchar gree\x92 1.0\nele'
            b'ment vertex 3\npropertyoperty f\x94\x96at y\n\x90\x8d\x90\xd9erty property u'
            b'char red\n8roperty uchar gree\x92\xf5\x8f\x97operty uct y\n\x90\x8d\x90\xd9e'
            b'rty property uchar red\n8roperty uchar gree\x92 1.0\nelement vert'
            b'ex 3\nwropertyoperty f\x94\x96\xff\xff\xff\xff\xff\xff\xff\xff\xff0 0 255 y\n'
            b'frmaENDSECi 1.0\neleormat andloop\nendaf\xa3\x9at\nednso\nverte//0\nell'
            b'\n\xc2\xd11000.5 2.25\nendfacet\nendso1id \xf5\x8f\x97operty uchar blue\nelem'
            b'ent facE 0\npro<perty list uchar int vertex_indices\nex_indice'
            b's\n\rend_header\n0 \xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff0 0 2'
            b'55 y\nfrmaENDSECi 1.0\neleormat andloop\nendaf\xa3\x9at\nednso\nverte//'
            b'0\nell\n\xc2\xd11000.5 2.25\nendfacet\nendso1id  vert\x00\x00\x00\x00\x00'
            b'\x00\x00\x00\x00\x00\xf7\x00\x00\x00\x00e02 0 0 0"255\n3 \x10 1 .2\n'),
        "ply_records_without_properties": b'\x01ply\nelement face 511111111111111\nend_header',
    }
    for stem, data in meshes.items():
        write("fuzz_mesh", stem, data)
    for stem, data in framing_only().items():
        write("fuzz_framing", stem, data)
    # The listing refuses a stream that is no recording, and reports a cut last record.
    write("fuzz_listing", "not_a_recording", struct.pack("<i", 99) + b"\0" * 1020)
    write("fuzz_listing", "cut_last", recorded(SCENES["camera"])[:3000])
    return 0


if __name__ == "__main__":
    sys.exit(main())
