#!/usr/bin/env python3
"""Fails if the core's objects built for a wider instruction set could lend
their code to the rest of the program, or if any of the core's code fuses a
multiply and an add.

Functions an object defines as global or weak may be picked by the linker
for every caller in the program: one built for AVX2 or AVX-512 there would
then run on processors without it. So in every object of the core, every
function it shares must be free of AVX instructions (the baseline copies of
shared inline functions that an unoptimised build emits are fine), and
nothing of an instruction set's own namespace may be shared at all. Data
(tables) may be shared: it holds no instructions.

The lanes' exactness arguments count every product and sum as rounded on
its own, so no object of the core may hold a fused multiply-add (AVX-512
includes them; -ffp-contract=off keeps the compilers from forming them).

Usage: check_isa_object.py OBJECT...  (the core's objects, ;-separated too)
"""
import re
import subprocess
import sys

objects = [o for arg in sys.argv[1:] for o in arg.split(";") if o]
wide = [o for o in objects if re.search(r"_avx(2|512)\.cpp\.o", o)]
# The samplers, the layout conversions and the blur's fold, for each set.
if len(wide) < 6:
    sys.exit(f"expected the six per-set objects among {objects}")

FUSED = re.compile(r"^v?f(n)?m(add|sub)")
SET_NAMESPACE = re.compile(r"::(avx2|avx512)::|zq_samplers::")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


problems = []
functions = 0
for obj in objects:
    shared = []
    for line in run("nm", "--defined-only", "-C", obj).splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "TWi":
            shared.append(parts[2])
    code = {}
    current = None
    for line in run("objdump", "-d", "-C", "--no-show-raw-insn", obj).splitlines():
        label = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if label:
            current = label.group(1)
            code[current] = []
        elif current and "\t" in line:
            code[current].append(line.split("\t", 1)[1].strip())
    for symbol, instructions in code.items():
        fused = [i for i in instructions if FUSED.match(i)]
        if fused:
            problems.append(f"{obj}: {symbol}: a fused multiply-add ({fused[0]})")
    for symbol in shared:
        functions += 1
        if SET_NAMESPACE.search(symbol):
            problems.append(f"{obj}: {symbol}: an instruction set's own code is shared")
            continue
        avx = [i for i in code.get(symbol, []) if re.search(r"%[yz]mm", i) or
               re.match(r"v[a-z0-9]+\s", i)]
        if avx:
            problems.append(f"{obj}: {symbol}: shared and built with AVX ({avx[0]})")

if problems:
    sys.exit("the core's objects lend wider code or fuse:\n  " + "\n  ".join(problems))
print(f"{len(objects)} objects share {functions} function(s), none built with AVX; "
      "nothing fused")
