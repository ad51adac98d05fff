#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Each seed is a short scene as a parent would send it (objects with op streams, camera,
colours, clipping, the view query, quit), together with the hostile forms that found or
could find faults: a stream that ends inside a primitive, lying counts, texts running
past their message, payloads too long, sequence numbers going back, negative lengths.
The same scenes are written as framed messages (fuzz_framing), as 1024-byte records
(fuzz_replay, fuzz_listing), as codes with their argument bytes (fuzz_do_cmd), and as
the argument areas of their command-15 messages (fuzz_renderer); the loaders get small tables, meshes and drawings of their own (fuzz_tables, fuzz_mesh,
fuzz_drawings), and grids, LAS and OMF files (fuzz_formats).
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


EVENTS, OVERLAY = 1000, 1001


def overlay_item(kind, colour, size, dx, dy, place, a, b=(0, 0, 0), text=b""):
    """One item of command 1001: six i32, two points of three f64, the text padded to 4."""
    return (struct.pack("<6i6di", kind, colour, size, dx, dy, place, *a, *b, len(text)) +
            text.ljust((len(text) + 3) // 4 * 4, b"\0"))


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
    # The overlay asked for (events with bit 4, answered), its items set, added to, one
    # malformed, a text running past its message, and turned off again.
    "overlay": [
        (EVENTS, struct.pack("<i", 7)),
        (BEGIN_OBJECT, name("$wirefm$")),
        (ADD_OPS, add_ops(square(-1, -1, 1, 1))),
        (SHOW, name("$wirefm$")),
        (OVERLAY, struct.pack("<ii", 1, 4) + overlay_item(1, 5, 0, 10, -4, 0, (0.5, 0, 0), text=b"AU=1.2\nROCK=ox") +
         overlay_item(2, 5, 7, 0, 0, 0, (0.5, 0, 0)) +
         overlay_item(3, 4, 2, 0, 0, 0, (-1, -1, 0), (1, 1, NAN)) +
         overlay_item(3, 2, 1, 0, 0, 1, (8, 16, 0), (200, 16, 0))),
        (REDRAW, b""),
        (OVERLAY, struct.pack("<ii", 0, 3) + overlay_item(1, 2, 0, 0, 0, 1, (8, 16, 0), text=b"keys:") +
         overlay_item(9, 2, 0, 0, 0, 0, (0, 0, 0)) + overlay_item(2, 2, 3, 0, 0, 0, (0, 0, 0))),
        (OVERLAY, struct.pack("<ii", 1, 1) + overlay_item(1, 2, 0, 0, 0, 0, (INF, 0, 0), text=b"x" * 40)[:60]),
        (OVERLAY, struct.pack("<ii", 1, 0x7fffffff)),
        (QUERY_VIEW, b""),
        (EVENTS, struct.pack("<i", 3)),
        (OVERLAY, struct.pack("<ii", 1, 1) + overlay_item(2, 2, 3, 0, 0, 0, (0, 0, 0))),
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


def las(minor, point_format, count):
    """A LAS file of count points on a 1 mm scale, with colours where the format has them."""
    lengths = [20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67]
    colour = {2: 20, 3: 28, 5: 28, 7: 30, 8: 30, 10: 30}
    size = {2: 227, 3: 235, 4: 375}[minor]
    head = bytearray(size)
    head[0:4] = b"LASF"
    head[24:26] = bytes([1, minor])
    struct.pack_into("<HII", head, 94, size, size, 0)
    head[104] = point_format
    struct.pack_into("<HI", head, 105, lengths[point_format], 0 if minor == 4 else count)
    if minor == 4:
        struct.pack_into("<Q", head, 247, count)
    struct.pack_into("<6d", head, 131, 0.001, 0.001, 0.001, 500000.0, 7000000.0, 100.0)
    records = b""
    for k in range(count):
        record = bytearray(lengths[point_format])
        struct.pack_into("<iiiH", record, 0, 1000 * k, 2000 - k, 30 * k, 100 + k)
        record[16 if point_format >= 6 else 15] = 2 + k
        if point_format in colour:
            struct.pack_into("<3H", record, colour[point_format], 256 * k, 512, 65535)
        records += bytes(record)
    return bytes(head) + records


def omf():
    """A small OMF 1 project: a point set with a data column, a line set, a block grid."""
    import json
    import zlib
    body = b""
    objects = {}
    made = [0]

    def ident():
        made[0] += 1
        return "00000000-0000-4000-8000-%012d" % made[0]

    def array(cls, values, ints=False):
        nonlocal body
        raw = struct.pack("<%d%s" % (len(values), "q" if ints else "d"), *values)
        packed = zlib.compress(raw)
        start = 60 + len(body)
        body += packed
        return obj(cls, array={"start": start, "length": len(packed),
                               "dtype": "<i8" if ints else "<f8"})

    def obj(cls, **fields):
        key = ident()
        objects[key] = dict(fields, __class__=cls, uid=key)
        return key
    points = obj("PointSetElement", name="samples", data=[
        obj("ScalarData", name="au", location="vertices",
            array=array("ScalarArray", [0.5, 1.5]))],
        geometry=obj("PointSetGeometry", origin=[1, 2, 3],
                     vertices=array("Vector3Array", [0, 0, 0, 1, 1, 1])))
    lines = obj("LineSetElement", name="crest", data=[], geometry=obj(
        "LineSetGeometry", vertices=array("Vector3Array", [0, 0, 0, 5, 0, 0, 5, 5, 1]),
        segments=array("Int2Array", [0, 1, 1, 2], True)))
    volume = obj("VolumeElement", name="model", data=[
        obj("ScalarData", name="cu", location="cells", array=array("ScalarArray", [1, 2, 3, 4]))],
        geometry=obj("VolumeGridGeometry", origin=[0, 0, 0], tensor_u=[10, 10], tensor_v=[5],
                     tensor_w=[2, 2], axis_u=[1, 0, 0], axis_v=[0, 1, 0], axis_w=[0, 0, 1]))
    project = "11111111-2222-4333-8444-555555555555"
    objects[project] = {"__class__": "Project", "uid": project, "origin": [512000, 7012000, 0],
                        "elements": [points, lines, volume]}
    head = b"\x84\x83\x82\x81" + b"OMF-v0.9.0".ljust(32, b"\0")
    head += bytes.fromhex(project.replace("-", "")) + struct.pack("<Q", 60 + len(body))
    return head + body + json.dumps(objects, sort_keys=True).encode()


def formats():
    grid = (b"ncols 4\nnrows 3\nxllcorner 512000\nyllcorner 7012000\ncellsize 10\n"
            b"nodata_value -9999\n100 101 102 -9999\n100 150 102 103\n100 101 102 103\n")
    return {
        "grid": b"\0" + grid,
        "grid_text": b"\0ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 x\n3 4\n",
        "las_12_3": b"\1" + las(2, 3, 4),
        "las_14_7": b"\1" + las(4, 7, 3),
        "las_13_1": b"\1" + las(3, 1, 2),
        "omf": b"\2" + omf(),
    }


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
    # The new formats' input: a format byte (0 ESRI ASCII grid, 1 LAS, 2 OMF), then the
    # file.
    for stem, data in formats().items():
        write("fuzz_formats", stem, data)
    # The drawing loaders' input: a format byte (0 DXF, 1 Surpac string file, 2 Surpac DTM
    # over the ten points of the target's own pit.str, 3 GOCAD), then the file.
    drawings = {
        "dxf": b"\0  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nPIT\n"
               b" 62\n1\n  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
               b"  0\nLINE\n  8\nPIT\n 10\n512000.25\n 20\n7000000.5\n 30\n300\n 11\n512010\n"
               b" 21\n7000000\n 31\n300\n  0\nLWPOLYLINE\n  8\nCONTOUR_300\n 90\n3\n 70\n1\n"
               b" 38\n300\n 10\n0\n 20\n0\n 10\n10\n 20\n0\n 10\n10\n 20\n10\n"
               b"  0\n3DFACE\n  8\nTOPO\n 62\n3\n 10\n0\n 20\n0\n 30\n1\n 11\n1\n 21\n0\n"
               b" 31\n1\n 12\n1\n 22\n1\n 32\n1\n 13\n1\n 23\n1\n 33\n1\n"
               b"  0\nPOLYLINE\n  8\nPF\n 66\n1\n 70\n64\n 71\n3\n 72\n1\n"
               b"  0\nVERTEX\n  8\nPF\n 10\n0\n 20\n0\n 30\n5\n 70\n192\n"
               b"  0\nVERTEX\n  8\nPF\n 10\n1\n 20\n0\n 30\n5\n 70\n192\n"
               b"  0\nVERTEX\n  8\nPF\n 10\n0\n 20\n1\n 30\n5\n 70\n192\n"
               b"  0\nVERTEX\n  8\nPF\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n 71\n1\n 72\n2\n"
               b" 73\n3\n  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n",
        "str": b"\1pit,26-Dec-26,design,\n0, 0, 0, 0, 0, 0, 0\n1, 7000000, 512000, 300, crest\n"
               b"1, 7000000, 512100, 300,\n1, 7000100, 512100, 300\n0, 0, 0, 0,\n"
               b"2, 7000020, 512020, 280, toe\n2, 7000080, 512080, 280\n0, 0.000, 0.000, 0.000, END\n",
        "dtm": b"\2pit.str,\n0, 0.000, 0.000, 0.000, END\nOBJECT, 1,\n"
               b"TRISOLATION, 1, neighbours=no,validated=true,closed=no\n"
               b"1, 1, 2, 6,\n2, 2, 7, 6,\n3, 2, 3, 7\n4, 7, 8, 9, 0, 0, 0\nEND\n",
        "gocad": b"\3GOCAD TSurf 1\nHEADER {\nname: topo\n*solid*color: 0.2 0.8 0.3 1\n}\n"
                 b"GOCAD_ORIGINAL_COORDINATE_SYSTEM\nZPOSITIVE Depth\nEND_ORIGINAL_COORDINATE_SYSTEM\n"
                 b"PROPERTIES grade\nNO_DATA_VALUES -99999\nTFACE\nPVRTX 1 0 0 10 1.5\n"
                 b"PVRTX 2 10 0 12 -99999\nVRTX 3 10 10 15\nATOM 4 1\nTRGL 1 2 3\nTRGL 4 3 2\nEND\n"
                 b"GOCAD PLine 1\nHEADER {name:fault}\nILINE\nVRTX 1 0 5 0\nVRTX 2 5 5 1\n"
                 b"VRTX 3 9 5 2\nSEG 1 2\nSEG 2 3\nSEG 3 1\nEND\n"
                 b"GOCAD VSet 1\nHEADER {name:samples}\nPROPERTIES au\nPVRTX 1 1 1 1 3.5\nEND\n",
        # Found by the target: PROPERTIES after the vertices of a vertex set (the values
        # did not line up; now refused at its place).
        # Found by the target: a polyface mesh's vertices without their polyline, on which
        # GDAL's reader names a line past the end of the file (now the end is the place).
        "dxf_line_past_the_end": b'\x00  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nPIT\n 62\n1\n  5\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nPIT\n 10\n512000.25\n 20\n7000000.5\n 30\n300\n 11\n512010\n 21\n7000000\n 31\n300\n  0\nLWPOLYLINE\n  8\nCONTOUR_300\n 90\n3\n 70\n1\n 38\n300\n 10\n0\n 20\n0\n 10\n10\n 20\n0\n 10\n10\n 20\n10\n  0\n3DFF\n 10\n0\n 20\n0\n 30\n5\n 70\n192\n  0\nVERTEX\n  8\nPF\n 10\n1\n 20\n0\n 30\n5\n 70\n192\n  0\nVERTEX\n  8\nPF\n 10\n0\n 20\n1\n 30\n5\n 70\n192\n  0\nVERTEX\n  8\nPF\n 77\n0\n 20\n0\n 30\n0\n 70\n128\n 71\n1\n 72\n2\n 73\n3\n  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n',
        # Found by the target: a string file of one line without a line end, refused on
        # the line after it (now just after its last byte).
        "str_header_only": b"\1pit,26-Dec-26,,",
        # Found by the target: a string file whose only segment has one point, loaded as
        # an empty drawing (now a spot height, a point).
        "str_one_point": b'\x01pit,*7000100, 512100ATOM, 300\n0, 0, 0, 0,\n2, 7000020, 512020, 280, topassword=080, 512080, 280\n0, 0.000, 0.000, 0.000, END\n',
        # Found by the target: GDAL's DXF reader reads on for ever over carriage returns
        # that end no line, and over a broken binary DXF (both now refused first).
        "dxf_lone_returns": b'\x00\r\r',
        "dxf_broken_binary": b'XAutoCAD Binary DXFO\r\r\x00D\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x1f\xff\xff\xff\xffcE\x07',
        "gocad_properties_after_vertices": b'\x03GOCAD TSurf 1\nHEADER {\nname: topo\n*solid*color: 0.2 0.8 0.3 1\n}\nGOCAD_ORIGIN`AL_COORDINATE_SYSTEM\nZPOSITIVE Depth\nEND_ORIGINAL_COORDINATE_SYSTEM\nPROPERTIES grade\nNO_DATA_VALUES -99999\nTFACE\nPVRTX 1 0 0 10 1.5\nPVRTX 2 10 0 12 -99999\nVRTX 3 10 10 15\nATOM 4 1\nTRGL 1 2 3\nTRGL 4 3 2\nEND\nGOCAD PLine 1\nHEADER {name:fault}\nILINE\nVRTX 1 0 5 0\nVRTX 2 5 5 1\nVRTX 3 9 5 2\nSEG 1 2\nSEG 2 3\nSEG 3 1\nEND\nGOCAD VSet 1\nHEADEne 1\nHEADER {name:fault}\nILINE\nVRTX 1 0 5 0\nVRTX 2 5 5 1\nVRTXR {name:samples}\nPROPERTIES au\nPVRTX 1 1 1 1 3.5\nEND\n',
    }
    for stem, data in drawings.items():
        write("fuzz_drawings", stem, data)
    for stem, data in framing_only().items():
        write("fuzz_framing", stem, data)
    # The listing refuses a stream that is no recording, and reports a cut last record.
    write("fuzz_listing", "not_a_recording", struct.pack("<i", 99) + b"\0" * 1020)
    write("fuzz_listing", "cut_last", recorded(SCENES["camera"])[:3000])
    # A recording may begin with the events opt-in (1000, kinds 3).
    write("fuzz_listing", "events_first", struct.pack("<ii", 1000, 3) + b"\0" * 1016)
    # What a viewer writes: view answers and events, the odd ones, a message cut short.
    for stem, data in viewer_outputs().items():
        write("fuzz_replies", stem, data)
    return 0


def viewer_outputs():
    """Standard outputs of a viewer that was asked for events (codes 1100 and 1101)."""
    def message(sequence, code, args=b""):
        return struct.pack("<iii", sequence, 4 + len(args), code) + args
    click = struct.pack("<6i3d", 10, 20, 0, 2, 0, 1, 512000.5, 7001000.25, 300.0) + name("pit")
    nothing = struct.pack("<6i3d", 1, 2, 1, 0, 4, 0, 0.0, 0.0, 0.0) + b" " * 8
    key = struct.pack("<5i", 97, 5, 6, 0, 0)
    answer = floats(1, 2, 3, 4, 5, 6, 1, 0, 0, 0, 1, 0)
    stream = (message(0, 1100, click) + message(1, 9, answer) + message(2, 1101, key) +
              message(3, 1100, nothing))
    ready = message(0, 1102, struct.pack("<i", 7)) + message(1, 1102, b"\x07")
    return {
        "events": stream,
        "overlay_ready": ready + stream,
        "odd_codes_and_sizes": message(0, 77) + message(1, 1101, key[:3]) +
        message(2, 1100, click + b"x") + message(3, 1100, click[:48] + b"\x01\"\\\xff   "),
        "cut_short": stream[:-10],
        "bad_length_later": stream + struct.pack("<ii", 4, 2000),
        "bad_length_first": struct.pack("<ii", 0, 2),
    }


if __name__ == "__main__":
    sys.exit(main())
