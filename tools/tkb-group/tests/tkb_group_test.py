"""End-to-end tests of the tkb-group binary over the packed sample data set.

Run by CTest with the paths of the built tool, the plug-in and the packed data folder; the
development data key arrives in TKB_TEST_KEY so the key tests need no literal of their own.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = PLUGIN = DATA = SOURCE = PACK = None


def em_request(spell_id, episodes=1, invest="01", treat="02"):
    return json.dumps({
        "Group": "EM",
        "Spell": {
            "Id": spell_id,
            "Episodes": [{"Id": str(i + 1), "Age": "30", "Invest": [invest], "Treat": [treat]}
                         for i in range(episodes)],
        },
    }, separators=(",", ":"))


class TkbGroupTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.env = {k: v for k, v in os.environ.items() if k != "TKB_DATA_KEY"}

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return self.path(name)

    def packed_sample_with(self, extra_validation_rows):
        """The sample data set plus some validation rows, packed into a folder of the test."""
        plain = self.path("plain")
        os.mkdir(plain)
        sample = os.path.join(SOURCE, "data", "sample")
        for name in os.listdir(sample):
            if name.endswith(".csv"):
                with open(os.path.join(sample, name), "rb") as f:
                    text = f.read()
                if name == "ValidationLists.csv":
                    if text and not text.endswith(b"\n"):
                        text += b"\n"
                    text += "".join(row + "\n" for row in extra_validation_rows).encode()
                with open(os.path.join(plain, name), "wb") as f:
                    f.write(text)
        packed = self.path("packed")
        env = {k: v for k, v in self.env.items() if k != "TKB_DATA_KEY"}
        subprocess.run([PACK, "build", plain, packed], check=True, env=env, capture_output=True)
        return packed + "/"

    def run_tool(self, *args, stdin=None, env=None, data=True):
        command = [TOOL, "--plugin", PLUGIN, "--quiet"]
        if data:
            command += ["--data", DATA]
        return subprocess.run(command + list(args), input=stdin, capture_output=True,
                              env=env if env is not None else self.env, text=True)

    def test_sample_requests_match_their_golden_responses(self):
        folder = os.path.join(SOURCE, "data", "sample", "requests")
        requests = sorted(n for n in os.listdir(folder) if n.endswith(".jsonl")
                          and not n.endswith(".expected.jsonl")) if os.path.isdir(folder) else []
        if not requests:
            self.skipTest("no sample requests in data/sample/requests")
        for name in requests:
            golden = os.path.join(folder, name.replace(".jsonl", ".expected.jsonl"))
            if not os.path.exists(golden):
                continue
            with self.subTest(name=name):
                result = self.run_tool(os.path.join(folder, name), "--jobs", "2")
                self.assertIn(result.returncode, (0, 1), result.stderr)
                with open(golden, encoding="utf-8") as f:
                    self.assertEqual(result.stdout, f.read())

    def test_jsonl_answers_every_line_in_order_and_reports_bad_lines(self):
        lines = [em_request("a"), "{not json", em_request("b"), "", em_request("c")]
        result = self.run_tool("-", stdin="\n".join(lines) + "\n")
        self.assertEqual(result.returncode, 1, result.stderr)
        answers = result.stdout.splitlines()
        self.assertEqual(len(answers), 5)
        self.assertEqual(answers[1], "{}")
        self.assertEqual(answers[3], "{}")
        for index in (0, 2, 4):
            response = json.loads(answers[index])
            self.assertEqual(len(response["Episodes"]), 1)
        self.assertIn("stdin:2:", result.stderr)
        self.assertIn("stdin:4:", result.stderr)

    def test_output_is_identical_for_one_and_four_jobs(self):
        path = self.path("big.jsonl")
        with open(path, "w", encoding="utf-8") as f:
            for i in range(100000):
                f.write(em_request(str(i), invest="0%d" % (i % 7), treat="0%d" % (i % 5)) + "\n")
        one = self.run_tool(path, "--jobs", "1", "--out", self.path("one"))
        four = self.run_tool(path, "--jobs", "4", "--out", self.path("four"))
        self.assertEqual(one.returncode, 0, one.stderr)
        self.assertEqual(four.returncode, 0, four.stderr)
        with open(self.path("one.jsonl"), "rb") as a, open(self.path("four.jsonl"), "rb") as b:
            first, second = a.read(), b.read()
        self.assertEqual(first.count(b"\n"), 100000)
        self.assertEqual(first, second)

    def test_a_response_larger_than_the_first_buffer_is_written_whole(self):
        result = self.run_tool("-", stdin=em_request("long", episodes=3000) + "\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertGreater(len(result.stdout), 64 * 1024)
        response = json.loads(result.stdout)
        self.assertEqual([e["Id"] for e in response["Episodes"]],
                         [str(i + 1) for i in range(3000)])

    def test_a_response_beyond_four_gigabytes_is_reported_not_cut(self):
        request = json.loads(em_request("huge"))
        request["Spell"]["Episodes"][0]["Invest"] = ["01"] * 20000
        request["ExtraEpisodeItems"] = ["Invest"] * 45000
        result = self.run_tool("-", stdin=json.dumps(request) + "\n" + em_request("next") + "\n")
        self.assertEqual(result.returncode, 1, result.stderr)
        answers = result.stdout.splitlines()
        self.assertEqual(answers[0], "{}")
        self.assertEqual(json.loads(answers[1])["Episodes"][0]["Id"], "1")
        self.assertIn("stdin:1: the response would exceed 4 GiB", result.stderr)

    def test_csv_round_trip_with_both_list_layouts_and_a_rejected_row(self):
        extract = self.write("extract.csv", "\r\n".join([
            "SpellId,Id,Age,Invest_1,Invest_2,Treat",
            "s1,1,30,01,,02;03",
            "s1,2,40,\"01\",02,",
            "s2,1,30,01",
            "s3,1,50,05,,\"02\"",
        ]) + "\r\n")
        summary = self.path("summary.json")
        result = self.run_tool("--mode", "EM", "--out", self.path("out"), "--summary-json",
                               summary, extract)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("extract.csv:4:", result.stderr)
        with open(self.path("out.episodes.csv"), encoding="utf-8") as f:
            episodes = f.read().splitlines()
        self.assertEqual(episodes[0].split(",")[:3], ["SpellId", "Id", "Success"])
        self.assertEqual([row.split(",")[:2] for row in episodes[1:]],
                         [["s1", "1"], ["s1", "2"], ["s3", "1"]])
        with open(self.path("out.spells.csv"), encoding="utf-8") as f:
            self.assertEqual([row.split(",")[0] for row in f.read().splitlines()],
                             ["SpellId", "s1", "s3"])
        with open(self.path("out.errors.csv"), encoding="utf-8") as f:
            errors = f.read().splitlines()
        self.assertEqual(errors[0], "SpellId,EpisodeId,Level,Field,Message,Value,Index")
        self.assertTrue(any(",input," in row and row.split(",")[-2] == "4" for row in errors))
        with open(summary, encoding="utf-8") as f:
            counts = json.load(f)
        self.assertEqual((counts["Spells"], counts["Episodes"], counts["Rejected"]), (2, 3, 1))

    def test_the_sample_extract_groups_every_row(self):
        extract = os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv")
        if not os.path.exists(extract):
            self.skipTest("no sample extract")
        with open(extract, encoding="utf-8") as f:
            rows = f.read().splitlines()[1:]
        spells = len({row.split(",")[0] for row in rows})
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                prefix = self.path("apc" + jobs)
                result = self.run_tool("--mode", "APC", "--jobs", jobs, "--out", prefix, extract)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(prefix + ".episodes.csv", encoding="utf-8") as f:
                    self.assertEqual(len(f.read().splitlines()) - 1, len(rows))
                with open(prefix + ".spells.csv", encoding="utf-8") as f:
                    self.assertEqual(len(f.read().splitlines()) - 1, spells)
        for name in ("episodes", "spells", "errors"):
            with open(self.path("apc1." + name + ".csv"), "rb") as a, \
                    open(self.path("apc3." + name + ".csv"), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_csv_lists_reach_the_request_in_number_order(self):
        # An invalid code in the second position must be reported at index 1 whichever layout
        # carried it, and blank cells between codes stay in the list.
        extract = self.write("lists.csv", "\n".join([
            "SpellId,Id,Age,Invest_2,Invest_1,Treat",
            "s1,1,30,ZZZ,01,02",
            "s2,1,30,,,02;ZZZ",
        ]) + "\n")
        data = self.packed_sample_with(["Invest,01", "Treat,02"])
        result = self.run_tool("--data", data, "--mode", "EM", "--out", self.path("lists"),
                               extract, data=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("lists.errors.csv"), encoding="utf-8") as f:
            rows = [r.split(",") for r in f.read().splitlines()[1:]]
        invalid = [(r[0], r[3], r[5], r[6]) for r in rows if r[4] == "is invalid"]
        self.assertIn(("s1", "Invest", "ZZZ", "1"), invalid)
        self.assertIn(("s2", "Treat", "ZZZ", "1"), invalid)

    def test_a_missing_data_file_is_named(self):
        folder = self.path("data")
        os.mkdir(folder)
        for name in os.listdir(DATA):
            if name.endswith(".enc") and name != "RuleDefs.csv.enc":
                with open(os.path.join(DATA, name), "rb") as src, \
                        open(os.path.join(folder, name), "wb") as dst:
                    dst.write(src.read())
        result = self.run_tool("--data", folder, "-", stdin="", data=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("RuleDefs.csv.enc", result.stderr)
        self.assertIn("missing", result.stderr)

    def test_the_key_comes_from_the_environment_or_a_key_file(self):
        key = os.environ.get("TKB_TEST_KEY")
        if not key:
            self.skipTest("TKB_TEST_KEY not set")
        request = em_request("k") + "\n"
        wrong = dict(self.env, TKB_DATA_KEY="WrongKeyWrong1")
        result = self.run_tool("-", stdin=request, env=wrong)
        self.assertEqual(result.returncode, 2)
        self.assertIn("key", result.stderr)
        self.assertNotIn("WrongKeyWrong1", result.stderr)
        right = dict(self.env, TKB_DATA_KEY=key)
        self.assertEqual(self.run_tool("-", stdin=request, env=right).returncode, 0)
        key_file = self.write("key.txt", key + "\n")
        result = self.run_tool("--key-file", key_file, "-", stdin=request, env=wrong)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(key, result.stderr + result.stdout)

    def test_usage_errors_exit_with_two(self):
        for args in (["--jobs", "0"], ["--format", "xml"], ["--bogus"], ["x.csv"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args, stdin="").returncode, 2)


if __name__ == "__main__":
    TOOL, PLUGIN, DATA, SOURCE, PACK = sys.argv[1:6]
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)
