"""Where the tests find the built plug-in, the packed sample data and the source tree.

CTest passes them in TKB_TEST_* variables; run by hand from python/, the tests fall back to the
default build folder. The data key of the sample data arrives in TKB_TEST_KEY.
"""
import importlib
import os
import shutil
import tempfile
import unittest

SOURCE = os.environ.get("TKB_TEST_SOURCE") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_BUILD = os.path.join(SOURCE, "build")
PLUGIN = os.environ.get("TKB_TEST_PLUGIN") or os.path.join(_BUILD, "libtkbgroup.so")
HOST_LIBRARY = os.environ.get("TKB_TEST_HOST_LIBRARY") or os.path.join(_BUILD, "libtkbhost.so")
DATA = os.environ.get("TKB_TEST_DATA") or os.path.join(_BUILD, "data", "sample", "")
TOOL = os.environ.get("TKB_TEST_TOOL") or os.path.join(_BUILD, "tools", "tkb-group", "tkb-group")
PACK = os.environ.get("TKB_TEST_PACK") or os.path.join(_BUILD, "tools", "tkb-pack", "tkb-pack")
KEY = os.environ.get("TKB_TEST_KEY", "")
REQUESTS = os.path.join(SOURCE, "data", "sample", "requests")

# The tests choose their keys and plug-in paths themselves.
os.environ.pop("TKB_DATA_KEY", None)
os.environ.pop("TKB_PLUGIN", None)
os.environ.pop("TKB_HOST_LIBRARY", None)


def optional_module(name):
    """The module, or None when it cannot be imported."""
    try:
        return importlib.import_module(name)
    except ImportError:
        return None


def skip_without(module, name, package):
    return unittest.skipIf(module is None,
                           f"{name} is not installed for this interpreter: apt-get install "
                           f"{package} (scripts/install-deps installs it)")


def em_request(spell_id="1", episodes=1, invest="01", treat="02"):
    return {"Group": "EM", "Spell": {"Id": spell_id, "Episodes": [
        {"Id": str(i + 1), "Age": "30", "Invest": [invest], "Treat": [treat]}
        for i in range(episodes)]}}


class TemporaryFolder:
    """A scratch folder removed at the end of the test that made it."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="tkbgroup-test-")
        test.addCleanup(shutil.rmtree, self.path, True)

    def join(self, *names):
        return os.path.join(self.path, *names)

    def copy_of_data(self):
        folder = self.join("data")
        number = 1
        while os.path.exists(folder):
            number += 1
            folder = self.join(f"data{number}")
        shutil.copytree(DATA, folder)
        return folder
