"""Builds the Python module for `pip install .`: CMake compiles the module
and its core, as `make install` does, and setuptools installs it with its
type stub. The version is the effect's own, read from its identity header.
"""
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def effect_version():
    header = (ROOT / "src" / "vocabulary" / "effect_identity.h").read_text()
    parts = [re.search(rf"kVersion{part} = (\d+);", header).group(1)
             for part in ("Major", "Minor", "BugFix")]
    return ".".join(parts)


class CMakeBuild(build_ext):
    """Builds only the module's target, for the interpreter pip runs."""

    def build_extension(self, ext):
        tree = ROOT / "build" / "pip"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DZQ_BUILD_TESTS=OFF",
                        "-DZQ_BUILD_TOOLS=OFF", "-DZQ_BUILD_FREI0R=OFF",
                        "-DZQ_CROSS_WINDOWS=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(tree), "--target", "pantoglide_python"],
                       check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        (module,) = (tree / "python").glob("pantoglide.*.so")
        shutil.copyfile(module, target)
        shutil.copyfile(tree / "python" / "pantoglide.pyi", target.with_name("pantoglide.pyi"))


setup(version=effect_version(), ext_modules=[Extension("pantoglide", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
