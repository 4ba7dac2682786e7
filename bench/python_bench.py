#!/usr/bin/env python3
"""pantoglide.render against cv2.warpAffine on the same 4K RGBA array.

Both move the picture by the same offset with bilinear resampling and wrap
what the move uncovers (Repeat, BORDER_WRAP), on two threads; random colour
and partial alpha. OpenCV blends colour without alpha weighting, so it does
less work per pixel: it is the speed to reach, not the same result. Medians
of paired runs, in one process; ratios are ours over OpenCV's. Each case is
measured twice: into a new array per call, and into one the caller gives
(our out=, OpenCV's dst=), which touches no new pages from call to call.
Then motion blur against single renders: N samples at 1080p, each call
into a given array, over N times one unblurred render of the same move.

    PYTHONPATH=build/dev/python bench/python_bench.py
"""
import math
import statistics
import time

import cv2
import numpy as np

import pantoglide

ROUNDS = 7
HEIGHT, WIDTH = 2160, 3840


def picture(dtype, rng, height=HEIGHT, width=WIDTH):
    if dtype == np.float32:
        image = rng.random((height, width, 4), dtype=np.float32)
    else:
        image = rng.integers(0, np.iinfo(dtype).max + 1, (height, width, 4), dtype=dtype)
    return image


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def paired(ours, theirs):
    pairs = [(seconds(ours), seconds(theirs)) for _ in range(ROUNDS)]
    return statistics.median(p[0] for p in pairs), statistics.median(p[1] for p in pairs)


def main():
    rng = np.random.default_rng(1)
    print(f"{WIDTH}x{HEIGHT} RGBA, random colour and alpha, Repeat / BORDER_WRAP; "
          f"medians of {ROUNDS} paired runs")
    import platform
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), platform.processor())
    print(f"processor: {model}")
    print("| move | depth | threads | ours ms | OpenCV ms | ours/OpenCV "
          "| out= ms | dst= ms | ours/OpenCV, out= |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    moves = [("10.5 px at 30 degrees", 10.5, 30.0),
             ("ties: (0.5, 0.5) px", math.sqrt(0.5), 135.0)]
    for dtype, name in [(np.uint8, "8"), (np.uint16, "16"), (np.float32, "float")]:
        image = picture(dtype, rng)
        ours_out, cv_out = np.empty_like(image), np.empty_like(image)
        for label, distance, direction in moves:
            # The effect moves the picture by distance along direction
            # (clockwise from up); OpenCV's matrix maps source to output.
            dx = math.sin(math.radians(direction)) * distance
            dy = -math.cos(math.radians(direction)) * distance
            matrix = np.float32([[1, 0, dx], [0, 1, dy]])
            for threads in (1, 2):
                cv2.setNumThreads(threads)

                def ours(out=None):
                    return pantoglide.render(image, distance=distance, direction=direction,
                                             tiling="repeat", threads=threads, out=out)

                def theirs(dst=None):
                    return cv2.warpAffine(image, matrix, (WIDTH, HEIGHT), dst=dst,
                                          flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_WRAP)

                fresh = paired(ours, theirs)
                given = paired(lambda: ours(ours_out), lambda: theirs(cv_out))
                print(f"| {label} | {name} | {threads} | {fresh[0] * 1000:.1f} | "
                      f"{fresh[1] * 1000:.1f} | {fresh[0] / fresh[1]:.2f} | "
                      f"{given[0] * 1000:.1f} | {given[1] * 1000:.1f} | "
                      f"{given[0] / given[1]:.2f} |")
    blur()
    keyed_blur()


def blur():
    """N blurred samples against N single renders: the blur's own cost."""
    rng = np.random.default_rng(2)
    height, width = 1080, 1920
    print()
    print(f"motion blur at {width}x{height}: a blurred frame of N samples over N single renders "
          f"of the same move (10.5 px at 30 degrees plus 240 px/s, Repeat, into given arrays); "
          f"medians of {ROUNDS} paired runs")
    print("| depth | threads | N | one render ms | blurred ms | blurred / (N x one) |")
    print("|---|---:|---:|---:|---:|---:|")
    for dtype, name in [(np.uint8, "8"), (np.uint16, "16"), (np.float32, "float")]:
        image = picture(dtype, rng, height, width)
        out = np.empty_like(image)
        for threads in (1, 2):
            for samples in (4, 16):
                move = dict(distance=10.5, direction=30.0, speed=240.0, time=0.5,
                            tiling="repeat", threads=threads, out=out)
                one, blurred = paired(
                    lambda: pantoglide.render(image, **move),
                    lambda: pantoglide.render(image, motion_blur=True, samples=samples, **move))
                print(f"| {name} | {threads} | {samples} | {one * 1000:.2f} | "
                      f"{blurred * 1000:.2f} | {blurred / (samples * one):.2f} |")


def keyed_blur():
    """A blurred frame whose move is keyed against the same kind of move
    unkeyed: each sample's controls come from the keys, in the same pass."""
    rng = np.random.default_rng(3)
    height, width = 2160, 3840
    print()
    print(f"keyed motion blur at {width}x{height}, 16 samples, 2 threads: Distance keyed "
          f"0@0:ease,400@1 against 200 px plus Speed 400 px/s, at 0.5 s, 30 degrees, Repeat; "
          f"medians of {ROUNDS} paired runs")
    print("| depth | unkeyed ms | keyed ms | keyed / unkeyed |")
    print("|---|---:|---:|---:|")
    for dtype, name in [(np.uint8, "8"), (np.uint16, "16"), (np.float32, "float")]:
        image = picture(dtype, rng, height, width)
        out = np.empty_like(image)
        common = dict(direction=30.0, time=0.5, tiling="repeat", threads=2, out=out,
                      motion_blur=True, samples=16)
        unkeyed, keyed = paired(
            lambda: pantoglide.render(image, distance=200.0, speed=400.0, **common),
            lambda: pantoglide.render(image, distance="0@0:ease,400@1", **common))
        print(f"| {name} | {unkeyed * 1000:.1f} | {keyed * 1000:.1f} | {keyed / unkeyed:.2f} |")


if __name__ == "__main__":
    main()
