#!/usr/bin/env bash
# What users feel around the samplers, each against a reference run here, in
# the same run: rendering and encoding against ffmpeg alone encoding the
# same frames, sequences against OpenImageIO alone writing the same frames,
# motion blur against no blur, peak memory against the frames' own size,
# and the command's start-up. Medians of paired runs; ratios are ours over
# the reference.
#
#   bench/render_encode_bench.sh [PANTOGLIDE] [SECTION...]
#
# SECTION: startup, memory, sequences, encode, blur (default: all).
set -euo pipefail
pantoglide=$(realpath "${1:-build/dev/tools/pantoglide/pantoglide}")
shift || true
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(startup memory sequences encode blur)
bench_dir=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' TERM
cd "$work"

wants() { [[ " ${sections[*]} " == *" $1 "* ]]; }
# shellcheck source=timing.sh
source "$bench_dir/timing.sh"
ratio() { echo "scale=2; $1 / $2" | bc; }
# Peak resident memory of a command's own process (not of the ffmpeg it
# starts), in MiB, read from /proc while it runs.
peak_mib() {
  "$@" > /dev/null 2>&1 &
  local pid=$! hwm=0 v
  while kill -0 "$pid" 2> /dev/null; do
    v=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2> /dev/null || true)
    [ -n "$v" ] && hwm=$v
    sleep 0.05
  done
  wait "$pid"
  echo $((hwm / 1024))
}
# The median of N paired runs of two commands given as strings; prints
# "ours reference ratio".
paired() {
  local n=$1 ours_cmd=$2 ref_cmd=$3 ours=() ref=()
  for _ in $(seq "$n"); do
    ours+=("$(seconds bash -c "$ours_cmd")")
    ref+=("$(seconds bash -c "$ref_cmd")")
  done
  local o r
  o=$(median "${ours[@]}")
  r=$(median "${ref[@]}")
  echo "$o $r $(ratio "$o" "$r")"
}
echo "$(nproc) cores ($(awk -F": " '/model name/ {print $2; exit}' /proc/cpuinfo)), $(date -u +%Y-%m-%d)"

if wants startup; then
  # Twenty runs each; the reference is a program that does nothing.
  for args in --version --help info; do
    t=()
    for _ in $(seq 20); do t+=("$(seconds "$pantoglide" $args)"); done
    echo "startup: pantoglide $args: $(median "${t[@]}") s"
  done
  t=()
  for _ in $(seq 20); do t+=("$(seconds /bin/true)"); done
  echo "startup: /bin/true: $(median "${t[@]}") s"
fi

if wants memory; then
  # One 8000x8000 float EXR frame (976 MiB in memory) moved by half a pixel:
  # the input and the output frames against the command's peak.
  oiiotool --pattern fill:topleft=0,0,0,1:topright=1,0,0,1:bottomleft=0,1,0,1:bottomright=0,0,1,1 \
    8000x8000 4 -d float -o big.exr
  frame_mib=$((8000 * 8000 * 16 / 1048576))
  peak=$(peak_mib "$pantoglide" render big.exr moved.exr --distance 0.5)
  echo "memory: 8000x8000 float EXR to EXR: peak ${peak} MiB, input + output frames $((2 * frame_mib)) MiB, working set $((peak - 2 * frame_mib)) MiB"
  # A 4K video to .mp4: decoded frames are kept up to 64 MiB beyond the
  # frames in flight (ffmpeg's own processes are not counted).
  ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=24 -frames:v 24 -c:v libx264 \
    -crf 16 -pix_fmt yuv420p clip24.mp4
  peak=$(peak_mib "$pantoglide" render clip24.mp4 moved24.mp4 --speed 40)
  echo "memory: 4K 24-frame H.264 to .mp4: peak ${peak} MiB (a frame is 32 MiB at 8 bits)"
fi

if wants sequences; then
  # 48 frames of 768x576 into a PNG and an EXR sequence, against oiiotool
  # writing the same frames (read from the same still each time).
  ffmpeg -v error -y -f lavfi -i testsrc2=size=768x576:rate=24 -frames:v 1 -pix_fmt rgba seq.png
  oiiotool seq.png -d half -o seq.exr
  for ext in png exr; do
    read -r o r q < <(paired 3 \
      "'$pantoglide' render seq.$ext out_####.$ext --frames 0-47 --speed 40 --force" \
      "oiiotool --frames 0-47 seq.$ext -o ref_####.$ext")
    echo "sequence: 48 frames 768x576 to .$ext: pantoglide ${o} s (default jobs), oiiotool alone ${r} s, ratio ${q}"
  done
fi

if wants encode; then
  move=(--speed 40 --tiling repeat --fps 24)
  x264=(-c:v libx264 -pix_fmt yuv420p -crf 16 -preset medium
        -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
  # ProRes as the command encodes it: 4444 with alpha, or 422 (Standard).
  prores=(-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le
          -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
  prores422=(-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le
             -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
  scale="scale=out_color_matrix=bt709:out_range=tv"
  # Renders INPUT with ARGS into OUTPUT (.mp4 or .mov), against ffmpeg alone
  # encoding the same rendered frames from raw RGBA with the same settings
  # (CODEC, its own arguments); prints "ours reference ratio".
  against() {
    local output=$1 input=$2
    shift 2
    local codec=("${x264[@]}")
    case "$output" in
      *.mov) codec=("${prores[@]}") ;;
    esac
    [[ " $* " == *" --prores 422 "* ]] && codec=("${prores422[@]}")
    local size
    size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 "$input")
    "$pantoglide" render "$input" "frame_##.png" --output-type 8 "$@" > /dev/null
    ffmpeg -v error -y -framerate 24 -i frame_%02d.png -f rawvideo -pix_fmt rgba frames.rgba
    rm -f frame_*.png
    paired 3 "'$pantoglide' render $input $output $* --force" \
      "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s $size -r 24 -i frames.rgba -vf $scale ${codec[*]} ref.${output##*.}"
    rm -f frames.rgba
  }
  against_ffmpeg() { against out.mp4 "$@"; }
  # A 4K clip (48 frames of H.264) rendered into .mp4.
  ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=24 -frames:v 48 -c:v libx264 \
    -crf 16 -pix_fmt yuv420p clip.mp4
  read -r o r q < <(against_ffmpeg clip.mp4 "${move[@]}")
  echo "encode: 4K clip x 48 to .mp4: pantoglide ${o} s, ffmpeg alone ${r} s, ratio ${q}"
  # Where the rest goes: decoding the clip alone.
  d=()
  for _ in 1 2 3; do d+=("$(seconds ffmpeg -v error -i clip.mp4 -f rawvideo -pix_fmt rgba -y /dev/null)"); done
  echo "encode: decoding the clip to RGBA alone: $(median "${d[@]}") s"

  # A 4K still into a 48-frame loop.
  ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=24 -frames:v 1 -pix_fmt rgba card4k.png
  read -r o r q < <(against_ffmpeg card4k.png --loop 2 --tiling repeat)
  echo "encode: 4K still to a 48-frame loop .mp4: pantoglide ${o} s, ffmpeg alone ${r} s, ratio ${q}"
  # The same loop into ProRes: 4444 with alpha (the default), and 422.
  read -r o r q < <(against out.mov card4k.png --loop 2 --tiling repeat)
  echo "encode: 4K still to a 48-frame loop .mov, ProRes 4444 10-bit with alpha: pantoglide ${o} s, ffmpeg alone ${r} s, ratio ${q}"
  read -r o r q < <(against out.mov card4k.png --loop 2 --tiling repeat --prores 422)
  echo "encode: 4K still to a 48-frame loop .mov, ProRes 422 10-bit: pantoglide ${o} s, ffmpeg alone ${r} s, ratio ${q}"

  # A 1080p still (display codes: no conversion) and a 1080p linear plate
  # (through the sRGB display: every frame converted), 48 frames each.
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 1 -pix_fmt rgba card1080.png
  "$pantoglide" render card1080.png plate1080.exr --output-type half --force > /dev/null
  read -r o r q < <(against_ffmpeg card1080.png --speed 120 --direction 30 --tiling mirror --frames 0-47)
  echo "encode: 1080p still to 48 frames .mp4: pantoglide ${o} s, ffmpeg alone ${r} s, ratio ${q}"
  read -r o r q < <(against_ffmpeg plate1080.exr --speed 120 --direction 30 --tiling mirror --frames 0-47)
  echo "encode: 1080p linear plate through the sRGB display to 48 frames .mp4: pantoglide ${o} s, ffmpeg alone ${r} s, ratio ${q}"
fi

if wants blur; then
  # Motion blur: one 4K frame moving 40 px a frame, written as a TIFF, with
  # and without the default blur (180 degrees, 16 samples).
  [ -f card4k.png ] || ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=24 \
    -frames:v 1 -pix_fmt rgba card4k.png
  read -r b s q < <(paired 3 \
    "'$pantoglide' render card4k.png frame4k.tif --speed 960 --frame 3 --force --motion-blur" \
    "'$pantoglide' render card4k.png frame4k.tif --speed 960 --frame 3 --force")
  echo "blur: one 3840x2160 8-bit frame to .tif: --motion-blur (16 samples) ${b} s, without ${s} s, ratio ${q}"
fi
