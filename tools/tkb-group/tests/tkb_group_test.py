"""End-to-end tests of the tkb-group binary over the packed sample data set.

Run by CTest with the paths of the built tool, the plug-in, the packed data folder, the source
tree, tkb-pack and the echo plug-in (a stand-in that answers each request with the request text
as the spell item "Request", so a test sees what the tool built from a CSV extract); the
development data key arrives in TKB_TEST_KEY so the key tests need no literal of their own.
"""
import csv
import io
import json
import os
import pty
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
                         [["s2", "", "input", "", message, "3", ""]])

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
        data = self.packed_sample_with(["Invest,01", "Treat,02"])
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
                         [["s2", "", "input", "", "not a grouping request; answered {}", "3", ""]])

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
                                 [["", "", "input", "", message, str(start), ""]])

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

    def test_usage_errors_exit_with_two(self):
        for args in (["--jobs", "0"], ["--format", "xml"], ["--bogus"], ["x.csv"],
                     ["--max-response-bytes", "1023"], ["--max-response-bytes", "4294967297"],
                     ["--max-response-bytes", "64M"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args, stdin="").returncode, 2)


if __name__ == "__main__":
    TOOL, PLUGIN, DATA, SOURCE, PACK, ECHO = sys.argv[1:7]
    unittest.main(argv=[sys.argv[0]] + sys.argv[7:], verbosity=2)
