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

# Motion blur: one 4K frame moving 40 px a frame, written as a TIFF, with
# and without the default blur (180 degrees, 16 samples); medians of three
# paired runs of the whole command, reading and writing included.
ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=24 -frames:v 1 -pix_fmt rgba card4k.png
moving=(card4k.png frame4k.tif --speed 960 --frame 3 --force)
sharp=(); blurred=()
for _ in 1 2 3; do
  sharp+=("$(seconds "$pantoglide" render "${moving[@]}")")
  blurred+=("$(seconds "$pantoglide" render "${moving[@]}" --motion-blur)")
done
median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
s=$(median3 "${sharp[@]}"); b=$(median3 "${blurred[@]}")
echo "motion blur, one 3840x2160 8-bit frame to .tif, $(nproc) cores:"
echo "  without: ${s} s, --motion-blur (16 samples): ${b} s, ratio $(echo "scale=2; $b / $s" | bc)"
