"""`pip install ./python` into a fresh virtual environment, offline, with the plug-in and the
host library placed beside the package as `make python` places them; the installed package then
finds them there, and the wheel carried them stripped."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from . import support
from .support import DATA, HOST_LIBRARY, KEY, PLUGIN

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

GROUP_ONE = """
import json, sys, tkbgroup
grouper = tkbgroup.Grouper(sys.argv[1], key=sys.argv[2] or None)
print(json.dumps([tkbgroup.__file__, grouper._library.path, grouper.host_library()["path"],
                  grouper.group(json.loads(sys.argv[3]))]))
"""


def _sections_with_debug_data(library):
    sections = subprocess.run(["readelf", "-S", "--wide", library], check=True,
                              capture_output=True, text=True).stdout
    return [name for name in (".debug_info", ".debug_line", ".symtab") if name in sections]


class InstallTest(unittest.TestCase):

    def test_pip_installs_the_package_with_its_plugin_without_downloads(self):
        folder = support.TemporaryFolder(self)
        source = folder.join("python")
        shutil.copytree(PACKAGE_ROOT, source,
                        ignore=shutil.ignore_patterns("__pycache__", "tests", "*.so"))
        shutil.copy(PLUGIN, os.path.join(source, "tkbgroup", "libtkbgroup.so"))
        shutil.copy(HOST_LIBRARY, os.path.join(source, "tkbgroup", "libtkbhost.so"))
        environment = folder.join("venv")
        made = subprocess.run([sys.executable, "-m", "venv", environment], capture_output=True)
        if made.returncode != 0:
            self.skipTest("this interpreter cannot make a virtual environment with pip "
                          "(apt-get install python3-venv): " + made.stderr.decode()[-200:])
        python = os.path.join(environment, "bin", "python")
        env = {k: v for k, v in os.environ.items()
               if k not in ("PYTHONPATH", "TKB_PLUGIN", "TKB_HOST_LIBRARY")}
        env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
        subprocess.run([python, "-m", "pip", "install", "--no-index", source],
                       check=True, capture_output=True, env=env)
        shutil.rmtree(source)  # the installed copy must stand on its own
        ran = subprocess.run([python, "-c", GROUP_ONE, DATA, KEY,
                              json.dumps(support.em_request("installed"))],
                             capture_output=True, env=env, cwd=folder.path, text=True)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        module, plugin, host_library, response = json.loads(ran.stdout)
        installed = os.path.join(environment, "lib")
        for path in (module, plugin, host_library):
            self.assertTrue(path.startswith(installed), path)
        self.assertEqual(response["Id"], "installed")
        self.assertEqual(response["Episodes"][0]["TKB"], "VB08Z")
        for path, built in ((plugin, PLUGIN), (host_library, HOST_LIBRARY)):
            self.assertEqual(_sections_with_debug_data(path), [])
            self.assertLessEqual(os.path.getsize(path), os.path.getsize(built))


if __name__ == "__main__":
    unittest.main()
