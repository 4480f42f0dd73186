"""tkb-group --explain: the explanation file of the chosen spells beside the usual outputs.

Run by CTest with the paths of the built tool, the plug-in, the packed sample data folder, the
source tree, the echo plug-in (a stand-in that cannot explain) and the explaining echo plug-in
(whose explanation of a request is {"Explained": REQUEST, "Again": REQUEST}, so that a test can
make it as large as it likes, or no JSON for a request holding "no-json-explanation").
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = PLUGIN = DATA = SOURCE = ECHO = EXPLAINING_ECHO = None
WARNING = "tkb-group: warning: grouped with the built-in sample"  # every run over the sample


def sample(*names):
    return os.path.join(SOURCE, "data", "sample", *names)


def request_ids(path):
    """The spell id of each request line, in order: "" for a line that names none."""
    ids = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            try:
                ids.append(json.loads(line)["Spell"].get("Id", ""))
            except (ValueError, KeyError, TypeError, AttributeError):
                ids.append("")
    return ids


class ExplainTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def lines(self, name):
        return [json.loads(line) for line in self.read(name).decode().splitlines()]

    def run_tool(self, *args, plugin=None, stdin=None):
        result = subprocess.run([TOOL, "--plugin", plugin or PLUGIN, "--data", DATA, "--quiet"] +
                                list(args), input=stdin, capture_output=True, text=True)
        result.stderr = "".join(line for line in result.stderr.splitlines(keepends=True)
                                if not line.startswith(WARNING))
        return result

    def test_every_spell_is_explained_in_input_order_and_the_other_outputs_stay_as_they_were(self):
        jsonl, csv = sample("requests", "apc.jsonl"), sample("extracts", "apc.csv")
        cases = [
            # input, options, outputs besides the explanations, spell ids in input order
            (jsonl, [], ["jsonl"], request_ids(jsonl)),
            (csv, ["--mode", "APC"], ["episodes.csv", "spells.csv", "errors.csv"],
             ["S%04d" % n for n in range(1, 21)]),
            # Priced, the spells explained ask the plug-in for the same items as the others.
            (csv, ["--mode", "APC", "--tariff", sample("tariffs", "tariff.csv")],
             ["episodes.csv", "spells.csv", "errors.csv"], ["S%04d" % n for n in range(1, 21)]),
        ]
        for source, options, outputs, ids in cases:
            with self.subTest(input=os.path.basename(source), options=options):
                plain = self.run_tool("--jobs", "2", "--out", self.path("plain"), *options, source)
                for jobs in ("1", "4"):
                    result = self.run_tool("--explain", "all", "--jobs", jobs, "--out",
                                           self.path("x" + jobs), *options, source)
                    self.assertEqual(result.returncode, plain.returncode, result.stderr)
                    for output in outputs:
                        self.assertEqual(self.read("x%s.%s" % (jobs, output)),
                                         self.read("plain." + output), output)
                self.assertEqual(self.read("x1.explain.jsonl"), self.read("x4.explain.jsonl"))
                lines = self.lines("x1.explain.jsonl")
                self.assertEqual([line["SpellId"] for line in lines], ids)
                self.assertEqual({line["Mode"] for line in lines}, {"APC"})
                self.assertTrue(all("Explanation" in line for line in lines))

    def test_named_spells_are_explained_and_those_not_in_the_input_named_at_the_end(self):
        result = self.run_tool("--explain", "S0003,nosuch,S0001,S0003,other", "--mode", "APC",
                               "--out", self.path("x"), sample("extracts", "apc.csv"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([line["SpellId"] for line in self.lines("x.explain.jsonl")],
                         ["S0001", "S0003"])
        self.assertEqual(result.stderr,
                         "tkb-group: warning: --explain names spells that this run did not group: "
                         "nosuch, other (not in the input, or rejected before grouping); they "
                         "have no explanation\n")

    def test_explaining_runs_that_cannot_be_made_are_refused_before_anything_is_written(self):
        source = sample("requests", "em.jsonl")
        in_the_way = self.path("o.explain.jsonl")
        with open(source, "rb") as f, open(in_the_way, "wb") as copy:
            copy.write(f.read())
        cases = [
            (["--explain", "all", source], PLUGIN, "needs --out"),
            (["--explain", "1,,2", "--out", self.path("o"), source], PLUGIN, "none of them empty"),
            (["--explain", "", "--out", self.path("o"), source], PLUGIN, "none of them empty"),
            (["--explain", "all", "--out", self.path("o"), in_the_way], PLUGIN,
             "the output %s is the input" % in_the_way),
            (["--explain", "all", "--out", self.path("o"), source], ECHO,
             "the plug-in %s does not export CS_ProcessExplained, so it cannot explain its "
             "groupings" % ECHO),
        ]
        for args, plugin, message in cases:
            with self.subTest(args=args[:2], plugin=os.path.basename(plugin)):
                result = self.run_tool(*args, plugin=plugin)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["o.explain.jsonl"])
        # Without --explain the plug-in that cannot explain groups as before.
        result = self.run_tool("--out", self.path("o"), source, plugin=ECHO)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_write_of_the_explanations_that_fails_fails_the_run_and_commits_nothing(self):
        # Written directly, as a device is: every write is checked.
        os.symlink("/dev/full", self.path("o.explain.jsonl"))
        result = self.run_tool("--explain", "all", "--out", self.path("o"),
                               sample("requests", "apc.jsonl"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("cannot write %s: No space left on device" % self.path("o.explain.jsonl"),
                      result.stderr)
        self.assertEqual(os.listdir(self.dir.name), ["o.explain.jsonl"])

    def test_an_explanation_that_cannot_be_given_leaves_a_line_saying_why(self):
        def request(spell_id, padding=""):
            return json.dumps({"Spell": {"Id": spell_id}, "Pad": padding})
        bound = 200 * 1024
        lines = [request("large", "x" * 70000),  # past the first buffer of 64 KiB
                 request("explanation-too-large", "x" * 120000),  # 240 KB explained
                 request("no-json", "no-json-explanation"),
                 request("response-too-large", "x" * 210000),
                 request("plain")]
        result = self.run_tool("--explain", "all", "--max-response-bytes", str(bound), "--out",
                               self.path("x"), "-", plugin=EXPLAINING_ECHO,
                               stdin="\n".join(lines) + "\n")
        # Only the spell whose response is beyond the bound is rejected.
        self.assertEqual(result.returncode, 1, result.stderr)
        written = self.lines("x.explain.jsonl")
        self.assertEqual([line["SpellId"] for line in written],
                         ["large", "explanation-too-large", "no-json", "response-too-large",
                          "plain"])
        for line, text in zip(written[::4], (lines[0], lines[4])):
            self.assertEqual(line["Explanation"], {"Explained": text, "Again": text})
        self.assertEqual([line.get("Error") for line in written[1:4]], [
            "the explanation is larger than 200 KiB (--max-response-bytes)",
            "the plug-in's explanation is no JSON document",
            "the response is larger than 200 KiB (--max-response-bytes)"])
        self.assertIn("stdin:2: no explanation: the explanation is larger", result.stderr)
        self.assertIn("stdin:3: no explanation: the plug-in's explanation is no JSON",
                      result.stderr)
        self.assertEqual(len(self.read("x.jsonl").splitlines()), 5)


if __name__ == "__main__":
    TOOL, PLUGIN, DATA, SOURCE, ECHO, EXPLAINING_ECHO = sys.argv[1:7]
    unittest.main(argv=[sys.argv[0]] + sys.argv[7:], verbosity=2)
