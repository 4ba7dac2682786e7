#!/usr/bin/env python3
"""The render on each instruction set the processor offers, against memcpy
and OpenCV in the same process.

A 3840x2160 RGBA frame, random colour and partial alpha, Repeat, into a
given array (out=), on two threads: ours over a copy of the same frame in
two threads (numpy's copyto on two halves; it releases the GIL), and over
cv2.warpAffine with BORDER_WRAP into dst=. Then one thread against two,
and a blurred 1080p frame of 16 samples over 16 single renders. Each set
runs in a child process of its own under PANTOGLIDE_ISA, since a process
chooses its set once. Medians of paired runs.

    PYTHONPATH=build/dev/python bench/isa_bench.py
"""
import math
import os
import statistics
import subprocess
import sys
import threading
import time

import numpy as np

ROUNDS = 9
HEIGHT, WIDTH = 2160, 3840
SETS = ("baseline", "avx2", "avx512")


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def paired(*runs):
    for run in runs:
        run()
    times = [[seconds(run) for run in runs] for _ in range(ROUNDS)]
    return [statistics.median(t[i] for t in times) for i in range(len(runs))]


def copy_in_two(source, target):
    half = source.shape[0] // 2
    worker = threading.Thread(target=np.copyto, args=(target[:half], source[:half]))
    worker.start()
    np.copyto(target[half:], source[half:])
    worker.join()


def picture(dtype, rng, height=HEIGHT, width=WIDTH):
    if dtype == np.float32:
        return rng.random((height, width, 4), dtype=np.float32)
    return rng.integers(0, np.iinfo(dtype).max + 1, (height, width, 4), dtype=dtype)


def child():
    import cv2
    import pantoglide
    rng = np.random.default_rng(1)
    moves = [("10.5 px at 30 degrees", 10.5, 30.0), ("ties", math.sqrt(0.5), 135.0)]
    for dtype, name in [(np.uint8, "8"), (np.uint16, "16"), (np.float32, "float")]:
        image = picture(dtype, rng)
        out, copied, dst = np.empty_like(image), np.empty_like(image), np.empty_like(image)
        for label, distance, direction in moves:
            dx = math.sin(math.radians(direction)) * distance
            dy = -math.cos(math.radians(direction)) * distance
            matrix = np.float32([[1, 0, dx], [0, 1, dy]])
            cv2.setNumThreads(2)

            def ours(threads):
                return lambda: pantoglide.render(image, distance=distance, direction=direction,
                                                 tiling="repeat", threads=threads, out=out)

            two, one, copy, cv = paired(
                ours(2), ours(1), lambda: copy_in_two(image, copied),
                lambda: cv2.warpAffine(image, matrix, (WIDTH, HEIGHT), dst=dst,
                                       flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_WRAP))
            print(f"| {pantoglide.instruction_set} | {name} | {label} | {two * 1000:.2f} | "
                  f"{copy * 1000:.2f} | {two / copy:.2f} | {cv * 1000:.2f} | {two / cv:.2f} | "
                  f"{one / two:.2f} |", flush=True)
    rng = np.random.default_rng(2)
    for dtype, name in [(np.uint8, "8"), (np.uint16, "16"), (np.float32, "float")]:
        image = picture(dtype, rng, 1080, 1920)
        out = np.empty_like(image)
        move = dict(distance=10.5, direction=30.0, speed=240.0, time=0.5, tiling="repeat",
                    threads=2, out=out)
        single, blurred = paired(
            lambda: pantoglide.render(image, **move),
            lambda: pantoglide.render(image, motion_blur=True, samples=16, **move))
        print(f"blur | {pantoglide.instruction_set} | {name} | {single * 1000:.2f} | "
              f"{blurred * 1000:.2f} | {blurred / (16 * single):.2f} |", flush=True)


def main():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), "unknown")
    print(f"processor: {model}; {os.cpu_count()} processors, "
          f"{len(os.sched_getaffinity(0))} for this run")
    print(f"{WIDTH}x{HEIGHT} RGBA, random colour and alpha, Repeat, out=, 2 threads; "
          f"medians of {ROUNDS} paired runs")
    print("| set | depth | move | ours ms | memcpy ms | ours/memcpy | OpenCV ms | ours/OpenCV "
          "| 1 -> 2 threads |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|")
    blur_lines = []
    for name in SETS:
        run = subprocess.run([sys.executable, __file__, "--child"], capture_output=True,
                             text=True, env={**os.environ, "PANTOGLIDE_ISA": name})
        if run.returncode != 0:
            print(f"| {name} | not run: {run.stderr.strip().splitlines()[-1]} |")
            continue
        for line in run.stdout.splitlines():
            if line.startswith("blur | "):
                blur_lines.append("| " + line[len("blur | "):])
            else:
                print(line)
    print()
    print("motion blur at 1920x1080, 16 samples, 2 threads (10.5 px at 30 degrees plus "
          "240 px/s, Repeat, out=)")
    print("| set | depth | one render ms | blurred ms | blurred / (16 x one) |")
    print("|---|---|---:|---:|---:|")
    for line in blur_lines:
        print(line)


if __name__ == "__main__":
    if sys.argv[1:] == ["--child"]:
        child()
    else:
        main()
