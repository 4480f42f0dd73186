"""The installed tree stands on its own, as a host application, a packager and an analyst use it.

Installs the build into a temporary prefix and checks its layout; builds two small C hosts
against that prefix alone, one through the CMake package (find_package, the README's example)
and one through pkg-config, each both linking the library and loading it with dlopen from the
path the package gives; moves the prefix and runs the installed tkb-group and tkb-serve over the
installed sample data with no --plugin or --data; makes the Debian package with cpack and checks
its files, control fields and dependencies.

usage: install_test.py --build=DIR --version=X.Y.Z --cmake=CMAKE --cpack=CPACK --cc=CC
                       --with-man-pages=0|1 --with-serve=0|1 [--c-flags=FLAGS]
"""
import argparse
import http.client
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

parser = argparse.ArgumentParser()
for option in ("build", "version", "cmake", "cpack", "cc", "with-man-pages", "with-serve"):
    parser.add_argument("--" + option, required=True)
parser.add_argument("--c-flags", default="")
ARGS = parser.parse_args()
SONAME = "libtkbgroup.so." + ARGS.version.split(".")[0]
TOOLS = ["tkb-pack", "tkb-group", "tkb-synth"] + (["tkb-serve"] if ARGS.with_serve == "1" else [])

# Relative to the prefix; LIB is filled in from where the library was put.
INSTALLED_FILES = [
    "include/tkbgroup/plugin.h",
    "include/tkbgroup/explain.h",
    "include/tkbgroup/extract.h",
    "{lib}/libtkbgroup.so.{version}",
    "{lib}/libtkbhost.so",
    "{lib}/cmake/tkbgroup/tkbgroupConfig.cmake",
    "{lib}/cmake/tkbgroup/tkbgroupConfigVersion.cmake",
    "{lib}/cmake/tkbgroup/tkbgroupTargets.cmake",
    "{lib}/pkgconfig/tkbgroup.pc",
    "share/tkbgroup/sample/Code.csv.enc",
    "share/tkbgroup/sample/ValidationLists.csv.enc",
    "share/tkbgroup/sample/requests/em.jsonl",
    "share/tkbgroup/sample/tariffs/tariff.csv",
    "share/tkbgroup/page/index.html",
    "share/doc/tkbgroup/README.md",
] + [f"bin/{tool}" for tool in TOOLS] + (
    [f"share/man/man1/{tool}.1" for tool in TOOLS] if ARGS.with_man_pages == "1" else [])

# Groups the request in argv[1] over the sample data the package names. Built two ways: linked
# with the library, or (TKB_PLUGIN_FILE defined) loading it with dlopen.
HOST = r"""
#include <stdio.h>
#include <tkbgroup/plugin.h>
#ifdef TKB_PLUGIN_FILE
#include <dlfcn.h>
#endif

typedef bool (*PrepareFn)(const char*);
typedef uint32_t (*ProcessFn)(void*, const char*, char*, uint32_t);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
#ifdef TKB_PLUGIN_FILE
  void* lib = dlopen(TKB_PLUGIN_FILE, RTLD_NOW);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  PrepareFn prepare = (PrepareFn)dlsym(lib, "CS_Prepare");
  ProcessFn process = (ProcessFn)dlsym(lib, "CS_Process");
  if (prepare == NULL || process == NULL) return 1;
#else
  PrepareFn prepare = CS_Prepare;
  ProcessFn process = CS_Process;
#endif
  if (!prepare(TKB_DATA_DIR)) {
    fprintf(stderr, "%s did not prepare\n", TKB_DATA_DIR);
    return 1;
  }
  static char response[65536];
  uint32_t n = process(NULL, argv[1], response, sizeof response);
  if (n == 0 || n >= sizeof response) return 1;
  printf("%s\n", response);
  return 0;
}
"""

def readme_cmake_host():
    """The README's CMake host (its "Installing" section), made a project."""
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        (block,) = re.findall(r"^```cmake\n(.*?)^```$", f.read(), re.M | re.S)
    return "cmake_minimum_required(VERSION 3.16)\nproject(host C)\n" + block


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed ({result.returncode}):\n"
                             f"{result.stdout[-3000:]}\n{result.stderr[-3000:]}")
    return result.stdout


def first_line(path):
    with open(path, encoding="utf-8") as f:
        return f.readline().rstrip("\n")


class InstallTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.folder = cls.scratch.name
        cls.prefix = os.path.join(cls.folder, "prefix")
        run([ARGS.cmake, "--install", ARGS.build, "--prefix", cls.prefix])
        pc = [os.path.join(root, name) for root, _, names in os.walk(cls.prefix)
              for name in names if name == "tkbgroup.pc"]
        cls.libdir = os.path.relpath(os.path.dirname(os.path.dirname(pc[0])), cls.prefix)
        # Nothing of the build or the source tree on the hosts' paths: the prefix only.
        cls.env = {key: value for key, value in os.environ.items()
                   if key not in ("LD_LIBRARY_PATH", "CMAKE_PREFIX_PATH", "PKG_CONFIG_PATH",
                                  "CPATH", "C_INCLUDE_PATH", "LIBRARY_PATH", "TKB_DATA_KEY",
                                  "TKB_PLUGIN")}
        requests = os.path.join(cls.prefix, "share/tkbgroup/sample/requests/")
        cls.request = first_line(requests + "em.jsonl")
        cls.expected = first_line(requests + "em.expected.jsonl")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def in_prefix(self, path):
        return os.path.join(self.prefix, path.format(lib=self.libdir, version=ARGS.version))

    def test_1_the_layout_has_every_file_and_the_soname_links(self):
        for path in INSTALLED_FILES:
            with self.subTest(path):
                self.assertTrue(os.path.isfile(self.in_prefix(path)), path)
        links = {"libtkbgroup.so": SONAME, SONAME: f"libtkbgroup.so.{ARGS.version}"}
        for link, target in links.items():
            with self.subTest(link):
                self.assertEqual(os.readlink(self.in_prefix("{lib}/" + link)), target)
        dynamic = run(["readelf", "-d", self.in_prefix("{lib}/" + SONAME)])
        self.assertIn(f"Library soname: [{SONAME}]", dynamic)
        for tool in TOOLS if ARGS.with_man_pages == "1" else []:
            with self.subTest(tool), open(self.in_prefix(f"share/man/man1/{tool}.1")) as page:
                self.assertIn(f".SH SYNOPSIS\n.B {tool}\n", page.read())

    def test_2_a_host_built_with_pkg_config_links_and_loads_the_library(self):
        env = dict(self.env, PKG_CONFIG_PATH=self.in_prefix("{lib}/pkgconfig"))

        def pkg_config(*args):
            return run(["pkg-config", *args, "tkbgroup"], env=env).split()

        self.assertEqual(pkg_config("--modversion"), [ARGS.version])
        plugin = pkg_config("--variable=plugin")[0]
        self.assertEqual(plugin, self.in_prefix("{lib}/" + SONAME))
        data = pkg_config("--variable=sampledatadir")[0]
        self.assertEqual(data, self.in_prefix("share/tkbgroup/sample/"))
        source = os.path.join(self.folder, "pc_host.c")
        with open(source, "w") as f:
            f.write(HOST)
        common = [ARGS.cc, "-std=c11", "-Wall", "-Wextra", "-Werror", *ARGS.c_flags.split(),
                  f'-DTKB_DATA_DIR="{data}"', source, *pkg_config("--cflags")]
        libdir = pkg_config("--variable=libdir")[0]
        hosts = {
            "linked": common + pkg_config("--libs") + ["-Wl,-rpath," + libdir],
            "loaded": common + [f'-DTKB_PLUGIN_FILE="{plugin}"', "-ldl"],
        }
        for name, command in hosts.items():
            with self.subTest(name):
                host = os.path.join(self.folder, "pc_" + name)
                run(command + ["-o", host], env=env, cwd=self.folder)
                self.assertEqual(run([host, self.request], env=self.env).strip(), self.expected)

    def test_3_the_moved_prefix_serves_cmake_hosts_and_the_tools(self):
        # The CMake package and the tools find everything relative to where they are.
        moved = os.path.join(self.folder, "moved")
        os.rename(self.prefix, moved)
        type(self).prefix = moved
        self.check_cmake_hosts()
        self.check_versions()
        self.check_tkb_group()
        if ARGS.with_serve == "1":
            self.check_tkb_serve()

    def check_cmake_hosts(self):
        source = os.path.join(self.folder, "cmake_host")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(readme_cmake_host())
        with open(os.path.join(source, "host.c"), "w") as f:
            f.write(HOST)
        build = os.path.join(source, "build")
        run([ARGS.cmake, "-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix,
             "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_C_COMPILER=" + ARGS.cc,
             "-DCMAKE_C_FLAGS=" + ARGS.c_flags], env=self.env)
        run([ARGS.cmake, "--build", build], env=self.env)
        for name in ("linked", "loaded"):
            with self.subTest(name):
                host = os.path.join(build, name)
                self.assertEqual(run([host, self.request], env=self.env).strip(), self.expected)
        linked = run(["ldd", os.path.join(build, "linked")], env=self.env)
        self.assertIn(self.in_prefix("{lib}/" + SONAME), linked)

    def check_versions(self):
        # The tools that load the plug-in name the file they loaded, or fail saying why.
        plugin = self.in_prefix(f"{{lib}}/libtkbgroup.so.{ARGS.version}")
        missing = os.path.join(self.folder, "missing.so")
        cases = (([], 0, f"plug-in: {plugin} ("),
                 (["--plugin", missing], 2, f"cannot load the plug-in {missing}"))
        for tool in [tool for tool in ("tkb-group", "tkb-serve") if tool in TOOLS]:
            for args, status, said in cases:
                with self.subTest(tool=tool, args=args):
                    result = subprocess.run([self.in_prefix("bin/" + tool), *args, "--version"],
                                            env=self.env, capture_output=True, text=True,
                                            timeout=60)
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertTrue(
                        result.stdout.startswith(f"{tool} (tkbgroup) {ARGS.version}\n"),
                        result.stdout)
                    self.assertIn(said, result.stdout + result.stderr)

    def check_tkb_group(self):
        sample = self.in_prefix("share/tkbgroup/sample/requests/")
        out = os.path.join(self.folder, "em")
        result = subprocess.run([self.in_prefix("bin/tkb-group"), "--quiet", "--out", out,
                                 sample + "em.jsonl"], env=self.env, cwd=self.folder,
                                capture_output=True, text=True, timeout=300)
        # The sample EM requests hold one line that is not a request on purpose: status 1.
        self.assertEqual(result.returncode, 1, result.stderr)
        with open(out + ".jsonl", encoding="utf-8") as got, \
                open(sample + "em.expected.jsonl", encoding="utf-8") as expected:
            self.assertEqual(got.read(), expected.read())

    def check_tkb_serve(self):
        server = subprocess.Popen([self.in_prefix("bin/tkb-serve"), "--port", "0"],
                                  env=self.env, cwd=self.folder, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        try:
            ready, _, _ = select.select([server.stdout], [], [], 60)
            line = server.stdout.readline() if ready else ""
            port = re.search(r"serving on http://127\.0\.0\.1:(\d+)/", line)
            self.assertIsNotNone(port, line + server.stderr.read() if not ready else line)
            connection = http.client.HTTPConnection("127.0.0.1", int(port.group(1)), timeout=60)
            connection.request("POST", "/api/group", body=self.request,
                               headers={"Content-Type": "application/json"})
            answer = connection.getresponse()
            self.assertEqual(answer.status, 200)
            self.assertEqual(json.loads(answer.read()), json.loads(self.expected))
        finally:
            server.send_signal(signal.SIGTERM)
            _, errors = server.communicate(timeout=60)
        self.assertEqual(server.returncode, 0, errors)

    def test_4_the_debian_package_holds_everything_and_declares_its_dependencies(self):
        packages = os.path.join(self.folder, "deb")
        run([ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"),
             "-B", packages], cwd=ARGS.build)
        (deb,) = [os.path.join(packages, name) for name in os.listdir(packages)
                  if name.endswith(".deb")]
        self.assertRegex(os.path.basename(deb), rf"^tkbgroup_{re.escape(ARGS.version)}_\w+\.deb$")
        listed = {line.split()[5].lstrip(".") for line in
                  run(["dpkg-deb", "-c", deb]).splitlines()}
        for path in INSTALLED_FILES + ["{lib}/libtkbgroup.so", "{lib}/" + SONAME]:
            with self.subTest(path):
                self.assertIn("/usr/" + path.format(lib=self.libdir, version=ARGS.version),
                              listed)
        depends = run(["dpkg-deb", "-f", deb, "Depends"])
        for package in ("libc6", "libstdc++6"):
            self.assertRegex(depends, rf"(^|, ){re.escape(package)} \(>= ", depends)
        if ARGS.with_serve == "1":
            self.assertIn("libcpp-httplib", depends)
        # Hosts that link the library get a dependency on this package through its shlibs.
        control = os.path.join(self.folder, "control")
        run(["dpkg-deb", "-e", deb, control])
        with open(os.path.join(control, "shlibs"), encoding="utf-8") as f:
            self.assertIn(f"libtkbgroup {ARGS.version.split('.')[0]} tkbgroup", f.read())
        # Installed under /usr, the pkg-config file names /usr; the library is stripped.
        root = os.path.join(self.folder, "root")
        run(["dpkg-deb", "-x", deb, root])
        with open(os.path.join(root, "usr", self.libdir, "pkgconfig/tkbgroup.pc")) as f:
            self.assertIn("prefix=/usr\n", f.read())
        sections = run(["readelf", "-S", "--wide",
                        os.path.join(root, "usr", self.libdir, f"libtkbgroup.so.{ARGS.version}")])
        self.assertNotIn(".debug_info", sections)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
