"""The README's examples run as written, from the top folder.

Runs, in a scratch folder that holds `build` and `data` links to this build and the source data:
the C host of "Using the plug-in from a host" (compiled here), every tkb-pack and tkb-group
command line of the README's code blocks, and the Python example. A README example that fails
fails this test.

usage: readme_examples_test.py SOURCE_DIR BUILD_DIR C_COMPILER PYTHON [C_FLAG ...]
Environment: TKB_PRELOAD_FOR_PYTHON, the sanitizer runtime an uninstrumented interpreter needs
first when the plug-in is instrumented.
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD, C_COMPILER, PYTHON = sys.argv[1:5]
C_FLAGS = sys.argv[5:]
README = os.path.join(SOURCE, "README.md")


def code_blocks(language):
    """The code blocks of the README fenced with ```language ("" for a bare fence)."""
    with open(README, encoding="utf-8") as f:
        lines = f.read().splitlines()
    blocks, current, opened = [], None, None
    for line in lines:
        if line.startswith("```"):
            if current is None:
                current, opened = [], line[3:].strip()
            else:
                if opened == language:
                    blocks.append("\n".join(current) + "\n")
                current = None
        elif current is not None:
            current.append(line)
    return blocks


class ReadmeExamplesTest(unittest.TestCase):

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name
        os.symlink(BUILD, os.path.join(self.folder, "build"))
        os.symlink(os.path.join(SOURCE, "data"), os.path.join(self.folder, "data"))
        self.env = dict(os.environ)
        self.env.pop("TKB_DATA_KEY", None)
        self.env.pop("TKB_PLUGIN", None)

    def tearDown(self):
        self.scratch.cleanup()

    def run_in(self, command, folder=None, env=None, shell=False):
        return subprocess.run(command, cwd=folder or self.folder, env=env or self.env,
                              shell=shell, capture_output=True, text=True, timeout=300)

    def test_the_c_host_groups_and_checks_every_call(self):
        (source,) = code_blocks("c")
        host = os.path.join(self.folder, "host")
        with open(host + ".c", "w") as f:
            f.write(source)
        compiled = self.run_in([C_COMPILER, "-std=c11", "-Wall", "-Wextra", "-Werror", *C_FLAGS,
                                "-I", os.path.join(SOURCE, "include"), host + ".c", "-ldl",
                                "-o", host])
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        grouped = self.run_in([host])
        self.assertEqual(grouped.returncode, 0, grouped.stderr)
        self.assertIn('"Success":true', grouped.stdout)
        # Run where there is no build folder: the host says so instead of crashing.
        with tempfile.TemporaryDirectory() as elsewhere:
            failed = self.run_in([host], folder=elsewhere)
        self.assertEqual(failed.returncode, 1, failed.stderr)
        self.assertIn("libtkbgroup.so", failed.stderr)

    def test_the_tool_command_lines_run(self):
        lines = [line.split("  #")[0].strip() for block in code_blocks("") for line in
                 block.splitlines()
                 if line.startswith(("build/tools/tkb-pack/", "build/tools/tkb-group/"))]
        self.assertGreaterEqual(len(lines), 5)
        for line in lines:
            with self.subTest(line):
                result = self.run_in(["bash", "-o", "pipefail", "-c", line])
                # The sample EM requests hold one line that is not JSON on purpose: status 1.
                expected = 1 if "em.jsonl" in line else 0
                if "| head" in line and result.returncode == 141:
                    result.returncode = 0
                self.assertEqual(result.returncode, expected, result.stderr)

    def test_the_python_examples_group_the_sample_extract(self):
        blocks = code_blocks("python")
        self.assertGreaterEqual(len(blocks), 2)
        env = dict(self.env, PYTHONPATH=os.path.join(SOURCE, "python"),
                   TKB_PLUGIN=os.path.join(BUILD, "libtkbgroup.so"), PYTHONDONTWRITEBYTECODE="1")
        preload = os.environ.get("TKB_PRELOAD_FOR_PYTHON")
        if preload:
            env.update(LD_PRELOAD=preload, ASAN_OPTIONS="detect_leaks=0")
        counts = []
        for number, source in enumerate(blocks, 1):
            with self.subTest(f"python example {number}"):
                # A script file, so that worker processes started by the example can import it.
                script = os.path.join(self.folder, f"example{number}.py")
                with open(script, "w") as f:
                    f.write(source)
                    f.write("\nif 'episodes' in dir():\n"
                            "    print('counted', len(episodes), len(spells))\n")
                result = self.run_in([PYTHON, script], env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                line = [line for line in result.stdout.splitlines() if line.startswith("counted")]
                counts.append(tuple(map(int, line[0].split()[1:])))
        # The pandas and the Dask example group the same extract alike.
        self.assertEqual(len(set(counts)), 1, counts)
        self.assertGreater(counts[0][0], 0)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
