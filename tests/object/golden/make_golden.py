#!/usr/bin/env python3
"""Writes the reference native object files that the object tests read and reproduce.

Usage: make_golden.py OUTPUT_FOLDER

Built from the file format alone (label, compress byte, records; little-endian fields, no
padding), independently of the C++ writer. Link IDs are the records' positions in save
order plus 1; 0 stands for no object.

The graph, in save order:
  1 "root"   QOR.TestRecord, top-level: every kind of field, the array "points", one child
             "leaf", target "leaf"
  2 "points" QOR.Vector3fArray with (1, 2, 3) and (4, 5, 6)
  3 "leaf"   QOR.TestRecord: default fields, the same array "points", target "root"
  4 ""       QOR.FloatArray with 0.5 and -2, top-level

Files: current.qors (4.31), current.qorsz (the same, zlib-compressed as a whole), and the
older layouts without the compress byte: v4_30.qors, v4_13.qors, v4_00.qors.
"""
import os
import struct
import sys
import zlib


def i32(v):
    return struct.pack('<i', v)


def u32(v):
    return struct.pack('<I', v)


def f32(*vs):
    return b''.join(struct.pack('<f', v) for v in vs)


def f64(*vs):
    return b''.join(struct.pack('<d', v) for v in vs)


def boolean(v):
    return b'\x01' if v else b'\x00'


def string(text):
    data = text.encode('utf-8')
    return i32(len(data)) + data


TOP_LEVEL = string('Top Level')


def object_record(type_name, link_id, name, controllers=()):
    return (string(type_name) + u32(link_id) + string(name) + i32(len(controllers)) +
            b''.join(u32(c) for c in controllers))


IDENTITY3 = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def transformation(matrix, translate, scale, identity, rs_matrix, uniform):
    return (f32(*matrix) + f32(*translate) + f32(*scale) + boolean(identity) +
            boolean(rs_matrix) + boolean(uniform))


def test_record(link_id, name, *, int_value=0, float_value=0.0, double_value=0.0, flag=False,
                text='', vector=(0, 0, 0), color=(0, 0, 0, 0),
                transform=(IDENTITY3, (0, 0, 0), (1, 1, 1), True, True, True),
                array=0, children=(), target=0):
    return (object_record('QOR.TestRecord', link_id, name) + i32(int_value) + f32(float_value) +
            f64(double_value) + boolean(flag) + string(text) + f32(*vector) + f32(*color) +
            transformation(*transform) + u32(array) + i32(len(children)) +
            b''.join(u32(c) for c in children) + u32(target))


def records():
    root = TOP_LEVEL + test_record(
        1, 'root', int_value=-7, float_value=1.5, double_value=0.25, flag=True, text='hello',
        vector=(1, 2, 3), color=(0.5, 0.25, 0.125, 1),
        transform=((0, -1, 0, 1, 0, 0, 0, 0, 1), (4, 5, 6), (2, 2, 2), False, True, True),
        array=2, children=(3,), target=3)
    points = object_record('QOR.Vector3fArray', 2, 'points') + i32(2) + f32(1, 2, 3, 4, 5, 6)
    leaf = test_record(3, 'leaf', array=2, target=1)
    floats = TOP_LEVEL + object_record('QOR.FloatArray', 4, '') + i32(2) + f32(0.5, -2)
    return root + points + leaf + floats


def label(minor):
    return ('QOR Object File 4.%02d' % minor).encode('ascii') + b'\x00'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    current = label(31) + b'\x01' + records()
    files = {
        'current.qors': current,
        'current.qorsz': zlib.compress(current, 9),
        'v4_30.qors': label(30) + records(),
        'v4_13.qors': label(13) + records(),
        'v4_00.qors': label(0) + records(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
