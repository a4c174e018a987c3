"""Builds the Python package's extension with the project's CMake build.

`pip install .` (or `pip wheel .`) runs this: CMake configures the
repository in build/python-extension (kept between builds, so a second
install compiles nothing anew), builds the extension target alone and
copies what it gathered (the extension, _version.py and the bundled
example) into the package. The metadata is in pyproject.toml.
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def pybind11_cmake_dir():
    """pybind11's CMake files: from the pybind11 package when pip brought
    it, else CMake finds the system's (Debian's pybind11-dev)."""
    try:
        import pybind11
    except ImportError:
        return None
    return pybind11.get_cmake_dir()


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = pathlib.Path(os.environ.get("GENESEL_PIP_BUILD_DIR", ROOT / "build" / "python-extension"))
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DGENESEL_TESTS=OFF",
            f"-DPYTHON_EXECUTABLE={sys.executable}",
        ]
        cmake_dir = pybind11_cmake_dir()
        if cmake_dir:
            configure.append(f"-Dpybind11_DIR={cmake_dir}")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "genesel_python", "-j", jobs], check=True)

        gathered = build_dir / "python" / "genesel"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        extensions = sorted(gathered.glob("_genesel*.so"))
        if not extensions:
            raise RuntimeError(f"the CMake build made no extension in {gathered}")
        shutil.copy2(extensions[-1], self.get_ext_fullpath(ext.name))
        shutil.copy2(gathered / "_version.py", target / "_version.py")
        shutil.copytree(gathered / "data", target / "data", dirs_exist_ok=True)


setup(ext_modules=[Extension("genesel._genesel", sources=[])], cmdclass={"build_ext": CMakeBuild})
