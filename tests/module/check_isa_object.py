#!/usr/bin/env python3
"""Fails if the AVX2 samplers' object could lend AVX2 code to the rest of
the program.

Functions an object defines as global or weak may be picked by the linker
for every caller in the program: one built for AVX2 there would then run on
processors without it. So every function the object shares must be free of
AVX instructions (the baseline copies of shared inline functions that an
unoptimised build emits are fine), and nothing of the sampler set's own
namespace may be shared at all. Data (tables) may be shared: it holds no
instructions.

Usage: check_isa_object.py OBJECT...  (the samplers_avx2 object is picked)
"""
import re
import subprocess
import sys

objects = [o for arg in sys.argv[1:] for o in arg.split(";")]
avx2 = [o for o in objects if "samplers_avx2" in o]
if len(avx2) != 1:
    sys.exit(f"expected one samplers_avx2 object among {objects}")
obj = avx2[0]

shared = []
for line in subprocess.run(["nm", "--defined-only", obj], check=True, capture_output=True,
                           text=True).stdout.splitlines():
    parts = line.split()
    if len(parts) == 3 and parts[1] in "TWi":
        shared.append(parts[2])

# Each function's instructions, by symbol.
code = {}
current = None
for line in subprocess.run(["objdump", "-d", "--no-show-raw-insn", obj], check=True,
                           capture_output=True, text=True).stdout.splitlines():
    label = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
    if label:
        current = label.group(1)
        code[current] = []
    elif current and "\t" in line:
        code[current].append(line.split("\t", 1)[1].strip())

problems = []
for symbol in shared:
    if "zq_samplers" in symbol:
        problems.append(f"{symbol}: the sampler set's own code is shared")
        continue
    avx = [i for i in code.get(symbol, []) if "%ymm" in i or re.match(r"v[a-z0-9]+\s", i)]
    if avx:
        problems.append(f"{symbol}: shared and built with AVX ({avx[0]})")

if problems:
    sys.exit("the AVX2 object lends AVX2 code:\n  " + "\n  ".join(problems))
print(f"the AVX2 object shares {len(shared)} function(s), none built with AVX")
