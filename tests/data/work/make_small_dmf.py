#!/usr/bin/env python3
# Writes small.dmf, the fixture of the work-file golden tests, field by field as the format
# table lays it out: a shaped 4 x 3 grid at (-1.5, 2), pitch 0.5, integer heights in units of
# float32 0.001, a paint layer and a line layer (layer mode 5), underside -2.
import struct, sys
from pathlib import Path

unit = struct.unpack('<f', struct.pack('<f', 0.001))[0]
heights = [5000, 5000, 4500, 3000,
           5000, 1250, -250, 3000,
           5000, 5000, 4999, 3001]
paint = [0x00, 0x01, 0x82, 0x00,
         0x10, 0x21, 0x31, 0x00,
         0x00, 0x00, 0x40, 0xff]
lines = [0, 0, 12, 0,
         0, 15, 15, 0,
         0, 0, 0, 99]
out = bytearray(b'VELMOR' + b' ' * 10)
out += struct.pack('<12d', 1, 0, 0, 0, 1, 0, 0, 0, 1, -1.5, 2.0, 0.0)
out += struct.pack('<3i', 4, 3, 2)
out += struct.pack('<3d', 0.5, 0.5, unit)
out += struct.pack('<2i', 5, 0)
out += struct.pack('<12i', *heights)
out += bytes(paint)
out += struct.pack('<12i', *lines)
out += struct.pack('<3i', 0, 1, -2000)
Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).with_name('small.dmf')).write_bytes(out)
