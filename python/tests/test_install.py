"""`pip install ./python` into a fresh virtual environment, offline, with the plug-in placed
beside the package as `make python` places it; the installed package then finds it there, and
the wheel carried it stripped."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from . import support
from .support import DATA, KEY, PLUGIN

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

GROUP_ONE = """
import json, sys, tkbgroup
grouper = tkbgroup.Grouper(sys.argv[1], key=sys.argv[2] or None)
print(json.dumps([tkbgroup.__file__, grouper._library.path,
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
        environment = folder.join("venv")
        made = subprocess.run([sys.executable, "-m", "venv", environment], capture_output=True)
        if made.returncode != 0:
            self.skipTest("this interpreter cannot make a virtual environment with pip "
                          "(apt-get install python3-venv): " + made.stderr.decode()[-200:])
        python = os.path.join(environment, "bin", "python")
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "TKB_PLUGIN")}
        env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
        subprocess.run([python, "-m", "pip", "install", "--no-index", source],
                       check=True, capture_output=True, env=env)
        shutil.rmtree(source)  # the installed copy must stand on its own
        ran = subprocess.run([python, "-c", GROUP_ONE, DATA, KEY,
                              json.dumps(support.em_request("installed"))],
                             capture_output=True, env=env, cwd=folder.path, text=True)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        module, plugin, response = json.loads(ran.stdout)
        installed = os.path.join(environment, "lib")
        self.assertTrue(module.startswith(installed), module)
        self.assertTrue(plugin.startswith(installed), plugin)
        self.assertEqual(response["Id"], "installed")
        self.assertEqual(response["Episodes"][0]["TKB"], "VB08Z")
        self.assertEqual(_sections_with_debug_data(plugin), [])
        self.assertLessEqual(os.path.getsize(plugin), os.path.getsize(PLUGIN))


if __name__ == "__main__":
    unittest.main()
