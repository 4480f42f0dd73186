"""The package's own wheel builder, so that `pip install ./python` needs nothing downloaded.

pip builds a package in an isolated environment holding only what [build-system] requires;
this builder requires nothing but the standard library. The wheel holds the tkbgroup package
and, when `make python` has placed them there, libtkbgroup.so and libtkbhost.so, stripped (the
wheel is then tagged for this platform). Hooks: build_wheel, build_sdist, build_editable and
their requirement queries.
"""

import base64
import hashlib
import io
import os
import re
import subprocess
import sysconfig
import tarfile
import tempfile
import zipfile

NAME = "tkbgroup"
LIBRARIES = ("libtkbgroup.so", "libtkbhost.so")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = os.path.join(ROOT, NAME)


def _version():
    with open(os.path.join(PACKAGE, "__init__.py"), encoding="utf-8") as source:
        return re.search(r'^__version__ = "([^"]+)"', source.read(), re.M).group(1)


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
            "Summary: Python access to the TKB grouping plug-in, with pandas and Dask helpers\n"
            "Requires-Python: >=3.8\n"
            "Provides-Extra: frames\nRequires-Dist: pandas; extra == \"frames\"\n"
            "Provides-Extra: dask\nRequires-Dist: pandas; extra == \"dask\"\n"
            "Requires-Dist: dask; extra == \"dask\"\n"
            "Requires-Dist: distributed; extra == \"dask\"\n")


def _package_files():
    """(path inside the wheel, path on disk) of every file of the package."""
    for name in sorted(os.listdir(PACKAGE)):
        if name.endswith(".py") or name in LIBRARIES:
            yield f"{NAME}/{name}", os.path.join(PACKAGE, name)


def _stripped(path):
    """The plug-in at `path` without its symbol table and debug sections, as the wheel carries
    it: a development build's copy is some forty times the size of its code. $STRIP names the
    tool, else strip (binutils, there wherever the library was built)."""
    strip = os.environ.get("STRIP") or "strip"
    with tempfile.TemporaryDirectory() as folder:
        stripped = os.path.join(folder, os.path.basename(path))
        try:
            subprocess.run([strip, "--strip-unneeded", "-o", stripped, path], check=True,
                           capture_output=True)
        except (OSError, subprocess.CalledProcessError) as error:
            detail = getattr(error, "stderr", b"") or b""
            raise RuntimeError(f"cannot strip {path} for the wheel with {strip}: {error} "
                               f"{detail.decode(errors='replace')}") from None
        with open(stripped, "rb") as source:
            return source.read()


def _platform_tag():
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


class _Wheel:
    def __init__(self, directory, tag, purelib):
        self.dist_info = f"{NAME}-{_version()}.dist-info"
        self.name = f"{NAME}-{_version()}-{tag}.whl"
        self._zip = zipfile.ZipFile(os.path.join(directory, self.name), "w",
                                    zipfile.ZIP_DEFLATED)
        self._records = []
        self._tag, self._purelib = tag, purelib

    def add(self, arcname, data):
        self._zip.writestr(arcname, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        self._records.append(f"{arcname},sha256={digest},{len(data)}")

    def close(self):
        self.add(f"{self.dist_info}/METADATA", _metadata().encode())
        self.add(f"{self.dist_info}/WHEEL",
                 (f"Wheel-Version: 1.0\nGenerator: {NAME}-build\n"
                  f"Root-Is-Purelib: {'true' if self._purelib else 'false'}\n"
                  f"Tag: {self._tag}\n").encode())
        record = "\n".join(self._records + [f"{self.dist_info}/RECORD,,"]) + "\n"
        self._zip.writestr(f"{self.dist_info}/RECORD", record)
        self._zip.close()
        return self.name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = list(_package_files())
    with_library = any(arcname.endswith(LIBRARIES) for arcname, _ in files)
    tag = f"py3-none-{_platform_tag()}" if with_library else "py3-none-any"
    wheel = _Wheel(wheel_directory, tag, purelib=not with_library)
    for arcname, path in files:
        if arcname.endswith(LIBRARIES):
            wheel.add(arcname, _stripped(path))
            continue
        with open(path, "rb") as source:
            wheel.add(arcname, source.read())
    return wheel.close()


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    wheel = _Wheel(wheel_directory, "py3-none-any", purelib=True)
    wheel.add(f"__editable__.{NAME}.pth", (ROOT + "\n").encode())
    return wheel.close()


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as archive:
        for relative in ["pyproject.toml", "build_backend/tkbgroup_build.py"] + [
                arcname for arcname, _ in _package_files() if not arcname.endswith(LIBRARIES)]:
            archive.add(os.path.join(ROOT, relative), f"{base}/{relative}")
        info = _metadata().encode()
        entry = tarfile.TarInfo(f"{base}/PKG-INFO")
        entry.size = len(info)
        archive.addfile(entry, io.BytesIO(info))
    return name
