# The commands a newcomer needs. Each installs what it needs first.
.PHONY: demo test check bench aex deps clean install

# Where `make install` puts bin/pantoglide, lib/pantoglide/ and the frei0r filter.
PREFIX ?= /usr/local

deps:
	@scripts/install-deps.sh

# What is installed, and all the demo needs: the command, its module, the
# plug-in and its PiPL, the frei0r filter and its editors' descriptions
# (Kdenlive's, Shotcut's), the Python module. No tests, no Windows build.
INSTALLED = pantoglide pantoglide_commands ZQ_Pantoglide pipl pantoglide_frei0r \
            frei0r_editor_description frei0r_shotcut_description pantoglide_python

# Builds what is installed and renders the demo through the plug-in.
demo: deps
	cmake --preset dev
	cmake --build --preset dev --target $(INSTALLED)
	build/dev/tools/pantoglide/pantoglide demo build/demo

# Builds both targets and runs every test (the Windows checks under Wine
# too), then the same tests without optimisation and with assertions on,
# under the address/undefined-behaviour sanitizers with the fuzz targets,
# and under the thread sanitizer.
test: deps
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# The quick loop: the unit, module and command-line tests of the dev build
# (a few minutes), without the exhaustive lane tests (every tap pair, about
# ten minutes on a loaded two-core machine); `make test` stays the whole
# suite that CI runs, those included.
check: deps
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset check

# Times renders against the per-pixel floor and OpenCV and prints the table,
# the Python module against OpenCV's Python warpAffine, the frei0r filter
# in ffmpeg against ffmpeg alone, then start-up, peak memory, sequences
# against OpenImageIO alone, render + encode against ffmpeg alone, motion
# blur, each instruction set against memcpy and OpenCV, and the preview in
# Chromium: a control's change to its frame shown, playback, memory (about
# 25 minutes).
bench:
	@scripts/install-deps.sh bench
	cmake --preset dev
	cmake --build --preset dev --target render_bench
	build/dev/bench/render_bench
	cmake --build --preset dev --target pantoglide pantoglide_commands ZQ_Pantoglide pantoglide_python \
	  pantoglide_frei0r
	PYTHONPATH=build/dev/python /usr/bin/python3 bench/python_bench.py
	bench/frei0r_bench.sh build/dev/frei0r
	bench/render_encode_bench.sh build/dev/tools/pantoglide/pantoglide
	PYTHONPATH=build/dev/python /usr/bin/python3 bench/isa_bench.py
	/usr/bin/python3 bench/preview_bench.py build/dev/tools/pantoglide/pantoglide

# Only the Windows module: build/windows/src/ZQ_Pantoglide.aex
aex: deps
	cmake --preset windows
	cmake --build --preset windows

# Builds what is installed, in the same tree as the demo (after `make demo`
# there is nothing left to build), then installs it.
install: deps
	cmake --preset dev
	cmake --build --preset dev --target $(INSTALLED)
	cmake --install build/dev --prefix $(PREFIX)

clean:
	rm -rf build
