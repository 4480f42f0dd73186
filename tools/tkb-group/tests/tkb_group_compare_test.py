"""End-to-end tests of tkb-group --compare: one extract grouped under two releases of the
reference data that differ in one trigger, packed by the test from the sample tables with
tkb-pack, whose changed spells and transitions are known.

Run by CTest with the paths of the built tool, the plug-in, the source tree and tkb-pack; the
development data key arrives in TKB_TEST_KEY.
"""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import signal
import tempfile
import time
import unittest

TOOL = PLUGIN = SOURCE = PACK = None
SAMPLE = None  # data/sample of the source tree
WARNING = "tkb-group: warning: "

# The one trigger the second release changes: a urinary tract infection becomes ungroupable.
TRIGGER_A = "Core1,ICD,N390,Default,LA04Z,"
TRIGGER_B = "Core1,ICD,N390,Default,UZ01Z,"
# What that changes in the sample extract: S0018 is the infection, S0010 has it in one of its
# three episodes (its spell keeps its TKB).
CHANGED = {"S0010", "S0018"}

COLUMNS = ["SpellId", "Mode", "TKB_A", "Flag_A", "Outcome_A", "TKB_B", "Flag_B", "Outcome_B",
           "Changed", "Episodes", "EpisodesChanged"]


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    return found


def rows_of(text):
    return list(csv.DictReader(io.StringIO(text)))


class CompareTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tkb-compare-")
        cls.env = {k: v for k, v in os.environ.items() if k != "TKB_DATA_KEY"}
        cls.data_a = cls.pack("a", lambda text: text)
        cls.data_b = cls.pack("b", lambda text: text.replace(TRIGGER_A, TRIGGER_B))
        cls.data_b_keyed = cls.pack("b-keyed", lambda text: text.replace(TRIGGER_A, TRIGGER_B),
                                    key="another-key-of-the-test")
        with open(os.path.join(cls.dir, "other.key"), "w") as f:
            f.write("another-key-of-the-test\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def pack(cls, name, change, key=None):
        """The sample tables with `change` made to the trigger table, packed into a folder."""
        plain = os.path.join(cls.dir, name + ".plain")
        os.mkdir(plain)
        for table in os.listdir(SAMPLE):
            if not table.endswith(".csv"):
                continue
            with open(os.path.join(SAMPLE, table), encoding="utf-8", newline="") as f:
                text = f.read()
            if table == "TriggerAndRulesToTkb.csv":
                changed = change(text)
                assert changed == text or text.count(TRIGGER_A) == 1
                text = changed
            with open(os.path.join(plain, table), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        packed = os.path.join(cls.dir, name) + "/"
        env = dict(cls.env)
        if key is not None:
            env["TKB_DATA_KEY"] = key
        subprocess.run([PACK, "build", plain, packed], check=True, env=env, capture_output=True)
        return packed

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, *args, data=None):
        result = subprocess.run([TOOL, "--plugin", PLUGIN, "--data", data or self.data_a,
                                 "--quiet"] + list(args),
                                capture_output=True, text=True, env=self.env)
        result.stderr = "".join(line for line in result.stderr.splitlines(keepends=True)
                                if not line.startswith(WARNING))
        return result

    def read(self, name):
        with open(self.path(name), encoding="utf-8", newline="") as f:
            return f.read()

    def compare(self, out, *args, data=None, compare=None, extract=None):
        result = self.run_tool("--mode", "APC", "--out", self.path(out), "--compare",
                               compare or self.data_b, "--summary-json", self.path(out + ".json"),
                               *args, extract or os.path.join(SAMPLE, "extracts", "apc.csv"),
                               data=data)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path(out + ".json"), encoding="utf-8") as f:
            summary = json.load(f)
        return rows_of(self.read(out + ".compare.csv")), summary["Compare"]

    def test_known_changes_in_each_direction(self):
        # (first release, second release, transitions, newly ungroupable, newly grouped)
        cases = [
            ("a", "b", {("LA04Z", "UZ01Z"): 1}, 1, 0),
            ("b", "a", {("UZ01Z", "LA04Z"): 1}, 0, 1),
        ]
        folders = {"a": self.data_a, "b": self.data_b}
        for first, second, transitions, ungroupable, grouped in cases:
            with self.subTest(first=first, second=second):
                rows, summary = self.compare(first + second, data=folders[first],
                                             compare=folders[second])
                self.assertEqual(list(rows[0]), COLUMNS)
                self.assertEqual({r["SpellId"] for r in rows if r["Changed"] == "true"}, CHANGED)
                self.assertEqual(len(rows), 20)
                changed = {r["SpellId"]: r for r in rows if r["Changed"] == "true"}
                self.assertEqual(changed["S0010"]["TKB_A"], changed["S0010"]["TKB_B"])
                self.assertEqual(changed["S0010"]["EpisodesChanged"], "1")
                self.assertEqual(changed["S0010"]["Episodes"], "3")
                self.assertEqual(
                    {(t["From"], t["To"]): t["Count"] for t in summary["Transitions"]},
                    transitions)
                self.assertEqual(
                    (summary["Spells"], summary["SpellsChanged"], summary["EpisodesChanged"],
                     summary["NewlyUngroupable"], summary["NewlyGrouped"]),
                    (20, 2, 2, ungroupable, grouped))
                self.assertEqual(summary["ByMode"][0]["Mode"], "APC")
                self.assertEqual(summary["DataFolder"], os.path.realpath(folders[second]) + "/")

    def test_one_release_compared_with_itself_changes_nothing(self):
        rows, summary = self.compare("aa", compare=self.data_a)
        self.assertEqual({r["Changed"] for r in rows}, {"false"})
        self.assertEqual(summary["Transitions"], [])

    def test_results_of_the_run_are_those_without_compare(self):
        self.compare("with")
        plain = self.run_tool("--mode", "APC", "--out", self.path("without"),
                              os.path.join(SAMPLE, "extracts", "apc.csv"))
        self.assertEqual(plain.returncode, 0, plain.stderr)
        for part in ("episodes", "spells", "errors"):
            self.assertEqual(self.read(f"with.{part}.csv"), self.read(f"without.{part}.csv"))
        self.assertIn("compare transition,LA04Z,UZ01Z,1,", self.read("with.summary.csv"))
        report = self.read("with.report.html")
        self.assertLess(report.index('<section id="compare">'),
                        report.index('<section id="provenance">'))
        self.assertIn('<tr data-key="LA04Z -&gt; UZ01Z"><td>LA04Z</td><td>UZ01Z ', report)

    def big_extract(self):
        """Some 600 spells over several batches, with rows that cannot be read among them."""
        with open(os.path.join(SAMPLE, "extracts", "apc.csv"), encoding="utf-8") as f:
            header, *rows = f.read().splitlines()
        lines = [header]
        for copy in range(30):
            for row in rows:
                lines.append(f"C{copy:02d}-" + row)
            lines.append("not,a,row,of,the,right,width")
        return self.write_extract("big.csv", "\n".join(lines) + "\n")

    def write_extract(self, name, text):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return self.path(name)

    def test_every_number_of_jobs_writes_the_same_bytes(self):
        extract = self.big_extract()
        outputs = {}
        for jobs in ("1", "4"):
            result = self.run_tool("--mode", "APC", "--out", self.path("jobs" + jobs),
                                   "--compare", self.data_b, "--jobs", jobs, "--tariff",
                                   os.path.join(SAMPLE, "tariffs", "tariff.csv"), extract)
            self.assertEqual(result.returncode, 1, result.stderr)  # the rows not read
            outputs[jobs] = [self.read(f"jobs{jobs}.{part}.csv")
                             for part in ("compare", "episodes", "spells", "errors")]
        self.assertEqual(outputs["1"], outputs["4"])
        rows = rows_of(outputs["1"][0])
        self.assertEqual(len(rows), 30 * 21)
        self.assertEqual(sum(r["Changed"] == "true" for r in rows), 30 * len(CHANGED))
        rejected = [r for r in rows if r["Outcome_A"] == "Rejected"]
        self.assertEqual(len(rejected), 30)
        self.assertEqual({r["Outcome_B"] for r in rejected}, {"Rejected"})

    def test_requests_of_several_modes(self):
        lines = []
        for mode in ("apc", "em", "nac"):
            with open(os.path.join(SAMPLE, "requests", mode + ".jsonl"), encoding="utf-8") as f:
                lines += f.read().splitlines()
        requests = self.write_extract("requests.jsonl", "\n".join(lines) + "\n")
        result = self.run_tool("--out", self.path("modes"), "--compare", self.data_b, requests)
        self.assertIn(result.returncode, (0, 1), result.stderr)
        rows = rows_of(self.read("modes.compare.csv"))
        self.assertEqual(len(rows), len(lines))
        self.assertLessEqual({"APC", "EM", "NAC"}, {r["Mode"] for r in rows})
        self.assertEqual({r["Mode"] for r in rows if r["Changed"] == "true"}, {"APC"})
        # The responses are those of a run without --compare.
        plain = self.run_tool("--out", self.path("modes-plain"), requests)
        self.assertEqual(self.read("modes.jsonl"), self.read("modes-plain.jsonl"))
        self.assertEqual(plain.returncode, result.returncode)

    def test_prices_under_each_release_and_what_moves(self):
        tariff = os.path.join(SAMPLE, "tariffs", "tariff.csv")
        with open(tariff, encoding="utf-8", newline="") as f:
            text = f.read()
        # The infection's non-elective price goes up by 10.50 in a tariff of the second release.
        dearer = self.write_extract("dearer.csv",
                                    text.replace(",1410.00,1690.00,", ",1410.00,1700.50,"))
        # (release B, its tariff, S0018's Price_A, Price_B, PriceDifference, PriceNote, value moved,
        #  priced under one only)
        cases = [
            (self.data_b, None, "1690.00", "", "", "not priced under B: UZ01Z", "0.00", 1),
            (self.data_a, dearer, "1690.00", "1700.50", "10.50", "", "10.50", 0),
        ]
        for release, tariff_b, price_a, price_b, difference, note, moved, one_only in cases:
            with self.subTest(release=release, tariff_b=tariff_b):
                extra = ["--tariff", tariff] + (["--compare-tariff", tariff_b] if tariff_b else [])
                rows, summary = self.compare("priced", *extra, compare=release)
                self.assertEqual(list(rows[0])[-4:],
                                 ["Price_A", "Price_B", "PriceDifference", "PriceNote"])
                spell = next(r for r in rows if r["SpellId"] == "S0018")
                self.assertEqual((spell["Price_A"], spell["Price_B"], spell["PriceDifference"],
                                  spell["PriceNote"]), (price_a, price_b, difference, note))
                self.assertEqual((summary["ValueMoved"], summary["PricedUnderOneOnly"]),
                                 (moved, one_only))
                # The value of each release is the sum of its spells' prices, to the penny.
                for side in ("A", "B"):
                    pence = sum(round(float(r["Price_" + side]) * 100) for r in rows
                                if r["Price_" + side])
                    self.assertEqual(summary["Value" + side], f"{pence // 100}.{pence % 100:02d}")

    def test_second_release_with_a_key_of_its_own(self):
        rows, _ = self.compare("keyed", "--compare-key-file", self.path("other.key"),
                               compare=self.data_b_keyed)
        self.assertEqual({r["SpellId"] for r in rows if r["Changed"] == "true"}, CHANGED)

    def test_a_process_of_the_second_release_that_dies_replaces_nothing(self):
        with open(os.path.join(SAMPLE, "requests", "apc.jsonl"), encoding="utf-8") as f:
            requests = [line for line in f.read().splitlines() if line.startswith("{")]
        chunk = ("\n".join(requests * 200) + "\n").encode()
        # (whose process is killed, the words of the message)
        cases = [
            ("second release", "the process of --compare {b} was killed by signal 9"),
            ("worker of the second release",
             "the process of --compare {b} failed with exit status"),
        ]
        for whose, words in cases:
            with self.subTest(whose=whose):
                folder = tempfile.mkdtemp(dir=self.dir)
                tool = subprocess.Popen(
                    [TOOL, "--plugin", PLUGIN, "--data", self.data_a, "--quiet", "--jobs", "2",
                     "--out", os.path.join(folder, "run"), "--compare", self.data_b, "-"],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=self.env)
                try:
                    # Half the input is in, and held open, while the processes are looked for.
                    tool.stdin.write(chunk)
                    tool.stdin.flush()
                    deadline = time.monotonic() + 60
                    release = []
                    while time.monotonic() < deadline:
                        release = [pid for pid in children_of(tool.pid)
                                   if len(children_of(pid)) == 2]
                        if release and len(children_of(tool.pid)) == 3:
                            break
                        time.sleep(0.05)
                    self.assertEqual(len(release), 1)
                    victim = release[0] if whose == "second release" else \
                        children_of(release[0])[0]
                    os.kill(victim, signal.SIGKILL)
                    try:
                        tool.stdin.write(chunk)
                        tool.stdin.close()
                    except OSError:
                        pass  # the run had already stopped
                    _, stderr = tool.communicate(timeout=60)
                finally:
                    if tool.poll() is None:
                        tool.kill()
                    tool.wait()
                self.assertEqual(tool.returncode, 2, stderr)
                self.assertIn(words.format(b=self.data_b), stderr.decode())
                self.assertEqual(os.listdir(folder), [])

    def test_refusals_leave_no_output(self):
        extract = os.path.join(SAMPLE, "extracts", "apc.csv")
        missing = self.path("no-such-folder")
        # (arguments, exit status, words of the message)
        cases = [
            (["--compare", self.data_b, extract], 2, "needs --out"),
            (["--compare-key-file", self.path("other.key"), "--out", self.path("r"), extract], 2,
             "give --compare too"),
            (["--compare", missing, "--out", self.path("r"), extract], 2, missing),
            (["--compare", self.data_b, "--compare-tariff", extract, "--out", self.path("r"),
              extract], 2, "give both"),
            (["--compare", self.data_b_keyed, "--out", self.path("r"), extract], 2, "--compare"),
        ]
        for args, status, words in cases:
            with self.subTest(args=args):
                result = self.run_tool("--mode", "APC", *args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertFalse([name for name in os.listdir(self.dir)
                                  if name.startswith("r.") or name.startswith(".r.")])


if __name__ == "__main__":
    TOOL, PLUGIN, SOURCE, PACK = sys.argv[1:5]
    SAMPLE = os.path.join(SOURCE, "data", "sample")
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
