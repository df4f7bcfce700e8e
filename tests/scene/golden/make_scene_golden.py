#!/usr/bin/env python3
"""Writes the reference scene files that the scene tests read and reproduce.

Usage: make_scene_golden.py OUTPUT_FOLDER

Built from the record layouts alone (little-endian fields, no padding), independently of
the C++ writer. Link IDs are the records' positions in save order plus 1; 0 is no object.

current.qors (4.31), in save order:
  1 "root"  QOR.Node, top-level: Local translate (1,2,3) scale 2, culling NEVER, hidden,
            world bound current, one shading atom, target "mesh", slots (mesh, empty)
  2 ""      QOR.BoxBV, root's world bound: centre (1,1,1), extents (2,3,4), not aligned,
            original extents (5,6,7)
  3 "atom"  QOR.ShadingAtom, disabled
  4 "mesh"  QOR.TestMesh: default placement, flags (true,false,true,false), occluder,
            two texture channels (unit 0 from 1 composed, unit 3 from 0), AO parameters
            (2, 32, crop, 4, 1.5, 0.25, no self occlusion, scene "root"), collision BOUND
  5 ""      QOR.BoxBV, mesh's world bound (the default box)
  6 ""      QOR.SphereBV, mesh's model bound: centre (0,1,0), radius 2
  7 "eye"   QOR.Camera, top-level, orthographic, moved and with its own frustum

Older files, each one record layout of its version:
  v4_09.qors  a Node with an old box bound and one TestMesh child whose model bound is a
              sphere; a Camera top-level (no perspective byte: perspective) with the depth
              range 0.25 to 0.75
  v4_13.qors  the same graph with visibility, atoms, target and the geometry's flags and
              occluder, but no texture channels
  v4_19.qors  with texture channels and the AO parameters of 4.19 (no crop, no outset)

kinds.qors (4.31), the node and primitive kinds, every object with default bounds, in save
order:
  1 "root"   QOR.Node, top-level, sky "sky", slots (mesh, fan, strip, bound, eye, lamp,
             bone, switch, lod); 2 its world bound
  3 "sky"    QOR.SkyBoxBackground of the image "stars"; 4 its world bound
  5 "mesh"   QOR.TriMesh without buffers (6 world, 7 model bound); 8 "fan" QOR.TriFan (9,
             10); 11 "strip" QOR.TriStrip (12, 13); 14 "bound" QOR.Bound (15, 16)
  17 "eye"   QOR.CameraNode placed at (1,2,3) by its camera (18 world bound), 19 the camera
             (perspective, the frame and frustum of "eye" above)
  20 "lamp"  QOR.LightNode without a light (21); 22 "bone" QOR.Bone (23)
  24 "switch" QOR.SwitchNode, slots (empty, inner), active 1 (25); 26 "inner" QOR.Node (27)
  28 "lod"   QOR.DlodNode, two empty slots, no active child, centre (1,2,3), mode
             SM_DISTANCE, Min 0, Max 100, amounts 10 and 100 (29)

primitives.qors (4.31), the line, point and particle kinds and a billboard, every geometry
with the default model bound and vertex buffers of positions only, in save order:
  1 "root"   QOR.Node, top-level, slots (line, points, spray, sprite); 2 its world bound
  3 "line"   QOR.Polyline over 3 vertices, closed and contiguous, active 3, width 2.5,
             smooth (4 world, 5 model bound), 6 its vertices (0,0,0), (1,0,0), (1,1,0),
             7 its indices 0, 1, 2, 0
  8 "points" QOR.Polypoint over 3 vertices, active 2 (9, 10), 11 the same vertices, 12 the
             indices 0, 1 of a buffer of three
  13 "spray" QOR.Particles of one particle, size factor 1.5 (14, 15), 16 its 4 zero vertices,
             17 its indices 0, 1, 2, 0, 2, 3, 18 QOR.Vector3fArray "where" of (1, 2, 3),
             19 QOR.FloatArray "size" of 0.5
  20 "sprite" QOR.BillboardNode (21) with 22 its camera (the frame of "eye" of kinds.qors)

Older records of the kinds, each a top-level object with its world bound:
  kinds_v4_05.qors  a QOR.TriMesh of 4.05: no tangent unit
  kinds_v4_10.qors  a QOR.DlodNode of 4.10 with two empty slots and distance pairs: minima
                    (model, world) (1, 5) and (2, 6), maxima (10, 50) and (30, 60)
  kinds_v4_11.qors  a QOR.DlodNode of 4.11 with two empty slots, Min 0, Max 100 and the
                    amounts -5 and 100
  primitives_v4_22.qors  a QOR.Polyline of 4.22 without buffers, active 0, closed and
                    contiguous, and no width or smoothing
"""
import os
import struct
import sys


def i32(*vs):
    return b''.join(struct.pack('<i', v) for v in vs)


def u32(*vs):
    return b''.join(struct.pack('<I', v) for v in vs)


def f32(*vs):
    return b''.join(struct.pack('<f', v) for v in vs)


def boolean(*vs):
    return b''.join(b'\x01' if v else b'\x00' for v in vs)


def string(text):
    data = text.encode('utf-8')
    return i32(len(data)) + data


TOP_LEVEL = string('Top Level')
IDENTITY3 = (1, 0, 0, 0, 1, 0, 0, 0, 1)
IDENTITY4 = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)


def transformation(matrix=IDENTITY3, translate=(0, 0, 0), scale=(1, 1, 1), identity=True,
                   rs=True, uniform=True):
    return f32(*matrix) + f32(*translate) + f32(*scale) + boolean(identity, rs, uniform)


def obj(type_name, link_id, name):
    return string(type_name) + u32(link_id) + string(name) + i32(0)


def links(*ids):
    return i32(len(ids)) + u32(*ids)


def spatial(version, *, local=transformation(), world=transformation(), culling=0,
            visibility=0, world_current=False, bound_current=False, bound=0, atoms=(),
            target=0, sky=0):
    data = local + world + i32(culling)
    if version >= 410:
        data += i32(visibility)
    data += boolean(world_current, bound_current) + u32(bound) + links() + links()
    if version >= 410:
        data += links(*atoms) + links()
    data += links()
    if version >= 410:
        data += u32(0, target, sky)
    return data


def node(children):
    return links(*children)


def box(version, center, axes, extents, aligned=True, original=(1, 1, 1)):
    data = f32(*center) + f32(*axes) + f32(*extents)
    if version >= 410:
        data += boolean(aligned) + f32(*original)
    return data


UNIT_AXES = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def channel(unit, source, compose, local, world, matrix):
    return i32(unit, source) + boolean(compose) + local + world + f32(*matrix)


CHANNELS = [
    channel(0, 1, True, transformation(translate=(0.5, 0.25, 0), identity=False),
            transformation(), (2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5, 0.5, 0, 1)),
    channel(3, 0, False, transformation(), transformation(), IDENTITY4),
]


def geometry(version, model_bound, ao_scene):
    data = b''
    if version >= 410:
        data += boolean(True, False, True, False)
    if version >= 413:
        data += boolean(True)
    data += u32(model_bound, 0, 0)
    if version >= 414:
        data += i32(len(CHANNELS)) + b''.join(CHANNELS)
    if version >= 419:
        data += i32(2, 32)
        if version >= 420:
            data += boolean(True)
        data += i32(4) + f32(1.5)
        if version >= 420:
            data += f32(0.25)
        data += boolean(False) + u32(ao_scene)
    if version >= 426:
        data += i32(1)
    return data


def camera(version, perspective, depth=(0, 1)):
    data = f32(1, 2, 3, 0, 0, 1, 0, 1, 0, 1, 0, 0)        # location, D, U, R
    data += f32(-5, 5, -2, 2, -3, 3)                       # DMin DMax UMin UMax RMin RMax
    data += f32(0, 1, 1, 0, *depth)                        # viewport, depth range
    if version >= 410:
        data += boolean(perspective)
    return data


ROOT_LOCAL = transformation(translate=(1, 2, 3), scale=(2, 2, 2), identity=False)


def current():
    v = 431
    root = TOP_LEVEL + obj('QOR.Node', 1, 'root') + spatial(
        v, local=ROOT_LOCAL, culling=2, visibility=1, bound_current=True, bound=2, atoms=(3,),
        target=4) + node((4, 0))
    root_bound = obj('QOR.BoxBV', 2, '') + box(v, (1, 1, 1), UNIT_AXES, (2, 3, 4), False,
                                               (5, 6, 7))
    atom = obj('QOR.ShadingAtom', 3, 'atom') + boolean(False) + i32(0)
    mesh = obj('QOR.TestMesh', 4, 'mesh') + spatial(v, bound=5) + geometry(v, 6, 1)
    mesh_bound = obj('QOR.BoxBV', 5, '') + box(v, (0, 0, 0), UNIT_AXES, (1, 1, 1))
    model = obj('QOR.SphereBV', 6, '') + f32(0, 1, 0, 2)
    eye = TOP_LEVEL + obj('QOR.Camera', 7, 'eye') + camera(v, False)
    return root + root_bound + atom + mesh + mesh_bound + model + eye


def older(v):
    # root 1 (bound 2, atom 3 from 4.10), mesh 4 (bound 5, model 6), camera 7
    atoms = (3,) if v >= 410 else ()
    root = TOP_LEVEL + obj('QOR.Node', 1, 'root') + spatial(
        v, local=ROOT_LOCAL, culling=2, visibility=1, bound=2, atoms=atoms,
        target=4) + node((4,))
    root_bound = obj('QOR.BoxBV', 2, '') + box(v, (1, 1, 1), UNIT_AXES, (2, 3, 4), False,
                                               (5, 6, 7))
    atom = obj('QOR.ShadingAtom', 3, 'atom') + boolean(False) if v >= 410 else b''
    if atom and v >= 412:
        atom += i32(0)
    mesh = obj('QOR.TestMesh', 4, 'mesh') + spatial(v, bound=5) + geometry(v, 6, 1)
    mesh_bound = obj('QOR.BoxBV', 5, '') + box(v, (0, 0, 0), UNIT_AXES, (3, 3, 3))
    model = obj('QOR.SphereBV', 6, '') + f32(0, 1, 0, 2)
    eye = TOP_LEVEL + obj('QOR.Camera', 7, 'eye') + camera(v, False, (0.25, 0.75))
    return root + root_bound + atom + mesh + mesh_bound + model + eye


def plain_geometry(version, model_bound, vertices=0, indices=0):
    """A geometry record with every default: no texture channels, buffers as given."""
    data = b''
    if version >= 410:
        data += boolean(True, False, False, True)
    if version >= 413:
        data += boolean(False)
    data += u32(model_bound, vertices, indices)
    if version >= 414:
        data += i32(0)
    if version >= 419:
        data += i32(-1, 16) + boolean(False) + i32(8) + f32(0.0, 2.0 ** -23) + boolean(True)
        data += u32(0)
    if version >= 426:
        data += i32(2)
    return data


def triangles(version, type_name, link_id, name):
    data = obj(type_name, link_id, name) + spatial(version, bound=link_id + 1)
    data += plain_geometry(version, link_id + 2)
    if version >= 410:
        data += i32(-1)
    return data + default_box(version, link_id + 1) + default_box(version, link_id + 2)


def default_box(version, link_id):
    return obj('QOR.BoxBV', link_id, '') + box(version, (0, 0, 0), UNIT_AXES, (1, 1, 1))


def plain_node(version, type_name, link_id, name, children=(), **kw):
    return obj(type_name, link_id, name) + spatial(version, bound=link_id + 1, **kw) + \
        node(children)


def kinds():
    v = 431
    root = TOP_LEVEL + plain_node(v, 'QOR.Node', 1, 'root', (5, 8, 11, 14, 17, 20, 22, 24, 28),
                                  sky=3) + default_box(v, 2)
    sky = obj('QOR.SkyBoxBackground', 3, 'sky') + spatial(v, bound=4) + i32(0) + \
        string('stars') + default_box(v, 4)
    meshes = b''.join(triangles(v, kind, link_id, name) for kind, link_id, name in (
        ('QOR.TriMesh', 5, 'mesh'), ('QOR.TriFan', 8, 'fan'), ('QOR.TriStrip', 11, 'strip'),
        ('QOR.Bound', 14, 'bound')))
    eye_local = transformation(translate=(1, 2, 3), identity=False)
    eye = plain_node(v, 'QOR.CameraNode', 17, 'eye', local=eye_local) + u32(19) + \
        default_box(v, 18) + obj('QOR.Camera', 19, '') + camera(v, True)
    lamp = plain_node(v, 'QOR.LightNode', 20, 'lamp') + u32(0) + default_box(v, 21)
    bone = plain_node(v, 'QOR.Bone', 22, 'bone') + default_box(v, 23)
    switch = plain_node(v, 'QOR.SwitchNode', 24, 'switch', (0, 26)) + i32(1) + \
        default_box(v, 25) + plain_node(v, 'QOR.Node', 26, 'inner') + default_box(v, 27)
    lod = plain_node(v, 'QOR.DlodNode', 28, 'lod', (0, 0)) + i32(-1) + f32(1, 2, 3) + i32(0) + \
        f32(0, 100) + i32(2) + i32(0) + f32(10) + i32(1) + f32(100) + default_box(v, 29)
    return root + sky + meshes + eye + lamp + bone + switch + lod


def old_lod(v):
    data = TOP_LEVEL + plain_node(v, 'QOR.DlodNode', 1, 'lod', (0, 0)) + i32(-1) + f32(1, 2, 3)
    if v >= 411:
        data += i32(0) + f32(0, 100) + i32(2) + i32(0) + f32(-5) + i32(1) + f32(100)
    else:
        data += i32(2) + f32(1, 5, 2, 6) + i32(2) + f32(10, 50, 30, 60)
    return data + default_box(v, 2)


def vertex_buffer(link_id, positions):
    """Positions only: no normals, colour or texture units."""
    floats = [c for p in positions for c in p]
    return obj('QOR.VertexBuffer', link_id, '') + i32(3, len(positions), len(floats)) + \
        f32(*floats) + i32(3, 0, 0, 0)


def index_buffer(link_id, indices):
    """Indices below 256: one byte each."""
    return obj('QOR.IndexBuffer', link_id, '') + i32(len(indices), 1) + bytes(indices)


def primitive(version, type_name, link_id, name):
    """A geometry kind's leading records: world bound link_id + 1, model bound + 2, the
    vertex and index buffers + 3 and + 4."""
    return obj(type_name, link_id, name) + spatial(version, bound=link_id + 1) + \
        plain_geometry(version, link_id + 2, link_id + 3, link_id + 4)


def primitives():
    v = 431
    square = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
    root = TOP_LEVEL + plain_node(v, 'QOR.Node', 1, 'root', (3, 8, 13, 20)) + default_box(v, 2)
    line = primitive(v, 'QOR.Polyline', 3, 'line') + i32(3) + boolean(True, True) + \
        f32(2.5) + boolean(True)
    line += default_box(v, 4) + default_box(v, 5) + vertex_buffer(6, square) + \
        index_buffer(7, [0, 1, 2, 0])
    points = primitive(v, 'QOR.Polypoint', 8, 'points') + i32(2)
    points += default_box(v, 9) + default_box(v, 10) + vertex_buffer(11, square) + \
        index_buffer(12, [0, 1])
    spray = primitive(v, 'QOR.Particles', 13, 'spray') + i32(-1) + f32(1.5) + i32(1) + \
        u32(18, 19)
    spray += default_box(v, 14) + default_box(v, 15) + vertex_buffer(16, [(0, 0, 0)] * 4) + \
        index_buffer(17, [0, 1, 2, 0, 2, 3])
    spray += obj('QOR.Vector3fArray', 18, 'where') + i32(1) + f32(1, 2, 3)
    spray += obj('QOR.FloatArray', 19, 'size') + i32(1) + f32(0.5)
    sprite = plain_node(v, 'QOR.BillboardNode', 20, 'sprite') + u32(22) + default_box(v, 21) + \
        obj('QOR.Camera', 22, '') + camera(v, True)
    return root + line + points + spray + sprite


def old_polyline(v):
    data = TOP_LEVEL + obj('QOR.Polyline', 1, 'line') + spatial(v, bound=2)
    data += plain_geometry(v, 3) + i32(0) + boolean(True, True)
    return data + default_box(v, 2) + default_box(v, 3)


def label(minor):
    return ('QOR Object File 4.%02d' % minor).encode('ascii') + b'\x00'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        'current.qors': label(31) + b'\x01' + current(),
        'v4_09.qors': label(9) + older(409),
        'v4_13.qors': label(13) + older(413),
        'v4_19.qors': label(19) + older(419),
        'kinds.qors': label(31) + b'\x01' + kinds(),
        'kinds_v4_05.qors': label(5) + TOP_LEVEL + triangles(405, 'QOR.TriMesh', 1, 'mesh'),
        'kinds_v4_10.qors': label(10) + old_lod(410),
        'kinds_v4_11.qors': label(11) + old_lod(411),
        'primitives.qors': label(31) + b'\x01' + primitives(),
        'primitives_v4_22.qors': label(22) + old_polyline(422),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
