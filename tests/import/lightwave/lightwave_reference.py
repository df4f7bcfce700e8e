#!/usr/bin/env python3
"""Independent reference for the LightWave object reader's tests, written from the file
layouts alone.

  lightwave_reference.py counts FILE...
      Reads each object file (IFF form LWO2, LXOB or LWOB) and prints one line per file:
      "<file>\t<read>\t<layers>\t<points>\t<polygons>\t<surfaces>\t<clips>\t<envelopes>",
      read being 1 or 0 and points and polygons comma-separated per layer. Surfaces count the
      SURF chunks and the surfaces that polygon tags name without a SURF chunk (one "Default"
      surface for polygons of an object without tags); LWOB clips come from the surfaces'
      RIMG and TIMG image names, LWOB envelopes three per texture velocity (TVEL).

  lightwave_reference.py envelopes OUTPUT_FOLDER
      Writes envelopes.lwo, an LWO2 file of ENVL chunks, and envelopes.txt with lines
      "<envelope index> <time> <value>" evaluated here in double precision.
"""
import math
import os
import struct
import sys


def ident(code):
    return struct.unpack('>I', code.encode('latin-1'))[0]


# ---- Reading --------------------------------------------------------------------------

class Cursor:
    def __init__(self, data, start=0, end=None):
        self.data = data
        self.pos = start
        self.end = len(data) if end is None else min(end, len(data))

    def left(self):
        return self.end - self.pos

    def take(self, n):
        if self.left() < n:
            raise ValueError('short read')
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u1(self):
        return self.take(1)[0]

    def u2(self):
        return struct.unpack('>H', self.take(2))[0]

    def i2(self):
        return struct.unpack('>h', self.take(2))[0]

    def u4(self):
        return struct.unpack('>I', self.take(4))[0]

    def f4(self):
        return struct.unpack('>f', self.take(4))[0]

    def vx(self):
        if self.left() >= 1 and self.data[self.pos] == 0xFF:
            b = self.take(4)
            return (b[1] << 16) | (b[2] << 8) | b[3]
        return self.u2()

    def s0(self):
        zero = self.data.find(b'\0', self.pos, self.end)
        if zero < 0:
            raise ValueError('unterminated string')
        text = self.data[self.pos:zero]
        length = zero - self.pos + 1
        self.pos += length + (length & 1)
        self.pos = min(self.pos, self.end)
        return text.decode('latin-1')


def chunks(data, start, form_end):
    """(id, data start, data end) of the IFF chunks of a form."""
    pos = start
    while pos - 8 < form_end:
        if len(data) - pos < 8:
            raise ValueError('short chunk header')
        cid = data[pos:pos + 4].decode('latin-1')
        length = struct.unpack('>I', data[pos + 4:pos + 8])[0]
        length += length & 1
        yield cid, pos + 8, pos + 8 + length
        pos += 8 + length


def sub_chunks(data, start, end):
    pos = start
    while pos < end:
        if end - pos < 6:
            raise ValueError('short sub-chunk header')
        cid = data[pos:pos + 4].decode('latin-1')
        length = struct.unpack('>H', data[pos + 4:pos + 6])[0]
        length += length & 1
        yield cid, pos + 6, pos + 6 + length
        pos += 6 + length


def read_tags(data, start, end, tags):
    c = Cursor(data, start, end)
    while c.pos < end:
        t = c.s0()
        if t:
            tags.append(t)


class Layer:
    def __init__(self):
        self.points = 0
        self.point_offset = 0
        self.tags = []        # the surface tag index of each polygon
        self.corners = []     # the point index of each corner
        self.polygon_offset = 0


def surfaces_after_resolving(surface_names, tags, layers):
    names = list(surface_names)
    if any(layer.tags for layer in layers) and not tags:
        if 'Default' not in names:
            names.append('Default')
        return names
    for layer in layers:
        for t in layer.tags:
            if t < 0 or t >= len(tags):
                raise ValueError('surface tag outside the tag list')
            if tags[t] not in names:
                names.append(tags[t])
    return names


def read_lwo2(data, form_end):
    layers = [Layer()]
    seen_layer = False
    tags = []
    tag_offset = 0
    surfaces = []
    clips = envelopes = 0
    for cid, start, end in chunks(data, 12, form_end):
        layer = layers[-1]
        c = Cursor(data, start, end)
        if cid == 'LAYR':
            if seen_layer:
                layers.append(Layer())
            seen_layer = True
        elif cid == 'PNTS':
            if len(data) < end:
                raise ValueError('short points')
            layer.point_offset = layer.points
            layer.points += (end - start) // 12
        elif cid == 'POLS' and end > start:
            c.u4()
            layer.polygon_offset = len(layer.tags)
            while c.pos < end:
                try:
                    n = c.u2() & 0x3FF
                    corners = [c.vx() for _ in range(n)]
                except ValueError:
                    break
                layer.tags.append(0)
                layer.corners += [k + layer.point_offset for k in corners]
        elif cid == 'PTAG':
            if c.u4() == ident('SURF'):
                while c.pos < end:
                    polygon = c.vx() + layer.polygon_offset
                    tag = c.vx()
                    if 0 <= polygon < len(layer.tags):
                        layer.tags[polygon] = tag + tag_offset
        elif cid == 'TAGS' and end > start:
            tag_offset = len(tags)
            read_tags(data, start, end, tags)
        elif cid == 'SURF':
            surfaces.append(c.s0())
        elif cid == 'CLIP':
            clips += 1
        elif cid == 'ENVL':
            envelopes += 1
    return layers, tags, surfaces, clips, envelopes


LWOB_TEXTURES = {'CTEX', 'DTEX', 'STEX', 'RTEX', 'TTEX', 'LTEX', 'BTEX'}


def read_lwob(data, form_end):
    layer = Layer()
    tags = []
    surfaces = []
    clips = envelopes = 0
    for cid, start, end in chunks(data, 12, form_end):
        c = Cursor(data, start, end)
        if cid == 'PNTS':
            layer.point_offset = layer.points
            layer.points += (end - start) // 12
        elif cid == 'POLS':
            while c.pos < end:
                try:
                    n = c.u2()
                    corners = [c.u2() for _ in range(n)]
                    surface = c.i2()
                    if surface < 0:
                        c.u2()
                except ValueError:
                    break
                layer.tags.append(abs(surface) - 1)
                layer.corners += [k + layer.point_offset for k in corners]
        elif cid == 'SRFS':
            read_tags(data, start, end, tags)
        elif cid == 'SURF':
            surfaces.append(c.s0())
            texture = False
            for sid, s, e in sub_chunks(data, c.pos, end):
                if sid in LWOB_TEXTURES:
                    texture = True
                elif sid == 'RIMG' or (sid == 'TIMG' and texture):
                    clips += 1
                elif sid == 'TVEL' and texture:
                    envelopes += 3
    return [layer], tags, surfaces, clips, envelopes


def counts(path):
    data = open(path, 'rb').read()
    if len(data) < 12 or data[0:4] != b'FORM':
        return None
    form_end = struct.unpack('>I', data[4:8])[0]
    kind = data[8:12]
    if kind in (b'LWO2', b'LXOB'):
        layers, tags, surfaces, clips, envelopes = read_lwo2(data, form_end)
    elif kind == b'LWOB':
        layers, tags, surfaces, clips, envelopes = read_lwob(data, form_end)
    else:
        return None
    for layer in layers:
        if any(k < 0 or k >= layer.points for k in layer.corners):
            raise ValueError('corner outside the points')
    surfaces = surfaces_after_resolving(surfaces, tags, layers)
    return (len(layers), [layer.points for layer in layers],
            [len(layer.tags) for layer in layers], len(surfaces), clips, envelopes)


# ---- Envelopes --------------------------------------------------------------------------

class Key:
    def __init__(self, time, value, shape='LINE', tcb=(0, 0, 0), params=(0, 0, 0, 0)):
        self.time, self.value, self.shape = time, value, shape
        self.tension, self.continuity, self.bias = tcb
        self.params = list(params) + [0] * (4 - len(params))


def outgoing(keys, i):
    k0, k1 = keys[i], keys[i + 1]
    kp = keys[i - 1] if i > 0 else None
    d = k1.value - k0.value
    if k0.shape == 'TCB ':
        a = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias)
        b = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias)
        if kp:
            return (k1.time - k0.time) / (k1.time - kp.time) * (a * (k0.value - kp.value) + b * d)
        return b * d
    if k0.shape == 'LINE':
        if kp:
            return (k1.time - k0.time) / (k1.time - kp.time) * (k0.value - kp.value + d)
        return d
    if k0.shape in ('HERM', 'BEZI'):
        return k0.params[1] * ((k1.time - k0.time) / (k1.time - kp.time) if kp else 1)
    if k0.shape == 'BEZ2':
        span = k1.time - k0.time
        return k0.params[3] * span / k0.params[2] if abs(k0.params[2]) > 1e-5 else k0.params[3] * span * 1e5
    return 0.0


def incoming(keys, i):
    k0, k1 = keys[i], keys[i + 1]
    kn = keys[i + 2] if i + 2 < len(keys) else None
    d = k1.value - k0.value
    if k1.shape == 'TCB ':
        a = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias)
        b = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias)
        if kn:
            return (k1.time - k0.time) / (kn.time - k0.time) * (b * (kn.value - k1.value) + a * d)
        return a * d
    if k1.shape == 'LINE':
        if kn:
            return (k1.time - k0.time) / (kn.time - k0.time) * (kn.value - k1.value + d)
        return d
    if k1.shape in ('HERM', 'BEZI'):
        return k1.params[0] * ((k1.time - k0.time) / (kn.time - k0.time) if kn else 1)
    if k1.shape == 'BEZ2':
        span = k1.time - k0.time
        return k1.params[1] * span / k1.params[0] if abs(k1.params[0]) > 1e-5 else k1.params[1] * span * 1e5
    return 0.0


def bezier(p0, p1, p2, p3, s):
    c = 3 * (p1 - p0)
    b = 3 * (p2 - p1) - c
    a = p3 - p0 - c - b
    return p0 + c * s + b * s * s + a * s * s * s


def bez2(k0, k1, time):
    if k0.shape == 'BEZ2':
        x1, y1 = k0.time + k0.params[2], k0.value + k0.params[3]
    else:
        x1, y1 = k0.time + (k1.time - k0.time) / 3, k0.value + k0.params[1] / 3
    x2, y2 = k1.time + k1.params[0], k1.value + k1.params[1]
    lo, hi = 0.0, 1.0
    for _ in range(200):
        s = lo + (hi - lo) * 0.5
        x = bezier(k0.time, x1, x2, k1.time, s)
        if abs(time - x) <= 1e-7:
            break
        if x > time:
            hi = s
        else:
            lo = s
    return bezier(k0.value, y1, y2, k1.value, s)


def evaluate(keys, pre, post, time):
    if not keys:
        return 0.0
    if len(keys) == 1:
        return keys[0].value
    first, last = keys[0], keys[-1]
    offset = 0.0

    def wrap(t):
        r = last.time - first.time
        if r == 0:
            return first.time, 0
        c = math.floor((t - first.time) / r)
        return t - c * r, c

    for outside, behaviour in ((time < first.time, pre), (time > last.time, post)):
        if not outside:
            continue
        before = time < first.time
        if behaviour == 0:
            return 0.0
        if behaviour == 2:
            time, _ = wrap(time)
        elif behaviour == 3:
            time, c = wrap(time)
            if c % 2:
                time = first.time + last.time - time
        elif behaviour == 4:
            time, c = wrap(time)
            offset = (last.value - first.value) * c
        elif behaviour == 5:
            if before:
                return first.value + (time - first.time) * outgoing(keys, 0) / (keys[1].time - first.time)
            p = keys[-2]
            return last.value + (time - last.time) * incoming(keys, len(keys) - 2) / (last.time - p.time)
        else:
            return first.value if before else last.value
        break
    i = 0
    while i + 2 < len(keys) and keys[i + 1].time < time:
        i += 1
    k0, k1 = keys[i], keys[i + 1]
    if time == k0.time:
        return k0.value + offset
    if time == k1.time:
        return k1.value + offset
    t = (time - k0.time) / (k1.time - k0.time)
    if k1.shape == 'LINE':
        return k0.value + (k1.value - k0.value) * t + offset
    if k1.shape == 'STEP':
        return k0.value + offset
    if k1.shape == 'BEZ2':
        return bez2(k0, k1, time) + offset
    if k1.shape in ('TCB ', 'HERM', 'BEZI'):
        h1 = 2 * t ** 3 - 3 * t ** 2 + 1
        h2 = 3 * t ** 2 - 2 * t ** 3
        h3 = t ** 3 - 2 * t ** 2 + t
        h4 = t ** 3 - t ** 2
        return h1 * k0.value + h2 * k1.value + h3 * outgoing(keys, i) + h4 * incoming(keys, i) + offset
    return offset


# Envelopes: keys in file order (the reader sorts them), pre and post behaviours.
ENVELOPES = [
    ([Key(0, 0), Key(1, 1, 'TCB '), Key(2, 3, 'TCB '), Key(4, -1, 'TCB ')], 1, 1),
    ([Key(0, 1, 'TCB ', (0.5, -0.3, 0.2)), Key(1, 4, 'TCB ', (-0.5, 0.4, -0.6)),
      Key(3, 2, 'TCB ', (0.2, 0.2, 0.2))], 5, 5),
    ([Key(0, 0, 'HERM', params=(0, 2)), Key(1, 2, 'HERM', params=(-1, 3)),
      Key(2, 0, 'HERM', params=(1, 0))], 2, 4),
    ([Key(0, 0, 'BEZI', params=(0, 1)), Key(2, 5, 'BEZI', params=(4, -2)),
      Key(3, 1, 'BEZI', params=(2, 0))], 3, 3),
    ([Key(0, 0, 'BEZ2', params=(-0.2, 0, 0.3, 1)), Key(1, 2, 'BEZ2', params=(-0.3, -1, 0.2, 0.5)),
      Key(2, 1, 'BEZ2', params=(-0.4, 0.5, 0.4, 0))], 4, 2),
    ([Key(0, 2, 'BEZI', params=(0, 3)), Key(1, 4, 'BEZ2', params=(-0.25, 0.5, 0, 0))], 1, 5),
    ([Key(2, 5), Key(0, 1, 'STEP'), Key(1, 3, 'STEP'), Key(3, 0, 'LINE')], 0, 1),
    ([Key(0, 1), Key(1, 2, 'HERM', params=(1, 1)), Key(2, 0, 'TCB ')], 7, 9),
]
TIMES = [-2.5, -0.75, 0, 0.1, 0.5, 0.9, 1, 1.3, 1.75, 2, 2.6, 3, 3.4, 4.5, 7.25]


def envelope_chunk(index, keys, pre, post):
    def sub(cid, body):
        pad = b'\0' if len(body) % 2 else b''
        return cid.encode('latin-1') + struct.pack('>H', len(body)) + body + pad

    body = struct.pack('>H', index)
    body += sub('TYPE', struct.pack('>H', 0x0301))
    body += sub('PRE ', struct.pack('>H', pre)) + sub('POST', struct.pack('>H', post))
    for k in keys:
        body += sub('KEY ', struct.pack('>ff', k.time, k.value))
        if k.shape == 'TCB ':
            floats = (k.tension, k.continuity, k.bias)
        elif k.shape in ('HERM', 'BEZI', 'BEZ2'):
            floats = tuple(k.params)
        else:
            floats = ()
        body += sub('SPAN', k.shape.encode('latin-1') + struct.pack('>%df' % len(floats), *floats))
    return b'ENVL' + struct.pack('>I', len(body)) + body + (b'\0' if len(body) % 2 else b'')


def write_envelopes(folder):
    chunks_bytes = b''
    lines = []
    for n, (keys, pre, post) in enumerate(ENVELOPES, 1):
        # The file's floats are single precision, and a key keeps only what its span gives.
        def single(v):
            return struct.unpack('>f', struct.pack('>f', v))[0]
        stored = [Key(single(k.time), single(k.value), k.shape,
                      tuple(map(single, (k.tension, k.continuity, k.bias)))
                      if k.shape == 'TCB ' else (0, 0, 0),
                      tuple(map(single, k.params)) if k.shape in ('HERM', 'BEZI', 'BEZ2')
                      else (0, 0, 0, 0))
                  for k in keys]
        ordered = sorted(stored, key=lambda k: k.time)
        chunks_bytes += envelope_chunk(n, keys, pre, post)
        for t in TIMES:
            lines.append('%d %r %r' % (n, t, evaluate(ordered, pre, post, t)))
    data = b'FORM' + struct.pack('>I', len(chunks_bytes) + 4) + b'LWO2' + chunks_bytes
    open(os.path.join(folder, 'envelopes.lwo'), 'wb').write(data)
    open(os.path.join(folder, 'envelopes.txt'), 'w').write('\n'.join(lines) + '\n')


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == 'counts':
        for path in sys.argv[2:]:
            try:
                result = counts(path)
            except (ValueError, struct.error):
                result = None
            if result is None:
                print('%s\t0' % path)
            else:
                layers, points, polygons, surfaces, clips, envelopes = result
                print('%s\t1\t%d\t%s\t%s\t%d\t%d\t%d' % (
                    path, layers, ','.join(map(str, points)), ','.join(map(str, polygons)),
                    surfaces, clips, envelopes))
    elif len(sys.argv) == 3 and sys.argv[1] == 'envelopes':
        write_envelopes(sys.argv[2])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == '__main__':
    main()
