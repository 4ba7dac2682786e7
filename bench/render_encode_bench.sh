#!/usr/bin/env bash
# Render + encode of a 1080p 48-frame loop to .mp4 through pantoglide,
# against ffmpeg alone encoding the same frames from raw RGBA with the same
# settings, in one run: the ratio of the medians of five paired runs.
set -euo pipefail
pantoglide=$(realpath "${1:-build/dev/tools/pantoglide/pantoglide}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 1 -pix_fmt rgba card.png
move=(--frames 0-47 --speed 40 --tiling repeat --fps 24)
# The same frames, rendered once and kept raw for ffmpeg alone.
"$pantoglide" render card.png "frame_##.png" "${move[@]}" > /dev/null
ffmpeg -v error -y -framerate 24 -i frame_%02d.png -f rawvideo -pix_fmt rgba frames.rgba

seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
ours=(); alone=()
for _ in 1 2 3 4 5; do
  ours+=("$(seconds "$pantoglide" render card.png out.mp4 "${move[@]}" --force)")
  alone+=("$(seconds ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -r 24 -i frames.rgba \
    -vf "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv" \
    -c:v libx264 -pix_fmt yuv420p -crf 16 -preset medium \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv ref.mp4)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
o=$(median "${ours[@]}"); a=$(median "${alone[@]}")
echo "render+encode 1080p x 48 frames (.mp4, crf 16, medium), $(nproc) cores:"
echo "  pantoglide render: ${o} s, ffmpeg alone on the same raw frames: ${a} s, ratio $(echo "scale=2; $o / $a" | bc)"
