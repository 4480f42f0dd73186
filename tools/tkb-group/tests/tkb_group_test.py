"""End-to-end tests of the tkb-group binary over the packed sample data set.

Run by CTest with the paths of the built tool, the plug-in, the packed data folder, the source
tree, tkb-pack and the echo plug-in (a stand-in that answers each request with the request text
as the spell item "Request", so a test sees what the tool built from a CSV extract); the
development data key arrives in TKB_TEST_KEY so the key tests need no literal of their own.
"""
import collections
import csv
import hashlib
import io
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = PLUGIN = DATA = SOURCE = PACK = ECHO = None
BATCH_SPELLS = 256  # the units (spells and rejected rows) the tool reads into one batch
WARNING = "tkb-group: warning: "  # the start of the line on the built-in sample data and key


def without_warning(result):
    """`result` with the warning on the built-in sample data and key (which every run over the
    sample data gives; a test of its own checks it) moved from its standard error to .warnings."""
    lines = result.stderr.splitlines(keepends=True)
    result.warnings = [line for line in lines if line.startswith(WARNING)]
    result.stderr = "".join(line for line in lines if not line.startswith(WARNING))
    return result


SAMPLE_MODES = ("apc", "nac", "em", "acc", "ncc", "pcc", "nrd")
# The outcomes of the summary, in its order; an episode is never "Rejected".
OUTCOMES = ("Grouped", "UZ01ZWithErrors", "UZ01ZWithoutErrors", "OtherChapterU", "WithoutTKB",
            "Rejected")
DATA_FILES = ("ValidationLists.csv.enc", "Lists.csv.enc", "RuleDefs.csv.enc",
              "TriggerAndRulesToTkb.csv.enc", "Combination.csv.enc", "Code.csv.enc")


def sha256_of_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def html_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def figures(summary, *also):
    """The summary without what two runs of one command may differ in: the times, and `also`
    of its provenance."""
    kept = {k: v for k, v in summary.items() if k not in ("ElapsedSeconds", "SpellsPerSecond")}
    kept["Provenance"] = {k: v for k, v in summary["Provenance"].items()
                          if k not in ("Started", "Ended") + also}
    return kept


def episode_outcome(tkb, with_errors):
    """The outcome of an episode answered with `tkb`, with errors of its own or its spell's."""
    if not tkb:
        return "WithoutTKB"
    if tkb == "UZ01Z":
        return "UZ01ZWithErrors" if with_errors else "UZ01ZWithoutErrors"
    return "OtherChapterU" if tkb.startswith("U") else "Grouped"


def new_counts():
    return {"records": 0, "rejected": 0, "episodes": collections.Counter(),
            "tkbs": collections.Counter(), "errors": collections.Counter()}


def recount_responses(lines):
    """What a summary must say of these JSONL responses, counted from them: the records, those
    answered {}, the episodes by outcome, their TKBs and the errors by field and message."""
    counts = new_counts()
    for line in lines:
        response = json.loads(line)
        counts["records"] += 1
        if not response:
            counts["rejected"] += 1
            continue
        spell_errors = response.get("Errors", [])
        for error in spell_errors:
            counts["errors"][(error["Field"], error["Message"])] += 1
        for episode in response.get("Episodes", []):
            tkb = episode.get("TKB", "")
            errors = episode.get("Errors", [])
            counts["episodes"][episode_outcome(tkb, bool(errors or spell_errors))] += 1
            if tkb:
                counts["tkbs"][tkb] += 1
            for error in errors:
                counts["errors"][(error["Field"], error["Message"])] += 1
    return counts


def recount_csv(prefix):
    """The same, counted from the three CSV files of a run."""
    def rows(name):
        with open("%s.%s.csv" % (prefix, name), encoding="utf-8", newline="") as f:
            return list(csv.DictReader(f))
    counts = new_counts()
    errors = rows("errors")
    counts["rejected"] = sum(1 for e in errors if e["Level"] == "input")
    counts["records"] = len(rows("spells")) + counts["rejected"]
    spell_errors = {e["SpellId"] for e in errors if e["Level"] == "spell"}
    episode_errors = {(e["SpellId"], e["EpisodeId"]) for e in errors if e["Level"] == "episode"}
    for episode in rows("episodes"):
        with_errors = (episode["SpellId"], episode["Id"]) in episode_errors or \
            episode["SpellId"] in spell_errors
        counts["episodes"][episode_outcome(episode["TKB"], with_errors)] += 1
        if episode["TKB"]:
            counts["tkbs"][episode["TKB"]] += 1
    for error in errors:
        if error["Level"] != "input":
            counts["errors"][(error["Field"], error["Message"])] += 1
    return counts


def render_terminal(raw):
    """The lines a terminal shows for `raw`: CR returns to the start of the line and what
    follows overwrites it; LF starts a new line."""
    lines, line, column = [], [], 0
    for ch in raw:
        if ch == "\r":
            column = 0
        elif ch == "\n":
            lines.append("".join(line).rstrip())
            line, column = [], 0
        else:
            if column < len(line):
                line[column] = ch
            else:
                line.append(ch)
            column += 1
    lines.append("".join(line).rstrip())
    return lines


def apc_rows(spells):
    """The rows of the sample extract repeated under new spell ids until `spells` spells."""
    with open(os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv"),
              encoding="utf-8") as f:
        header, *rows = f.read().splitlines()
    out, made, previous = [], 0, None
    while made < spells:
        for row in rows:
            spell, rest = row.split(",", 1)
            if spell != previous:
                made += 1
                previous = spell
                if made > spells:
                    break
            out.append("P%05d,%s" % (made, rest))
        previous = None
    return header, out


def refusal_problems(message):
    """The problem lines of a header refusal, each indented by two spaces."""
    return [line[2:] for line in message.splitlines() if line.startswith("  ")]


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

    def packed_sample_with(self, extra_rows, key=None):
        """The sample data set plus some rows ({"ValidationLists.csv": [row, ...], ...}), packed
        into a folder of the test with `key` (None: the built-in one)."""
        plain = tempfile.mkdtemp(dir=self.dir.name)
        sample = os.path.join(SOURCE, "data", "sample")
        for name in os.listdir(sample):
            if name.endswith(".csv"):
                with open(os.path.join(sample, name), "rb") as f:
                    text = f.read()
                if name in extra_rows:
                    if text and not text.endswith(b"\n"):
                        text += b"\n"
                    text += "".join(row + "\n" for row in extra_rows[name]).encode()
                with open(os.path.join(plain, name), "wb") as f:
                    f.write(text)
        packed = plain + ".packed"
        env = {k: v for k, v in self.env.items() if k != "TKB_DATA_KEY"}
        if key is not None:
            env["TKB_DATA_KEY"] = key
        subprocess.run([PACK, "build", plain, packed], check=True, env=env, capture_output=True)
        return packed + "/"

    def read(self, name):
        with open(self.path(name), encoding="utf-8", newline="") as f:
            return f.read()

    def read_rows(self, name):
        return list(csv.reader(io.StringIO(self.read(name))))

    def echoed(self, name):
        """The requests the echo plug-in got, by spell id, from its spells file."""
        return {row[0]: json.loads(row[2]) for row in self.read_rows(name)[1:]}

    def run_echo(self, extract, *args):
        return self.run_tool("--plugin", ECHO, "--mode", "ECHO", "--out", self.path("echo"),
                             *args, extract)

    def run_tool(self, *args, stdin=None, env=None, data=True, quiet=True, timeout=None):
        command = [TOOL, "--plugin", PLUGIN] + (["--quiet"] if quiet else [])
        if data:
            command += ["--data", DATA]
        return without_warning(subprocess.run(
            command + list(args), input=stdin, capture_output=True,
            env=env if env is not None else self.env, text=True, timeout=timeout))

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

    def test_a_response_beyond_the_bound_is_an_error_for_its_spell_and_the_run_goes_on(self):
        # One request naming an item again and again as an extra item: its response would be
        # 45,000 copies of the list, beyond any bound (4 GiB, the largest, the plug-in's count
        # cannot pass), or beyond a small one.
        huge = json.loads(em_request("huge"))
        huge["Spell"]["Episodes"][0]["Invest"] = ["01"] * 20000
        huge["ExtraEpisodeItems"] = ["Invest"] * 45000
        large = json.loads(em_request("large"))
        large["ExtraEpisodeItems"] = ["Invest"] * 400
        for bound, request, said in (("4294967296", huge, "4 GiB"), ("4096", large, "4 KiB"),
                                     ("5000", large, "5000 bytes")):
            for jobs in ("1", "2"):
                with self.subTest(bound=bound, jobs=jobs):
                    result = self.run_tool(
                        "--max-response-bytes", bound, "--jobs", jobs, "-",
                        stdin=json.dumps(request) + "\n" + em_request("next") + "\n")
                    self.assertEqual(result.returncode, 1, result.stderr)
                    message = "the response is larger than %s (--max-response-bytes)" % said
                    answers = result.stdout.splitlines()
                    self.assertEqual(json.loads(answers[0]), {"Error": message})
                    self.assertEqual(json.loads(answers[1])["Episodes"][0]["Id"], "1")
                    self.assertEqual(result.stderr, "stdin:1: %s\n" % message)

    def test_a_csv_spell_whose_response_is_beyond_the_bound_leaves_a_row_in_the_errors_file(self):
        extract = self.write("long.csv", "SpellId,Id,Age\ns1,1,30\ns2,1,%s\ns3,1,40\n" % ("9" * 3000))
        result = self.run_echo(extract, "--max-response-bytes", "2048")
        self.assertEqual(result.returncode, 1, result.stderr)
        message = "the response is larger than 2 KiB (--max-response-bytes)"
        self.assertEqual(result.stderr, "%s:3: %s\n" % (extract, message))
        self.assertEqual(sorted(self.echoed("echo.spells.csv")), ["s1", "s3"])
        self.assertEqual(self.read_rows("echo.errors.csv")[1:],
                         [["s2", "", "input", "", message, "3", "", ""]])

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
        self.assertEqual(errors[0], "SpellId,EpisodeId,Level,Field,Message,Value,Index,Note")
        self.assertTrue(any(row[2] == "input" and row[5] == "4"
                            for row in self.read_rows("out.errors.csv")))
        with open(summary, encoding="utf-8") as f:
            counts = json.load(f)
        self.assertEqual((counts["Spells"]["Total"], counts["Episodes"]["Total"],
                          counts["Spells"]["Rejected"]), (3, 3, 1))

        # The grouped values are those of the same spells sent as JSON requests.
        same = [
            {"Group": "EM", "Spell": {"Id": "s1", "Episodes": [
                {"Id": "1", "Age": "30", "Invest": ["01"], "Treat": ["02", "03"]},
                {"Id": "2", "Age": "40", "Invest": ["01", "02"]}]}},
            {"Group": "EM", "Spell": {"Id": "s3", "Episodes": [
                {"Id": "1", "Age": "50", "Invest": ["05"], "Treat": ["02"]}]}},
        ]
        jsonl = self.run_tool("-", stdin="".join(json.dumps(r) + "\n" for r in same))
        expected = [[r["Id"], e["Id"], "true" if e["Success"] else "false", e.get("TKB", "")]
                    for r in map(json.loads, jsonl.stdout.splitlines()) for e in r["Episodes"]]
        self.assertEqual([row[:4] for row in self.read_rows("out.episodes.csv")[1:]], expected)
        self.assertTrue(all(row[3] for row in expected), expected)

    def test_the_sample_extract_groups_every_row_as_its_golden_files_say(self):
        # The golden files are the tool's output, written once with
        #   tkb-group --mode APC --out data/sample/extracts/apc.expected apc.csv
        # and checked by hand; a change of the grouping that alters them must be looked at.
        extract = os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv")
        golden = os.path.join(SOURCE, "data", "sample", "extracts", "apc.expected.")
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
            with self.subTest(golden=name):
                with open(golden + name + ".csv", encoding="utf-8", newline="") as f:
                    self.assertEqual(self.read("apc1." + name + ".csv"), f.read())

    def test_csv_lists_reach_the_request_in_number_order(self):
        # An invalid code in the second position must be reported at index 1 whichever layout
        # carried it, and blank cells between codes stay in the list (s3).
        extract = self.write("lists.csv", "\n".join([
            "SpellId,Id,Age,Invest_2,Invest_1,Treat",
            "s1,1,30,ZZZ,01,02",
            "s2,1,30,,,02;ZZZ",
            "s3,1,30,ZZZ,,02",
        ]) + "\n")
        data = self.packed_sample_with({"ValidationLists.csv": ["Invest,01", "Treat,02"]})
        result = self.run_tool("--data", data, "--mode", "EM", "--out", self.path("lists"),
                               extract, data=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("lists.errors.csv"), encoding="utf-8") as f:
            rows = [r.split(",") for r in f.read().splitlines()[1:]]
        invalid = [(r[0], r[3], r[5], r[6]) for r in rows if r[4] == "is invalid"]
        self.assertIn(("s1", "Invest", "ZZZ", "1"), invalid)
        self.assertIn(("s2", "Treat", "ZZZ", "1"), invalid)
        self.assertIn(("s3", "Invest", "ZZZ", "1"), invalid)

    def test_csv_list_cells_arrive_blank_inside_and_dropped_after_the_last_code(self):
        # The numbered columns stand out of order in the header; they are read by number.
        cases = [
            (["A01", "", "C03", ""], "", {"Diagnosis": ["A01", "", "C03"]}),
            (["", "B02", "", ""], "P1;;P3", {"Diagnosis": ["", "B02"],
                                             "Procedure": ["P1", "", "P3"]}),
            (["A01", "", "", ""], "P1", {"Diagnosis": ["A01"], "Procedure": ["P1"]}),
            (["", "", "", ""], "", {}),
        ]
        lines = ["SpellId,Id,Diagnosis_3,Diagnosis_1,Diagnosis_4,Diagnosis_2,Procedure"]
        for number, (codes, joined, _) in enumerate(cases):
            lines.append(",".join(["s%d" % number, "1", codes[2], codes[0], codes[3], codes[1],
                                   joined]))
        result = self.run_echo(self.write("lists.csv", "\n".join(lines) + "\n"))
        self.assertEqual(result.returncode, 0, result.stderr)
        requests = self.echoed("echo.spells.csv")
        for number, (codes, joined, expected) in enumerate(cases):
            with self.subTest(codes=codes, joined=joined):
                episode = requests["s%d" % number]["Spell"]["Episodes"][0]
                self.assertEqual({k: v for k, v in episode.items() if k != "Id"}, expected)

    def test_a_csv_spell_answered_empty_leaves_a_row_in_the_errors_file(self):
        extract = self.write("refused.csv", "SpellId,Id,Age\ns1,1,30\ns2,1,refuse-me\ns3,1,40\n")
        result = self.run_echo(extract)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("refused.csv:3: not a grouping request; answered {}", result.stderr)
        self.assertEqual(sorted(self.echoed("echo.spells.csv")), ["s1", "s3"])
        self.assertEqual(self.read_rows("echo.errors.csv")[1:],
                         [["s2", "", "input", "", "not a grouping request; answered {}", "3", "",
                           ""]])

    def test_csv_of_several_batches_is_the_same_for_one_and_four_jobs(self):
        header, rows = apc_rows(3 * BATCH_SPELLS + 40)
        # Rejected rows in the first, second and last batch, and a blank line among them.
        for at in (5, BATCH_SPELLS + 60, len(rows) - 3):
            rows.insert(at, "P%05d,1,too,short" % at)
        rows.insert(400, "")
        extract = self.write("many.csv", header + "\n" + "\n".join(rows) + "\n")
        outputs = {}
        for jobs in ("1", "4"):
            prefix = self.path("many" + jobs)
            result = self.run_tool("--mode", "APC", "--jobs", jobs, "--out", prefix, extract)
            self.assertEqual(result.returncode, 1, result.stderr)
            files = {}
            for name in ("episodes", "spells", "errors"):
                with open(prefix + "." + name + ".csv", "rb") as f:
                    files[name] = f.read()
            outputs[jobs] = (files, result.stderr)
        files, stderr = outputs["1"]
        self.assertEqual(len(stderr.splitlines()), 3, stderr)
        self.assertGreater(files["spells"].count(b"\n") - 1, 3 * BATCH_SPELLS)
        self.assertEqual(files["episodes"].count(b"\n") - 1, len(rows) - 4)
        self.assertEqual(outputs["4"], outputs["1"])

    def test_quoted_cells_are_read_and_written_back(self):
        for end in ("\n", "\r\n"):
            with self.subTest(line_end=repr(end)):
                extract = self.write("quoted.csv", end.join([
                    "SpellId,Id,Age,Diagnosis",
                    '"a,b",1,"say ""hi""",A01',
                    '"two', 'lines",1,30,"B02;C03"',
                    "bad,row",
                    'x"y,1,"3""0",',
                    's7,1,"line one', "line two", 'line three",',
                    "short",
                ]) + end)
                result = self.run_echo(extract)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.splitlines(), [
                    extract + ":5: row has 2 cells, the header has 4; rejected",
                    extract + ":10: row has 1 cells, the header has 4; rejected"])
                requests = self.echoed("echo.spells.csv")
                ages = {spell: request["Spell"]["Episodes"][0].get("Age")
                        for spell, request in requests.items()}
                self.assertEqual(ages, {"a,b": 'say "hi"', "two" + end + "lines": "30",
                                        'x"y': '3"0',
                                        "s7": "line one" + end + "line two" + end + "line three"})
                self.assertEqual(requests["two" + end + "lines"]["Spell"]["Episodes"][0]
                                 ["Diagnosis"], ["B02", "C03"])
                written = self.read("echo.spells.csv")
                for cell in ('"a,b"', '"two' + end + 'lines"', '"x""y"'):
                    self.assertIn("\n" + cell + ",true,", written)
                errors = self.read_rows("echo.errors.csv")
                self.assertEqual([row[5] for row in errors if row[2] == "input"], ["5", "10"])

    def test_a_quote_never_closed_rejects_the_rest_of_the_input_in_plain_words(self):
        cases = [
            # (the rows after s1, the line the rejected row starts on, the quote's line)
            (['s2,1,"30,A01', "s3,1,30,A01"], 3, 3),
            (['s2,1,"3', '0","A01', "s3,1,30,A01"], 3, 4),
        ]
        for rows, start, opened in cases:
            with self.subTest(rows=rows):
                extract = self.write("open.csv", "\n".join(
                    ["SpellId,Id,Age,Diagnosis", "s1,1,30,A01"] + rows) + "\n")
                result = self.run_echo(extract)
                self.assertEqual(result.returncode, 1, result.stderr)
                message = ("the quote opened on line %d is never closed, so the rest of the "
                           "input was not read; rejected" % opened)
                self.assertEqual(result.stderr, "%s:%d: %s\n" % (extract, start, message))
                self.assertEqual(list(self.echoed("echo.spells.csv")), ["s1"])
                self.assertEqual(self.read_rows("echo.errors.csv")[1:],
                                 [["", "", "input", "", message, str(start), "", ""]])

    def test_empty_lines_are_skipped_and_lines_of_commas_are_rows(self):
        extract = self.write("blank.csv", "\n".join([
            "SpellId,Id,Age,Diagnosis",
            "",
            "s1,1,30,A01",
            "\r",
            ",,,",
            "s2,1,30,A01",
            ",,",
            "",
            "",
        ]) + "\n")
        result = self.run_echo(extract)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr,
                         extract + ":7: row has 3 cells, the header has 4; rejected\n")
        self.assertEqual(list(self.echoed("echo.spells.csv")), ["s1", "", "s2"])

    def test_a_byte_order_mark_is_dropped_before_the_header(self):
        extract = self.path("bom.csv")
        with open(extract, "wb") as f:
            f.write(b"\xef\xbb\xbfSpellId,Id,Age\r\ns1,1,30\r\ns1,2,40\r\n")
        result = self.run_echo(extract, "--spell-column", "SpellId")
        self.assertEqual(result.returncode, 0, result.stderr)
        requests = self.echoed("echo.spells.csv")
        self.assertEqual(list(requests), ["s1"])
        self.assertEqual(requests["s1"]["Spell"]["Episodes"],
                         [{"Id": "1", "Age": "30"}, {"Id": "2", "Age": "40"}])

    def test_csv_set_up_errors_exit_with_two_and_write_nothing(self):
        cases = [
            ("SpellId,Id,Age\ns1,1,30\n", ["--spell-column", "Stay"],
             "Stay: named as the spell column, but no column of the header has that name"),
            ('SpellId,"Id,Age\ns1,1,30\n', [],
             "the header's quote opened on line 1 is never closed"),
            ("\n\n", [], "has no header row"),
        ]
        for text, args, message in cases:
            with self.subTest(message=message):
                result = self.run_tool("--plugin", ECHO, "--mode", "ECHO", "--out",
                                       self.path("none"), *args, self.write("in.csv", text))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.path("none.spells.csv")))
        # The default spell column is not required: without it each row is a spell.
        result = self.run_echo(self.write("plain.csv", "Id,Age\n1,30\n2,40\n"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(list(self.echoed("echo.spells.csv")), ["1", "2"])

    def test_headers_that_do_not_fit_the_mode_are_refused_before_any_output(self):
        # The table of bad headers every host is tested against.
        with open(os.path.join(SOURCE, "tools", "tkb-group", "tests", "header_cases.json"),
                  encoding="utf-8") as f:
            table = json.load(f)
        mode, cases = table["mode"], table["cases"]
        outputs = [self.path("out." + name + ".csv") for name in ("episodes", "spells", "errors")]
        with open(os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv"),
                  encoding="utf-8") as f:
            sample = f.read().splitlines()
        for case in cases:
            for path in outputs:
                if os.path.exists(path):
                    os.remove(path)
            with self.subTest(case=case["name"]):
                extract = self.write("in.csv", "\n".join([case["header"]] + case["rows"]) + "\n")
                allow = ["--allow-unknown-columns"] if case["allowUnknownColumns"] else []
                result = self.run_tool("--mode", mode, "--out", self.path("out"), *allow, extract)
                if "problems" in case:
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertTrue(result.stderr.startswith(
                        "tkb-group: %s: the header does not fit mode %s:\n" % (extract, mode)),
                        result.stderr)
                    self.assertEqual(refusal_problems(result.stderr), case["problems"])
                    self.assertEqual("use --allow-unknown-columns" in result.stderr, case["hint"])
                    self.assertFalse([path for path in outputs if os.path.exists(path)])
                    continue
                # The unknown columns are named once and change nothing of the grouping.
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "tkb-group: %s: %s\n" % (extract, case["ignored"]))
                grouped = {path: self.read(os.path.basename(path)) for path in outputs}
                plain = self.write("plain.csv", "\n".join(sample[:3]) + "\n")
                self.assertEqual(self.run_tool("--mode", mode, "--out", self.path("out"),
                                               plain).returncode, 0)
                for path in outputs:
                    self.assertEqual(grouped[path], self.read(os.path.basename(path)), path)
                    os.remove(path)

        # An input after the first is checked before anything is written, too.
        good = self.write("good.csv", "\n".join(sample[:3]) + "\n")
        bad = self.write("bad.csv", "\n".join([cases[0]["header"]] + cases[0]["rows"]) + "\n")
        result = self.run_tool("--mode", mode, "--out", self.path("out"), good, bad)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(bad + ": the header does not fit", result.stderr)
        self.assertFalse([path for path in outputs if os.path.exists(path)])
        # One that can be read only once (standard input) is checked at its turn, once the spells
        # before it are read (before any worker starts, here): still nothing is written.
        result = self.run_tool("--mode", mode, "--format", "csv", "--out", self.path("out"),
                               "--jobs", "4", good, "-",
                               stdin="\n".join([cases[0]["header"]] + cases[0]["rows"]) + "\n")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("stdin: the header does not fit", result.stderr)
        self.assertFalse([path for path in outputs if os.path.exists(path)])

        # Columns let through never reach the request.
        extract = self.write("ward.csv", "SpellId,Id,Age,Ward\ns1,1,30,W1\n")
        result = self.run_echo(extract, "--allow-unknown-columns")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.echoed("echo.spells.csv")["s1"]["Spell"]["Episodes"],
                         [{"Id": "1", "Age": "30"}])

    def test_without_a_spell_column_rows_are_spells_numbered_on_across_the_inputs(self):
        first = self.write("a.csv", "Id,Age\n1,30\n1,31\n")
        # A rejected row keeps its number; an empty line is no row.
        second = self.write("b.csv", "Id,Age\n1,40\n\nshort\n1,41\n")
        for quiet in (True, False):
            with self.subTest(quiet=quiet):
                result = self.run_tool("--plugin", ECHO, "--mode", "ECHO", "--out",
                                       self.path("echo"), first, second, quiet=quiet)
                self.assertEqual(result.returncode, 1, result.stderr)
                requests = self.echoed("echo.spells.csv")
                self.assertEqual(list(requests), ["1", "2", "3", "5"])
                self.assertEqual(requests["5"]["Spell"]["Episodes"], [{"Id": "1", "Age": "41"}])
                notes = [line for line in result.stderr.splitlines() if "spell column" in line]
                note = ("no spell column SpellId in the header: each row is a spell of its own, "
                        "numbered by its data row")
                self.assertEqual(notes, [] if quiet else ["tkb-group: %s: %s" % (path, note)
                                                          for path in (first, second)])

    def test_csv_on_standard_input_without_its_format_is_refused_with_the_fix(self):
        extract = "SpellId,Id,Age\ns1,1,30\n"
        result = self.run_tool("--mode", "EM", "--out", self.path("x"), stdin=extract)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr, "tkb-group: stdin: line 1 is not a JSON request; a CSV "
                         "extract needs --format csv\n")
        self.assertFalse(os.path.exists(self.path("x.jsonl")))
        result = self.run_tool("--mode", "EM", "--format", "csv", "--out", self.path("x"),
                               stdin=extract)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Requests still pass with --mode given, blanks before the first one too; without it a
        # first line that is no request is answered {} as any other.
        lines = "  " + em_request("a") + "\n" + em_request("b") + "\n"
        result = self.run_tool("--mode", "EM", stdin=lines)
        self.assertEqual((result.returncode, len(result.stdout.splitlines())), (0, 2),
                         result.stderr)
        result = self.run_tool(stdin=extract)
        self.assertEqual((result.returncode, result.stdout), (1, "{}\n{}\n"), result.stderr)

    def test_a_rejection_on_a_terminal_starts_a_line_of_its_own(self):
        # The progress line is drawn once the first batch is in; the bad row is in the last.
        header, rows = apc_rows(2 * BATCH_SPELLS)
        rows.insert(len(rows) - 10, "P99999,1,too,short")
        extract = self.write("tty.csv", header + "\n" + "\n".join(rows) + "\n")
        line = rows.index("P99999,1,too,short") + 2
        master, slave = pty.openpty()
        process = subprocess.Popen(
            [TOOL, "--plugin", PLUGIN, "--data", DATA, "--jobs", "1", "--mode", "APC", "--out",
             self.path("tty"), extract], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=slave, env=self.env)
        os.close(slave)
        raw = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            raw += chunk
        os.close(master)
        self.assertEqual(process.wait(), 1)
        shown = render_terminal(raw.decode("utf-8"))
        self.assertTrue(any(" records, " in row for row in shown), shown)
        self.assertIn("%s:%d: row has 4 cells, the header has 21; rejected" % (extract, line),
                      shown)

    def test_a_jsonl_line_holding_a_nul_byte_is_rejected_with_its_number(self):
        lines = [em_request("a"), em_request("b") + "\0" + "after", em_request("c")]
        result = self.run_tool("-", stdin="\n".join(lines) + "\n")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, "stdin:2: the line holds a NUL byte; answered {}\n")
        answers = result.stdout.splitlines()
        self.assertEqual(len(answers), 3)
        self.assertEqual(answers[1], "{}")
        self.assertEqual([json.loads(answers[i])["Id"] for i in (0, 2)], ["a", "c"])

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
        # A FIFO in its place is refused at once, not waited on; a folder is named as one.
        table = os.path.join(folder, "RuleDefs.csv.enc")
        for make, reason in ((os.mkfifo, "it is not a regular file"), (os.mkdir, "it is a folder")):
            make(table)
            result = self.run_tool("--data", folder, "-", stdin="", data=False, timeout=60)
            self.assertEqual(result.returncode, 2)
            self.assertIn(table + " cannot be read: " + reason, result.stderr)
            os.rmdir(table) if os.path.isdir(table) else os.remove(table)

    def test_a_folder_of_plaintext_tables_is_told_to_be_packed(self):
        source = os.path.join(SOURCE, "data", "sample") + "/"
        result = self.run_tool("--data", source, "-", stdin="", data=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"{source} holds plaintext reference tables", result.stderr)
        self.assertIn(f"tkb-pack build {source} PACKED/", result.stderr)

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

    # ---- the summary and its provenance ------------------------------------------------------

    def run_with_summary(self, name, *args, **kwargs):
        """Runs the tool with --out PREFIX and --summary-json; the result, and the summary."""
        prefix = self.path(name)
        result = self.run_tool("--out", prefix, "--summary-json", prefix + ".json", *args,
                               **kwargs)
        self.assertIn(result.returncode, (0, 1), result.stderr)
        with open(prefix + ".json", encoding="utf-8") as f:
            return result, json.load(f)

    def test_the_outcomes_add_up_and_are_those_of_the_results_for_any_jobs(self):
        requests = os.path.join(SOURCE, "data", "sample", "requests")
        cases = [(os.path.join(requests, mode + ".jsonl"), ()) for mode in SAMPLE_MODES]
        cases.append((os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv"),
                      ("--mode", "APC")))
        for path, args in cases:
            with self.subTest(input=os.path.basename(path)):
                summaries = {}
                for jobs in ("1", "4"):
                    _, summaries[jobs] = self.run_with_summary("run" + jobs, "--jobs", jobs,
                                                               *args, path)
                summary = summaries["1"]
                self.assertEqual(figures(summary, "Options"), figures(summaries["4"], "Options"))
                for level, outcomes in (("Spells", OUTCOMES), ("Episodes", OUTCOMES[:-1])):
                    counts = summary[level]
                    self.assertEqual(list(counts), ["Total"] + list(outcomes))
                    self.assertEqual(sum(counts[key] for key in outcomes), counts["Total"])
                    self.assertTrue(summary[level[:-1] + "Sum"].startswith(
                        "%s: %s = " % (level, "{:,}".format(counts["Total"]))))
                # What the results hold, counted from them.
                prefix = self.path("run1")
                counted = (recount_csv(prefix) if args else
                           recount_responses(self.read("run1.jsonl").splitlines()))
                self.assertEqual(summary["Spells"]["Total"], counted["records"])
                self.assertEqual(summary["Spells"]["Rejected"], counted["rejected"])
                self.assertEqual({key: summary["Episodes"][key] for key in OUTCOMES[:-1]},
                                 {key: counted["episodes"][key] for key in OUTCOMES[:-1]})
                self.assertEqual({t["TKB"]: t["Count"] for t in summary["EpisodeTKBs"]},
                                 dict(counted["tkbs"]))
                self.assertEqual({(e["Field"], e["Message"]): e["Count"]
                                  for e in summary["Errors"]}, dict(counted["errors"]))
                by_field = collections.Counter()
                for (field, _), count in counted["errors"].items():
                    by_field[field] += count
                self.assertEqual({e["Field"]: e["Count"] for e in summary["ErrorsByField"]},
                                 dict(by_field))
                for entries, key in ((summary["EpisodeTKBs"], "TKB"), (summary["Errors"], "Field")):
                    self.assertEqual(entries, sorted(entries, key=lambda e: -e["Count"]))
                # The summary CSV holds the same figures.
                rows = list(csv.reader(io.StringIO(self.read("run1.summary.csv"))))
                self.assertEqual(rows[0], ["Section", "Name", "Value", "Count", "Description"])
                for section, level in (("spells", "Spells"), ("episodes", "Episodes")):
                    self.assertEqual({row[1]: int(row[3]) for row in rows if row[0] == section},
                                     summary[level])
                self.assertEqual({row[1]: int(row[3]) for row in rows if row[0] == "episode TKB"},
                                 dict(counted["tkbs"]))
                self.assertEqual({(row[1], row[2]): int(row[3]) for row in rows
                                  if row[0] == "error"}, dict(counted["errors"]))
                self.assertIn(html_text(summary["SpellSum"]), self.read("run1.report.html"))

    def test_each_spell_and_episode_falls_in_the_outcome_its_answer_gives(self):
        def episode(tkb=None, errors=0):
            answer = {"Id": "1", "Success": tkb not in (None, "UZ01Z")}
            if tkb is not None:
                answer["TKB"] = tkb
            if errors:
                answer["Errors"] = [{"Field": "SEX", "Message": "is invalid"}] * errors
            return answer

        spell_error = [{"Field": "Id", "Message": "is not unique in the spell",
                        "Section": "episode"}]
        cases = [
            # (the answer, the spell's outcome, the outcomes of its episodes)
            ({"TKB": "DZ11A", "Episodes": [episode("DZ11A")]}, "Grouped", ["Grouped"]),
            # The library may answer "UZ01Z" with "Success" true and no error.
            ({"Success": True, "TKB": "UZ01Z", "Episodes": [episode("UZ01Z")]},
             "UZ01ZWithoutErrors", ["UZ01ZWithoutErrors"]),
            # An error of the spell makes its episodes' UZ01Z one with errors too.
            ({"TKB": "UZ01Z", "Errors": spell_error, "Episodes": [episode("UZ01Z")]},
             "UZ01ZWithErrors", ["UZ01ZWithErrors"]),
            ({"TKB": "UZ01Z", "Episodes": [episode("DZ11A"), episode("UZ01Z", errors=2)]},
             "UZ01ZWithErrors", ["Grouped", "UZ01ZWithErrors"]),
            ({"TKB": "DZ11A", "Episodes": [episode("UZ01Z", errors=1)]},
             "Grouped", ["UZ01ZWithErrors"]),
            ({"TKB": "", "Episodes": [episode("DZ11A")]}, "WithoutTKB", ["Grouped"]),
            ({"TKB": "UZ02Z", "Episodes": []}, "OtherChapterU", []),
            # Without a TKB of its own, a spell takes the outcome of its first episode that is
            # not grouped.
            ({"Episodes": [episode("VB08Z"), episode("VB09Z")]}, "Grouped",
             ["Grouped", "Grouped"]),
            ({"Episodes": [episode("VB08Z"), episode(), episode("UZ01Z", errors=1)]},
             "WithoutTKB", ["Grouped", "WithoutTKB", "UZ01ZWithErrors"]),
            ({"Episodes": [episode("UZ99Z"), episode("UZ01Z")]}, "OtherChapterU",
             ["OtherChapterU", "UZ01ZWithoutErrors"]),
            ({"Errors": spell_error, "Episodes": []}, "WithoutTKB", []),
            # The spell's errors may follow its episodes; they still make a UZ01Z one with errors.
            ({"Episodes": [episode("UZ01Z")], "Errors": spell_error}, "UZ01ZWithErrors",
             ["UZ01ZWithErrors"]),
            # Members of the same names nested deeper are not the spell's or the episode's.
            ({"Detail": {"TKB": "UZ01Z", "Episodes": [episode("UZ01Z")]},
              "Episodes": [dict(episode("DZ11A"), Detail={"TKB": "UZ99Z", "Errors": [{}]})]},
             "Grouped", ["Grouped"]),
            # A TKB that is no text is none; a spell's TKB given as null still decides its outcome.
            ({"TKB": None, "Episodes": [episode("DZ11A"), {"Id": "2", "TKB": 7}]},
             "WithoutTKB", ["Grouped", "WithoutTKB"]),
            ({}, "Rejected", []),
        ]
        lines = [json.dumps({"Answer": answer}) for answer, _, _ in cases]
        spells = collections.Counter(spell for _, spell, _ in cases)
        episodes = collections.Counter(outcome for _, _, outcomes in cases for outcome in outcomes)
        errors = collections.Counter()
        for answer, _, _ in cases:
            for error in answer.get("Errors", []) + [e for a in answer.get("Episodes", [])
                                                     for e in a.get("Errors", [])]:
                errors[(error["Field"], error["Message"])] += 1
        # Each case alone, and all of them together in batches split among workers.
        runs = [([line], collections.Counter([spell]), collections.Counter(outcomes), "1")
                for line, (_, spell, outcomes) in zip(lines, cases)]
        runs.append((lines * BATCH_SPELLS, collections.Counter({k: v * BATCH_SPELLS for k, v in
                                                                spells.items()}),
                     collections.Counter({k: v * BATCH_SPELLS for k, v in episodes.items()}), "3"))
        # And in one forked worker, as the scaling benchmark runs one job.
        runs.append(runs[-1][:3] + ("forked 1",))
        for given, spell_outcomes, episode_outcomes, jobs in runs:
            with self.subTest(given=given[0] if len(given) == 1 else "all", jobs=jobs):
                env = dict(self.env, TKB_GROUP_FORK_ONE="1") if jobs == "forked 1" else None
                _, summary = self.run_with_summary("outcomes", "--plugin", ECHO, "--jobs",
                                                   jobs.split()[-1], "-",
                                                   stdin="\n".join(given) + "\n", env=env)
                self.assertEqual(summary["Spells"],
                                 dict({k: spell_outcomes[k] for k in OUTCOMES},
                                      Total=len(given)))
                self.assertEqual(summary["Episodes"],
                                 dict({k: episode_outcomes[k] for k in OUTCOMES[:-1]},
                                      Total=sum(episode_outcomes.values())))
        total = len(cases) * BATCH_SPELLS
        self.assertEqual({(e["Field"], e["Message"]): e["Count"] for e in summary["Errors"]},
                         {key: count * BATCH_SPELLS for key, count in errors.items()})
        self.assertEqual(sum(t["Count"] for t in summary["SpellTKBs"]),
                         BATCH_SPELLS * sum(1 for a, _, _ in cases if a.get("TKB")))
        self.assertEqual(summary["Spells"]["Total"], total)

    def test_every_tkb_is_counted_with_its_description_from_the_code_table(self):
        requests = os.path.join(SOURCE, "data", "sample", "requests")
        with open(os.path.join(requests, "apc.expected.jsonl"), encoding="utf-8") as f:
            golden = [json.loads(line) for line in f]
        episode_tkbs = collections.Counter(e["TKB"] for r in golden
                                           for e in r.get("Episodes", []) if e.get("TKB"))
        spell_tkbs = collections.Counter(r["TKB"] for r in golden if r.get("TKB"))
        self.assertGreater(len(episode_tkbs), 10)  # more than the ten most frequent
        # A later row of a code replaces the text of an earlier one.
        data = self.packed_sample_with({"Code.csv": [
            "TKB6,%s,%s,Group %s in words" % (tkb[0], tkb, tkb)
            for tkb in sorted(set(episode_tkbs) | set(spell_tkbs))]})
        _, summary = self.run_with_summary("tkbs", "--data", data,
                                           os.path.join(requests, "apc.jsonl"), data=False)
        for name, expected in (("EpisodeTKBs", episode_tkbs), ("SpellTKBs", spell_tkbs)):
            self.assertEqual({t["TKB"]: (t["Count"], t["Description"]) for t in summary[name]},
                             {tkb: (count, "Group %s in words" % tkb)
                              for tkb, count in expected.items()}, name)
        rows = list(csv.reader(io.StringIO(self.read("tkbs.summary.csv"))))
        self.assertEqual({row[1]: row[4] for row in rows if row[0] == "spell TKB"},
                         {tkb: "Group %s in words" % tkb for tkb in spell_tkbs})
        # A TKB the code table does not describe has an empty description.
        _, summary = self.run_with_summary("plain", os.path.join(requests, "apc.jsonl"))
        described = {t["TKB"]: t["Description"] for t in summary["EpisodeTKBs"]}
        self.assertEqual(described["UZ01Z"], "Data invalid for grouping")
        self.assertEqual(described["DZ11C"], "")

    def test_errors_are_counted_by_field_and_message_together(self):
        extract = self.write("errors.csv", "\n".join([
            "SpellId,Id,Age,Invest,Treat",
            "s1,1,abc,01,02",
            "s2,1,30,ZZ,02",
            "s3,1,abc,ZZ,02",
        ]) + "\n")
        result, summary = self.run_with_summary("errors", "--mode", "EM", extract, quiet=False)
        errors = {(e["Field"], e["Message"]): e["Count"] for e in summary["Errors"]}
        self.assertEqual(errors[("Age", "is invalid")], 2)
        self.assertEqual(errors[("Invest", "is invalid")], 2)
        self.assertEqual({e["Field"]: e["Count"] for e in summary["ErrorsByField"]}["Age"],
                         sum(count for (field, _), count in errors.items() if field == "Age"))
        self.assertIn('"Age: is invalid" 2;', result.stderr)

    def test_provenance_records_the_data_and_the_inputs_as_read(self):
        first = self.write("a.jsonl", em_request("a") + "\n")
        second = self.write("b.jsonl", em_request("b") + "\n" + em_request("c") + "\n")
        piped = em_request("p") + "\n" + em_request("q") + "\n"
        args = ("--jobs", "2", first, "-", second)
        _, summary = self.run_with_summary("prov", *args, stdin=piped)
        provenance = summary["Provenance"]
        self.assertEqual([(i["Name"], i["Bytes"], i["SHA256"]) for i in provenance["Inputs"]], [
            (first, os.path.getsize(first), sha256_of_file(first)),
            ("standard input", len(piped), hashlib.sha256(piped.encode()).hexdigest()),
            (second, os.path.getsize(second), sha256_of_file(second))])
        self.assertEqual([(f["Name"], f["Bytes"], f["SHA256"]) for f in provenance["DataFiles"]],
                         [(name, os.path.getsize(os.path.join(DATA, name)),
                           sha256_of_file(os.path.join(DATA, name))) for name in DATA_FILES])
        self.assertEqual(provenance["Plugin"], os.path.realpath(PLUGIN))
        self.assertEqual(provenance["DataFolder"], os.path.realpath(DATA) + "/")
        self.assertRegex(provenance["Tool"], r"^tkb-group \(tkbgroup\) \d+\.\d+")
        self.assertRegex(provenance["LibraryVersion"], r"^\d+\.\d+$")
        self.assertEqual(provenance["Options"],
                         [["--plugin", PLUGIN], ["--quiet", ""], ["--data", DATA],
                          ["--out", self.path("prov")], ["--summary-json", self.path("prov.json")],
                          ["--jobs", "2"]])
        for time in ("Started", "Ended"):
            self.assertRegex(provenance[time], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertLessEqual(provenance["Started"], provenance["Ended"])
        # The summary CSV and the report lead with it.
        rows = list(csv.reader(io.StringIO(self.read("prov.summary.csv"))))
        self.assertEqual(rows[1][:3], ["tool", "", provenance["Tool"]])
        self.assertEqual([(r[1], r[2], int(r[3])) for r in rows if r[0] == "input"],
                         [(i["Name"], i["SHA256"], i["Bytes"]) for i in provenance["Inputs"]])
        self.assertEqual([(r[1], r[2]) for r in rows if r[0] == "data file"],
                         [(f["Name"], f["SHA256"]) for f in provenance["DataFiles"]])
        report = self.read("prov.report.html")
        for record in provenance["Inputs"] + provenance["DataFiles"]:
            self.assertIn(record["SHA256"], report)
        self.assertNotIn(os.environ.get("TKB_TEST_KEY") or "SampleDataKey1", report + str(rows))
        # The same command over the same inputs gives the same record but for the times.
        _, again = self.run_with_summary("prov", *args, stdin=piped)
        self.assertEqual(figures(again), figures(summary))

    def test_the_built_in_sample_data_and_development_key_are_warned_of_once(self):
        key = os.environ.get("TKB_TEST_KEY")
        if not key:
            self.skipTest("TKB_TEST_KEY not set")
        copy = os.path.join(self.dir.name, "copy") + "/"
        shutil.copytree(DATA, copy)
        ours = self.packed_sample_with({"ValidationLists.csv": ["Invest,01"]})
        theirs = self.packed_sample_with({"ValidationLists.csv": ["Invest,01"]},
                                         key="AnotherDataKey7")
        built_in = self.write("built-in.key", key + "\n")
        other = self.write("other.key", "AnotherDataKey7\n")
        both = "the built-in sample reference data and development key"
        cases = [
            # (data, key file, TKB_DATA_KEY, --quiet, SampleData, BuiltInKey, DataKey, warned of)
            (DATA, None, None, True, True, True, "built-in", both),
            (DATA, None, None, False, True, True, "built-in", both),
            (copy, None, None, True, True, True, "built-in", both),
            (DATA, None, key, True, True, True, "TKB_DATA_KEY", both),
            (ours, built_in, None, True, False, True, "key file " + built_in,
             "the built-in development key"),
            (theirs, other, None, True, False, False, "key file " + other, None),
        ]
        request = em_request("w") + "\n"
        for data, key_file, variable, quiet, sample, built, source, words in cases:
            with self.subTest(data=data, key_file=key_file, variable=variable, quiet=quiet):
                env = dict(self.env)
                if variable:
                    env["TKB_DATA_KEY"] = variable
                args = ["--data", data] + (["--key-file", key_file] if key_file else [])
                result, summary = self.run_with_summary("warn", *args, "-", stdin=request,
                                                        env=env, data=False, quiet=quiet)
                provenance = summary["Provenance"]
                self.assertEqual((provenance["SampleData"], provenance["BuiltInKey"],
                                  provenance["DataKey"]), (sample, built, source))
                report = self.read("warn.report.html")
                if words is None:
                    self.assertEqual(result.warnings, [])
                    self.assertEqual(provenance["Warning"], "")
                    self.assertNotIn('id="warning"', report)
                    continue
                self.assertEqual(len(result.warnings), 1, result.warnings)
                self.assertIn(words, result.warnings[0])
                self.assertIn(provenance["Warning"], result.warnings[0])
                self.assertIn('id="warning"', report)
        # Nothing grouped, nothing warned of.
        result = self.run_tool("--mode", "EM", "--out", self.path("x"), stdin="Id,Age\n1,30\n")
        self.assertEqual((result.returncode, result.warnings), (2, []))

    def test_usage_errors_exit_with_two(self):
        for args in (["--jobs", "0"], ["--format", "xml"], ["--bogus"], ["x.csv"],
                     ["--max-response-bytes", "1023"], ["--max-response-bytes", "4294967297"],
                     ["--max-response-bytes", "64M"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args, stdin="").returncode, 2)


    def test_usage_errors_are_one_line_and_a_pointer_to_the_help(self):
        cases = [
            (["--jobs", "0"], "--jobs must be a number from 1 to 1024"),
            (["--jobs=0"], "--jobs must be a number from 1 to 1024"),
            (["--format", "xml"], "--format must be jsonl or csv"),
            (["--to=xml"], "--to must be jsonl or csv"),
            (["--bogus"], "unknown option --bogus"),
            (["--quiet=yes"], "--quiet takes no value"),
            (["--mode"], "--mode needs a value"),
            (["--limit", "0"], "--limit must be a number of spells, 1 or more"),
            (["--delimiter", ";;"], "--delimiter must be one character other than a quote or a "
             "line end, or tab"),
            (["--keep-columns", "A,,B", "x.csv"], "--keep-columns takes column names separated "
             "by commas, none of them empty"),
            (["x.csv"], "CSV input needs --mode"),
            (["--mode", "EM", "x.csv"], "CSV output needs --out PREFIX"),
            (["--to", "csv", "--out", "x", "r.jsonl"],
             "CSV output of JSONL requests needs --mode: its columns are those of one mode"),
            (["--keep-columns", "Ward", "r.jsonl"], "--keep-columns needs CSV input"),
            (["--keep-columns", "Ward", "--mode", "EM", "--to", "jsonl", "x.csv"],
             "--keep-columns carries columns into CSV output; not with --to jsonl"),
            (["--delimiter", ";", "r.jsonl"], "--delimiter is for CSV input"),
            (["--columns", "EM", "x.csv"], "--columns takes no INPUT"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args, stdin="")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, "tkb-group: %s\nTry 'tkb-group --help'.\n" % message)
        for args in (["--version"], ["--help"], ["-h"]):
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertRegex(result.stdout, r"^tkb-group \(tkbgroup\) \d" if args == ["--version"]
                                 else r"^usage: tkb-group ")

    def test_options_take_their_value_after_an_equals_sign_or_as_the_next_word(self):
        extract = os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv")
        spaced = self.run_tool("--mode", "APC", "--jobs", "2", "--out", self.path("a"), extract)
        joined = self.run_tool("--mode=APC", "--jobs=2", "--out=" + self.path("b"), extract)
        self.assertEqual((spaced.returncode, joined.returncode), (0, 0), joined.stderr)
        for name in ("episodes", "spells", "errors"):
            self.assertEqual(self.read("a.%s.csv" % name), self.read("b.%s.csv" % name))

    def test_out_names_the_file_when_it_ends_in_the_output_extension_else_a_prefix(self):
        requests = self.write("in.jsonl", em_request("a") + "\n")
        extract = self.write("in.csv", "SpellId,Id,Age,Invest,Treat\ns1,1,30,01,02\n")
        # Each set comes with its summary CSV and its report, named from the same prefix.
        csv_files = lambda prefix: [prefix + "." + name for name in
                                    ("episodes.csv", "spells.csv", "errors.csv", "summary.csv",
                                     "report.html")]
        jsonl_files = lambda prefix: [prefix + "." + name for name in
                                      ("jsonl", "summary.csv", "report.html")]
        cases = [
            # (--out, input, further options, the files written)
            ("responses.jsonl", requests, [], jsonl_files("responses")),
            ("responses.JSONL", requests, [], jsonl_files("responses")),
            ("responses", requests, [], jsonl_files("responses")),
            ("run.2019", requests, [], jsonl_files("run.2019")),
            ("out.csv", requests, ["--to", "csv", "--mode", "EM"], csv_files("out")),
            ("result", extract, ["--mode", "EM"], csv_files("result")),
            ("result.csv", extract, ["--mode", "EM"], csv_files("result")),
            ("result.jsonl", extract, ["--mode", "EM"], csv_files("result.jsonl")),
            ("responses.jsonl", extract, ["--mode", "EM", "--to", "jsonl"],
             jsonl_files("responses")),
            ("responses.csv", extract, ["--mode", "EM", "--to", "jsonl"],
             jsonl_files("responses.csv")),
        ]
        for out, source, options, files in cases:
            with self.subTest(out=out, options=options):
                folder = self.path("out-" + str(cases.index((out, source, options, files))))
                os.mkdir(folder)
                result = self.run_tool("--out", os.path.join(folder, out), *options, source)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(folder)), sorted(files))

    def test_to_writes_csv_of_requests_and_responses_of_an_extract(self):
        extract = self.write("in.csv", "\n".join([
            "SpellId,Id,Age,Invest,Treat", "s1,1,30,01,02", "s1,2,40,01;02,", "s2,1,50,ZZ,02"
        ]) + "\n")
        as_csv = self.run_tool("--mode", "EM", "--out", self.path("csv"), extract)
        as_jsonl = self.run_tool("--mode", "EM", "--to", "jsonl", extract)
        self.assertEqual((as_csv.returncode, as_jsonl.returncode), (0, 0), as_jsonl.stderr)
        # The same spells as JSONL requests: their responses are the extract's, and their CSV
        # files the extract's files.
        requests = self.write("requests.jsonl", "".join(json.dumps(r) + "\n" for r in [
            {"Group": "EM", "Spell": {"Id": "s1", "Episodes": [
                {"Id": "1", "Age": "30", "Invest": ["01"], "Treat": ["02"]},
                {"Id": "2", "Age": "40", "Invest": ["01", "02"]}]}},
            {"Group": "EM", "Spell": {"Id": "s2", "Episodes": [
                {"Id": "1", "Age": "50", "Invest": ["ZZ"], "Treat": ["02"]}]}}]))
        responses = self.run_tool(requests)
        self.assertEqual((responses.returncode, responses.stdout), (0, as_jsonl.stdout))
        self.assertEqual([json.loads(line)["Id"] for line in as_jsonl.stdout.splitlines()],
                         ["s1", "s2"])
        again = self.run_tool("--to", "csv", "--mode", "EM", "--out", self.path("again"), requests)
        self.assertEqual(again.returncode, 0, again.stderr)
        for name in ("episodes", "spells", "errors"):
            self.assertEqual(self.read("again.%s.csv" % name), self.read("csv.%s.csv" % name))
        self.assertEqual(len(self.read_rows("csv.episodes.csv")), 4)
        # A request of another mode has no columns there: it is rejected, named by its spell.
        mixed = self.write("mixed.jsonl", em_request("e1") + "\n" + json.dumps(
            {"Group": "NAC", "Spell": {"Id": "n1", "Episodes": [{"Id": "1"}]}}) + "\n")
        result = self.run_tool("--to", "csv", "--mode", "EM", "--out", self.path("mixed"), mixed)
        self.assertEqual(result.returncode, 1, result.stderr)
        message = "a request of mode NAC in CSV output of mode EM (--mode); rejected"
        self.assertEqual(result.stderr, "%s:2: %s\n" % (mixed, message))
        self.assertEqual([row[0] for row in self.read_rows("mixed.spells.csv")], ["SpellId", "e1"])
        self.assertEqual(self.read_rows("mixed.errors.csv")[1:],
                         [["n1", "", "input", "", message, "2", "", ""]])

    def test_kept_columns_are_carried_into_the_episode_and_spell_files(self):
        extract = self.write("in.csv", "\n".join([
            "Ward,SpellId,Id,Age,Invest,Treat,Bed", "W1,s1,1,30,01,02,B1", "W2,s1,2,40,01,02,B2",
            "W3,s2,1,50,01,02,"]) + "\n")
        result = self.run_tool("--mode", "EM", "--out", self.path("k"), "--keep-columns",
                               "Bed,Ward,Age", extract)
        self.assertEqual(result.returncode, 0, result.stderr)
        episodes = self.read_rows("k.episodes.csv")
        self.assertEqual(episodes[0], ["SpellId", "Id", "Success", "TKB", "Bed", "Ward", "Age"])
        self.assertEqual([row[:2] + row[4:] for row in episodes[1:]],
                         [["s1", "1", "B1", "W1", "30"], ["s1", "2", "B2", "W2", "40"],
                          ["s2", "1", "", "W3", "50"]])
        # A spell's row takes its first row's cells; a kept item is grouped all the same.
        self.assertEqual(self.read_rows("k.spells.csv"),
                         [["SpellId", "Success", "Bed", "Ward", "Age"],
                          ["s1", "true", "B1", "W1", "30"], ["s2", "true", "", "W3", "50"]])
        echo = self.run_echo(self.write("echo.csv", "Ward,SpellId,Id,Age,Bed\nW1,s1,1,30,B1\n"),
                             "--keep-columns", "Bed,Ward")
        self.assertEqual(echo.returncode, 0, echo.stderr)
        self.assertEqual(self.echoed("echo.spells.csv")["s1"]["Spell"]["Episodes"],
                         [{"Id": "1", "Age": "30"}])
        cases = [
            ("Stay", "Stay: named by --keep-columns, but no column of the header has that name"),
            ("Ward", "Bed: no item of that name; rename or remove the column"),
        ]
        for kept, problem in cases:
            with self.subTest(kept=kept):
                result = self.run_tool("--mode", "EM", "--out", self.path("none"),
                                       "--keep-columns", kept, extract)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(problem, refusal_problems(result.stderr))
                self.assertFalse(os.path.exists(self.path("none.episodes.csv")))

    def test_limit_groups_the_first_spells_and_says_the_run_is_a_trial(self):
        header, rows = apc_rows(2 * BATCH_SPELLS + 10)
        extract = self.write("big.csv", header + "\n" + "\n".join(rows) + "\n")
        requests = self.write("em.jsonl", "".join(em_request(str(i)) + "\n" for i in range(40)))
        cases = [
            # (input, further options, --limit, the spells written, whether the input held more)
            (extract, ["--mode", "APC"], 3, 3, True),
            (extract, ["--mode", "APC"], BATCH_SPELLS + 1, BATCH_SPELLS + 1, True),
            (extract, ["--mode", "APC"], 5000, 2 * BATCH_SPELLS + 10, False),
            (requests, [], 7, 7, True),
            (requests, [], 40, 40, False),
        ]
        note = ("tkb-group: a trial run of %d spells (--limit): the input holds more, which were "
                "not grouped\n")
        for source, options, limit, spells, cut in cases:
            with self.subTest(source=os.path.basename(source), limit=limit):
                summary = self.path("summary.json")
                result = self.run_tool("--limit", str(limit), "--out", self.path("l"),
                                       "--summary-json", summary, "--jobs", "2", *options, source)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, note % limit if cut else "")
                written = (self.read_rows("l.spells.csv")[1:] if source == extract
                           else self.read("l.jsonl").splitlines())
                self.assertEqual(len(written), spells)
                with open(summary, encoding="utf-8") as f:
                    counts = json.load(f)
                self.assertEqual(counts["Spells"]["Total"], spells)
                self.assertEqual(counts.get("TrialOfSpells"), limit if cut else None)
                # The input's record says it was not read to its end.
                self.assertEqual(counts["Provenance"]["Inputs"][0].get("Whole", True), not cut)

    def test_a_delimiter_other_than_the_comma_reads_the_same_extract(self):
        rows = [["SpellId", "Id", "Age", "Invest", "Treat"], ["s1", "1", "30", "01;02", "02"],
                ["s1", "2", "40", "01", ""], ["s2", "1", "50", "01", "02"]]

        def extract(name, delimiter):
            out = io.StringIO()
            csv.writer(out, delimiter=delimiter, lineterminator="\n").writerows(rows)
            return self.write(name, out.getvalue())

        plain = self.run_tool("--mode", "EM", "--out", self.path("comma"), extract("c.csv", ","))
        self.assertEqual(plain.returncode, 0, plain.stderr)
        for value, delimiter in ((";", ";"), ("tab", "\t"), ("|", "|")):
            with self.subTest(delimiter=value):
                result = self.run_tool("--mode", "EM", "--out", self.path("other"),
                                       "--delimiter", value, extract("o.csv", delimiter))
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in ("episodes", "spells", "errors"):
                    self.assertEqual(self.read("other.%s.csv" % name),
                                     self.read("comma.%s.csv" % name))
        # A header that looks cut by another delimiter names the option that reads it.
        cases = [
            (";", [], "the file looks ;-delimited and must be comma-separated",
             "to read it as ;-delimited, use --delimiter ';'"),
            ("\t", [], "the file looks tab-delimited and must be comma-separated",
             "to read it as tab-delimited, use --delimiter tab"),
            (",", ["--delimiter", ";"], "the file looks comma-delimited and must be ;-separated",
             "to read it as comma-delimited, use --delimiter ','"),
        ]
        for delimiter, options, problem, hint in cases:
            with self.subTest(file=delimiter, options=options):
                result = self.run_tool("--mode", "EM", "--out", self.path("x"), *options,
                                       extract("x.csv", delimiter))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(problem, result.stderr)
                self.assertTrue(result.stderr.endswith(hint + "\n"), result.stderr)

    def test_an_unknown_mode_is_refused_naming_the_modes_offered(self):
        extract = self.write("in.csv", "SpellId,Id\ns1,1\n")
        offered = "it offers ACC, APC, EM, NAC, NCC, NRD, PCC"
        cases = [
            (["--mode", "renal", "--out", self.path("x"), extract], "renal", ""),
            (["--mode", "RENAL", "--out", self.path("x"), extract], "RENAL",
             " (the renal mode, which the plug-in's messages call RENAL, is NRD)"),
            (["--columns", "RENAL"], "RENAL",
             " (the renal mode, which the plug-in's messages call RENAL, is NRD)"),
            (["--template", "XYZ"], "XYZ", ""),
        ]
        for args, mode, renal in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, "tkb-group: the plug-in offers no mode %s; %s%s\n"
                                 % (mode, offered, renal))
        # The plug-in's own answer to a request naming the method RENAL, for the catalogue.
        result = self.run_tool("-", stdin=json.dumps(
            {"Group": "RENAL", "Spell": {"Id": "1", "Episodes": [{"Id": "1"}]}}) + "\n")
        self.assertIn("please use APC/ACC/PCC/NAC/EM/NCC/RENAL", result.stdout)

    def test_columns_print_the_schema_and_the_template_is_an_extract_that_fits(self):
        schema_modes = ("ACC", "APC", "EM", "NAC", "NCC", "NRD", "PCC")
        for mode in schema_modes:
            with self.subTest(mode=mode):
                columns = self.run_tool("--columns", mode)
                self.assertEqual((columns.returncode, columns.stderr), (0, ""))
                self.assertTrue(columns.stdout.startswith("Mode %s: " % mode), columns.stdout)
                template = self.run_tool("--template", mode)
                self.assertEqual(template.returncode, 0, template.stderr)
                header = template.stdout.rstrip("\n").split(",")
                self.assertEqual(header[:2], ["SpellId", "Id"])
                # Every column of the template is in the dictionary, and the template groups.
                for name in header:
                    self.assertIn("| `%s` |" % name, columns.stdout)
                self.write("t.csv", template.stdout + ",".join(["s1"] + ["1"] * (len(header) - 1))
                           + "\n")
                result = self.run_tool("--mode", mode, "--out", self.path("t"), self.path("t.csv"))
                self.assertEqual(result.returncode, 0, result.stderr)
        apc = self.run_tool("--columns", "APC").stdout
        self.assertIn("| `Diagnosis` | Diagnoses (primary first) | yes, the first | list: "
                      "`Diagnosis_1`, `Diagnosis_2`, ... or `Diagnosis` of `;`-separated codes; "
                      "codes in capitals |  |", apc)
        self.assertIn("| `Age` | Age (years) | yes | one value | `25` |", apc)
        self.assertIn("| `CCDate` | Critical care date | yes | date, YYYYMMDD | `20180401` |",
                      self.run_tool("--columns", "NCC").stdout)
        # --out names the template file as it names any CSV output.
        for out, name in (("empty.csv", "empty.csv"), ("empty", "empty.csv")):
            result = self.run_tool("--template", "EM", "--out", self.path(out))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.read(name), "SpellId,Id,Age,AEPatGroup,Invest,Treat\n")
            os.remove(self.path(name))

    def test_the_readme_tables_are_what_columns_prints(self):
        sys.path.insert(0, os.path.join(SOURCE, "scripts"))
        import readme_columns
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        expected = readme_columns.with_tables(readme, lambda mode: self.run_tool(
            "--columns", mode).stdout)
        self.assertGreater(expected.count("Columns of `PREFIX.episodes.csv`"), 6)
        self.assertEqual(readme, expected, "run scripts/readme_columns.py to update README.md")

    def test_the_readme_explains_every_message_of_the_plug_ins_catalogue(self):
        with open(os.path.join(SOURCE, "src", "records", "grouping_error.cc"),
                  encoding="utf-8") as f:
            source = f.read()
        table = source[source.index("kMessageTexts[kMessageCount] = {"):]
        table = re.sub(r"//[^\n]*", "", table[:table.index("};")])
        literal = r'"(?:[^"\\]|\\.)*"'
        # Adjacent literals are one text; the first is no message, and the second one whose
        # text is the error's own value.
        messages = ["".join(json.loads(part) for part in re.findall(literal, entry))
                    for entry in re.findall(r"%s(?:\s*%s)*" % (literal, literal), table)][2:]
        self.assertGreater(len(messages), 15)
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        for message in messages:
            self.assertIn("| `%s` |" % message, readme)

    def test_an_invalid_date_gets_its_expected_form_in_the_note_column(self):
        extract = self.write("ncc.csv", "\n".join([
            "SpellId,Id,CCDate,DISDATE,NCC_CCUF,Age_days,DISMETH,GestLen,PerWt",
            "s1,1,2018-04-01,20180410,13,0,1,40,3.000", "s2,1,20180401,,13,0,1,40,3.000"]) + "\n")
        result = self.run_tool("--mode", "NCC", "--out", self.path("ncc"), extract)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = self.read_rows("ncc.errors.csv")
        self.assertEqual(rows[0][-1], "Note")
        dated = [(row[0], row[3], row[4], row[5], row[7]) for row in rows[1:]
                 if row[3] in ("CCDate", "DISDATE")]
        self.assertEqual(dated, [("s1", "CCDate", "is invalid", "2018-04-01", "expected YYYYMMDD"),
                                 ("s2", "DISDATE", "is blank", "", "")])


if __name__ == "__main__":
    TOOL, PLUGIN, DATA, SOURCE, PACK, ECHO = sys.argv[1:7]
    unittest.main(argv=[sys.argv[0]] + sys.argv[7:], verbosity=2)
