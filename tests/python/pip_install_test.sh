#!/usr/bin/env bash
# `pip install .` from the repository, offline with Debian's setuptools, into
# a virtual environment of its own: the installed module imports from there,
# carries its type stub and renders the bytes of the module in the build tree.
# Usage: pip_install_test.sh SOURCE_DIR WORK_DIR BUILT_MODULE_DIR
set -euo pipefail
source_dir=$1 work=$2 built=$3
rm -rf "$work"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$source_dir"
cd "$work"
"$work/venv/bin/python" - "$work/venv" "$built" <<'PY'
import importlib.util, pathlib, sys
import numpy as np
import pantoglide
venv, built = pathlib.Path(sys.argv[1]), sys.argv[2]
here = pathlib.Path(pantoglide.__file__)
assert venv in here.parents, f"imported from {here}, not the environment"
assert here.with_name("pantoglide.pyi").is_file(), "no type stub beside the module"
spec = importlib.util.spec_from_file_location(
    "pantoglide", next(pathlib.Path(built).glob("pantoglide.*.so")))
reference = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reference)
image = np.random.default_rng(1).integers(0, 256, (31, 47, 4), dtype=np.uint8)
ours = pantoglide.render(image, distance=5.5, direction=33, tiling="mirror")
assert np.array_equal(ours, reference.render(image, distance=5.5, direction=33, tiling="mirror"))
print("pip install . gives", here)
PY
