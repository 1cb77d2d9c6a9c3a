#!/usr/bin/python3
"""Draws Gorotta's pictures and program icon and writes them to assets/ as BMP files.

Every figure is ASCII art, '#' = figure pixel, anything else = white background, so the
art can be reviewed as text. The COM poses are produced from the player poses by code.

  draw_assets.py [--out DIR] [--check]

--check prints each picture's rectangle count and bounding box next to the reference
values instead of only writing the files.
"""

import argparse
import os
import struct
import sys

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)

# The standard 16-colour palette, in palette order.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# (count, bound) the outline of each picture is tuned to.
REFERENCE = [
    (9, (8, 1, 16, 22)),
    (145, (4, 6, 74, 31)),
    (58, (5, 1, 22, 60)),
    (58, (5, 1, 30, 60)),
    (55, (1, 1, 30, 60)),
    (45, (5, 1, 22, 60)),
    (46, (3, 18, 23, 58)),
    (60, (0, 10, 21, 60)),
    (58, (10, 1, 27, 60)),
    (58, (2, 1, 27, 60)),
    (55, (2, 1, 31, 60)),
    (45, (10, 1, 27, 60)),
    (46, (9, 18, 29, 58)),
    (60, (11, 10, 32, 60)),
]


# --- pictures as lists of rows of booleans ---------------------------------------------

def blank(width, height):
    return [[False] * width for _ in range(height)]


def paint_art(grid, top, art):
    """Paints ASCII art rows into grid, the first art row at row `top`."""
    for dy, line in enumerate(art.strip('\n').split('\n')):
        line = line.rstrip().rstrip('.')
        if len(line) > len(grid[0]):
            raise ValueError(f'art row {top + dy} is wider than the picture: {line!r}')
        for x, ch in enumerate(line):
            if ch == '#':
                grid[top + dy][x] = True


def from_art(width, height, top, art):
    grid = blank(width, height)
    paint_art(grid, top, art)
    return grid


def add_triangle(grid, left):
    """The life-gauge triangle over a fighter's head: rows 1-16, 16 pixels wide at the top."""
    for y in range(1, 17):
        inset = (y - 1) // 2
        for x in range(left + inset, left + 16 - inset):
            grid[y][x] = True


def mirror(grid):
    return [list(reversed(row)) for row in grid]


def shift_right(grid, dx):
    return [[False] * dx + row[:len(row) - dx] for row in grid]


def shear(grid, bottom, step):
    """Slants a picture to the right: every `step` rows above `bottom` move one pixel."""
    out = blank(len(grid[0]), len(grid))
    for y, row in enumerate(grid):
        dx = max(0, (bottom - y) // step)
        for x, on in enumerate(row):
            if on and x + dx < len(row):
                out[y][x + dx] = True
    return out


# --- the banding rule, to tune the art against the reference table ----------------------

def band(grid):
    rects = []
    prev = None
    start = 0

    def flush(runs, top, bottom):
        for left, right in runs:
            rects.append((left, top, right, bottom))

    for y, row in enumerate(grid + [[False] * len(grid[0])]):
        runs = []
        x = 0
        while x < len(row):
            if row[x]:
                s = x
                while x < len(row) and row[x]:
                    x += 1
                runs.append((s, x))
            else:
                x += 1
        if runs != prev:
            if prev:
                flush(prev, start, y)
            prev = runs
            start = y
    if not rects:
        return rects, (0, 0, 0, 0)
    bound = (min(r[0] for r in rects), min(r[1] for r in rects),
             max(r[2] for r in rects), max(r[3] for r in rects))
    return rects, bound


# --- BMP writers ----------------------------------------------------------------------

def _bmp(width, height, bits, palette, rows_bytes):
    stride = (width * bits + 31) // 32 * 4
    body = b''.join(r.ljust(stride, b'\0') for r in reversed(rows_bytes))  # bottom-up
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(pal)
    header = struct.pack('<2sIHHI', b'BM', offset + len(body), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(body),
                       3780, 3780, len(palette), len(palette))
    return header + info + pal + body


def bmp24(colors):
    rows = [b''.join(struct.pack('<BBB', b, g, r) for r, g, b in row) for row in colors]
    return _bmp(len(colors[0]), len(colors), 24, [], rows)


def bmp4(colors):
    rows = []
    for row in colors:
        idx = [PALETTE16.index(c) for c in row]
        if len(idx) % 2:
            idx.append(0)
        rows.append(bytes(idx[i] << 4 | idx[i + 1] for i in range(0, len(idx), 2)))
    return _bmp(len(colors[0]), len(colors), 4, PALETTE16, rows)


def colorize(grid, ink):
    return [[ink if on else WHITE for on in row] for row in grid]


# --- the art ------------------------------------------------------------------------------

# Picture 0: a tapered bar over a round dot.
EXCLAMATION = """
..........####
.........######
........########
........########
........########
........########
.........######
.........######
.........######
..........####
..........####
...........##
...........##


..........####
.........######
.........######
.........######
.........######
..........####
"""

# Picture 1: the glyphs of "Fight!", drawn upright for rows 6-30 and slanted by code.
GLYPHS = {
    'F': """
############
############
############
####......##
####......##
####.......#
####
##########
##########
##########
####
####
####
####
####
####
####
####
####
####
""",
    'i': """
.###
####
###.


####
####
####
####
####
####
####
####
####
####
####
####
####
####
####
""",
    'g': """





...######.##
..#######.##
.####....###
####.....###
####.....###
####.....###
####.....###
####....####
####.....###
.####...####
..##########
...#########
.........###
........####
.###....####
####....####
.####..####.
..########..
...######...
....####....
""",
    'h': """
####
####
####
####
####
####
####.#####
##########
#####..####
####....###
####....###
####....###
####....###
####....###
####....###
####....###
####....###
####....###
####....###
####....###
""",
    't': """


..####
..####
..####
..####
########
########
..####
..####
..####
..####
..####
..####
..####
..####
..####
..####..#
..####.##
...#####
""",
    '!': """
.####
#####
#####
####.
####.
####.
####.
###..
###..
###..
###..
##...
##...
##...
##...


###..
###..
###..
""",
}

# Left column of each glyph in the upright drawing.
FIGHT_LAYOUT = [('F', 3), ('i', 17), ('g', 23), ('h', 37), ('t', 51), ('!', 61)]


def draw_banner():
    grid = blank(78, 33)
    for ch, left in FIGHT_LAYOUT:
        for dy, line in enumerate(GLYPHS[ch][1:].split('\n')):
            for dx, c in enumerate(line.rstrip()):
                if c == '#':
                    grid[6 + dy][left + dx] = True
    return shear(grid, 30, 3)


# Rows 22-59 of the standing guard, facing right: lead fist up in front of the chin.
GUARD_TOP = """
...........####
..........######
..........#######
..........#######
..........######
...........#####
............###
.........######...####
........########..####
........#########.####
........##########.##
........#########..##
........#########.##
........###########
........##########
.........########
.........#######
.........#######
.........#######
.........#######
.........########
"""

GUARD_LEGS = """
........#########
........####.####
........####..####
.......####...####
.......####....####
.......###.....####
......####......####
......###.......####
......###........###
......###........###
.....###.........###
.....###.........###
.....###.........###
.....###........####
.....###.........####
.....####........#####
.....#####.......#####
"""

STEP_LEGS = """
.........#########
.........########
.........###.####
.........###.####
.........###.####
.........###.###
.........###.###
.........###.###
..........##.###
..........##.###
..........##.###
.........###.###
.........###.###
.........###.###
.........###.###
.........###.####
.........####.#####
"""

PUNCH = """
...........####
..........######
..........#######
..........########
..........######.###
...........#####.###
............###..###
.........######..##.......####
........######################
........######################
........######################
........#######...........####
........#######
........########
.........######
.........#######
.........#######
.........#######
.........########
.........#######
.........########
"""

KICK = """
..........####
.........######
.........#######
.........########
.........######...###
..........#####...###
...........###...###
........#######.###
......##########.##
....###########.##
..###.########
.##...########
.#....########
.#....########..........##
......#########........###
......########################
......########################
......######################
......#######
......######
......#####
......####
.....#####
.....####
....#####
....####
....#####
....####
...#####
...####
...####
...#####
...####
....###
...###
...#######
..#########
..#########
"""

KNOCKED_OUT = """
....####
...######
...#######
...#######
...######
....#####.....##
.....###.....###
......###...###
......#########
......########
.......#######
.......#######
........#######
........#######
.........#######
.........#######
..........#######
..........########
..........####.####
..........####..####
...........####.####
...........####..####
...........####..####
............####.####
............####..####
............####..####
.............####.####
.............####..###
.............####..###
..............###..###
..............###..###
..............###...###
..............###...###
..............####..###
..............#####.###
...............####.###
....................###
...................####
...................####
..................#####
"""

VICTORY = """
.###
#####
#####
#####
.####
.###
..###
..###
..###....####
...###..######
...###..######
...###..######
....###..####
....###...##
....##########
.....##########
......##########
.......#######.##
.......#######.##
.......#######..##
.......#######..##
.......#######..##
.......#######..###
.......#######..###
......#########
.......#######
.......########
......##########
......####.####
......####..####
.....####...####
.....####....####
....####.....####
....####......####
...####.......####
...####........####
..####.........####
..####..........####
.####...........####
.####............####
.#####..........#####
.#####..........#####
.####............####
.####............####
.###.............####
.####............####
.####............####
.######.........#####
.######.........#####
.######.........#####
"""


def player_pose(top, legs=None):
    grid = blank(32, 60)
    add_triangle(grid, 5)
    paint_art(grid, 22, top)
    if legs is not None:
        paint_art(grid, 22 + len(top.strip('\n').split('\n')), legs)
    return grid


def pictures():
    """Returns the fourteen pictures as (grid, ink, bits)."""
    exclamation = from_art(32, 23, 1, EXCLAMATION)
    banner = draw_banner()
    guard = player_pose(GUARD_TOP, GUARD_LEGS)
    punch = player_pose(PUNCH, GUARD_LEGS)
    kick = player_pose(KICK)
    step = player_pose(GUARD_TOP, STEP_LEGS)
    knocked_out = from_art(32, 60, 18, KNOCKED_OUT)
    victory = from_art(32, 60, 10, VICTORY)
    player = [guard, punch, kick, step, knocked_out]
    grids = [exclamation, banner] + player + [victory] + [mirror(g) for g in player] + [
        shift_right(victory, 11)]
    out = []
    for i, g in enumerate(grids):
        out.append((g, RED if i == 1 else BLACK, 4 if i == 1 else 24))
    return out


# The program icon: a fighter in guard under a red triangle, on white.
ICON = """
................................
.......RRRRRRRRRRRRRRRRRR.......
........RRRRRRRRRRRRRRRR........
.........RRRRRRRRRRRRRR.........
..........RRRRRRRRRRRR..........
...........RRRRRRRRRR...........
............RRRRRRRR............
.............RRRRRR.............
..............RRRR..............
...............RR...............
................................
..............KKKK..............
.............KKKKKK.............
.............KKKKKK.............
..............KKKK..............
............KKKKKKKK.KKK........
...........KKKKKKKKKKKKK........
..........KKKKKKKKKK............
..........KK.KKKKKK.............
.........KK..KKKKKK.............
.........KK..KKKKKK.............
.............KKKKKKK............
............KKKK.KKKK...........
...........KKKK...KKKK..........
..........KKKK.....KKKK.........
.........KKKK.......KKKK........
........KKKK.........KKKK.......
.......KKKKK.........KKKKK......
......KKKKKK.........KKKKKK.....
................................
GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG
GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG
"""

ICON_COLORS = {'.': WHITE, 'R': RED, 'K': BLACK, 'G': (128, 128, 128)}


def icon():
    rows = ICON.strip('\n').split('\n')
    assert len(rows) == 32 and all(len(r) == 32 for r in rows), 'icon must be 32 x 32'
    return [[ICON_COLORS[c] for c in r] for r in rows]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  '..', '..', 'assets'))
    ap.add_argument('--check', action='store_true')
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    ok = True
    for i, (grid, ink, bits) in enumerate(pictures()):
        colors = colorize(grid, ink)
        data = bmp4(colors) if bits == 4 else bmp24(colors)
        with open(os.path.join(args.out, f'pic{i:02d}.bmp'), 'wb') as f:
            f.write(data)
        rects, bound = band(grid)
        want = REFERENCE[i]
        same = (len(rects), bound) == want
        ok &= same and len(rects) <= 146
        if args.check:
            print(f'{i:2d} count {len(rects):3d} bound {bound}  want {want[0]:3d} {want[1]}'
                  f'{"" if same else "  <-- differs"}')
    with open(os.path.join(args.out, 'icon.bmp'), 'wb') as f:
        f.write(bmp4(icon()))
    return 0 if ok or not args.check else 1


if __name__ == '__main__':
    sys.exit(main())
