#!/usr/bin/env bash
# The frei0r filter inside ffmpeg against ffmpeg without it, on the same
# clip decoded to RGBA: the milliseconds the filter adds to each frame and
# the frames a second it leaves, for a sub-pixel move and for a moving one
# blurred with 16 samples at 1080p, and for the sub-pixel move at 4K.
# Medians of paired runs in one script.
#
#   bench/frei0r_bench.sh [FREI0R_DIR]
set -euo pipefail
frei0r_dir=$(realpath "${1:-build/dev/frei0r}")
bench_dir=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' TERM
cd "$work"

frames=120
# shellcheck source=timing.sh
source "$bench_dir/timing.sh"

# Clips with motion and fine detail, encoded as players get them.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -frames:v "$frames" \
  -c:v libx264 -pix_fmt yuv420p clip.mp4
ffmpeg -v error -f lavfi -i "testsrc2=size=3840x2160:rate=30" -frames:v "$frames" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p clip4k.mp4

# Parameters in order (frei0r's 0..1 values, docs/frei0r_hosts.md): 3.5 px
# at 45 degrees, Mirror; then moving at 64 px a second with Repeat, blurred
# by a 180-degree shutter of 16 samples at 30 frames a second (the filter
# reads ffmpeg's times, which come in milliseconds, as seconds).
move="0.5|0.125|0.5|0.625|0|0.375|0.25|0.03|0.0546875"
blur="0.5|0.125|0.5|0.375|0.5|0.375|0.25|0.03|0.0546875|1"
run() { FREI0R_PATH="$frei0r_dir" ffmpeg -v error -i "$clip" -vf "$1" -f null -; }

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%Y-%m-%d); $frames frames each"
echo "| filter | ms a frame above decoding | frames a second |"
echo "|---|---:|---:|"
for name in move blur move4k; do
  params=$move clip=clip.mp4
  [ "$name" = blur ] && params=$blur
  [ "$name" = move4k ] && clip=clip4k.mp4
  with=() without=()
  for _ in 1 2 3 4 5; do
    with+=("$(seconds run "format=rgba,frei0r=filter_name=pantoglide:filter_params=$params")")
    without+=("$(seconds run "format=rgba")")
  done
  w=$(median "${with[@]}")
  o=$(median "${without[@]}")
  echo "| $name | $(echo "scale=1; ($w - $o) * 1000 / $frames" | bc) | $(echo "scale=1; $frames / ($w - $o)" | bc) |"
done
