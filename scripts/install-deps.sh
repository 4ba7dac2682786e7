#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing. Safe to run again: it does nothing when all are in.
set -euo pipefail

packages=(
  cmake ninja-build g++ make clang libclang-rt-14-dev
  libgtest-dev pkg-config
  libcli11-dev libopenimageio-dev openimageio-tools ffmpeg
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine wine64 python3 python3-pefile python3-dev pybind11-dev python3-numpy python3-pytest
  python3-openimageio python3-venv python3-pip python3-setuptools blender-data
  frei0r-plugins-dev melt shotcut qtdeclarative5-dev-tools qml-module-qttest
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav ges1.0-tools
  libcpp-httplib-dev nlohmann-json3-dev chromium chromium-driver python3-selenium
)

# `install-deps.sh bench` adds what the benchmark compares against.
if [ "${1:-}" = "bench" ]; then
  packages+=(libopencv-core-dev libopencv-imgproc-dev python3-opencv bc)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
