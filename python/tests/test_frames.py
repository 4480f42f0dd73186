"""group_frame on small admitted care extracts, checked against tkb-group's CSV output of the
same file, in both list layouts."""
import csv
import datetime
import json
import os
import subprocess
import unittest
import warnings

from . import support
from .support import DATA, HOST_LIBRARY, KEY, PLUGIN, SOURCE, TOOL

pd = support.optional_module("pandas")
if pd is not None:
    import numpy as np
    import tkbgroup
    from tkbgroup import frames

SCALARS = ["Id", "PROCODET", "Age", "SEX", "CLASSPAT", "ADMISORC", "ADMIMETH", "DISDEST",
           "DISMETH", "MAINSPEF", "TRETSPEF", "EpiDur"]
# (spell, scalar cells, diagnoses, procedures); s4 has a blank diagnosis inside its list, s5 is
# mostly blank and ungroupable.
EPISODES = [
    ("s1", ["1", "RX1", "76", "1", "1", "19", "21", "19", "1", "300", "300", "6"],
     ["J189", "E119", "I10X"], []),
    ("s2", ["1", "RX1", "70", "1", "1", "19", "21", "19", "1", "300", "300", "2"],
     ["J189", "E119"], []),
    ("s2", ["2", "RX1", "70", "1", "1", "19", "21", "19", "1", "100", "100", "3"],
     ["K359"], ["H011"]),
    ("s3", ["1", "RX1", "58", "2", "2", "19", "11", "19", "1", "300", "300", "0"],
     ["C509", "Z515"], ["X721", "U211"]),
    ("s4", ["1", "RX1", "23", "1", "1", "19", "21", "19", "1", "100", "100", "3"],
     ["K359", "", "N390"], ["h011"]),
    ("s5", ["", "", "", "", "", "", "", "", "", "", "", ""], [], []),
]


def numbered(codes, width):
    return codes + [""] * (width - len(codes))


def write_extract(path, numbered_item):
    """The extract with `numbered_item` in numbered columns and the other list item joined."""
    joined_item = "Procedure" if numbered_item == "Diagnosis" else "Diagnosis"
    header = ["SpellId"] + SCALARS + [f"{numbered_item}_{n}" for n in (1, 2, 3)] + [joined_item]
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(header)
        for spell, cells, diagnoses, procedures in EPISODES:
            lists = {"Diagnosis": diagnoses, "Procedure": procedures}
            writer.writerow([spell] + cells + numbered(lists[numbered_item], 3) +
                            [";".join(lists[joined_item])])
    return path


def read_extract(path):
    return pd.read_csv(path, dtype=str, keep_default_na=False)


def header_cases():
    """The mode and the cases of the bad-header table every host is tested against."""
    with open(os.path.join(SOURCE, "tools", "tkb-group", "tests", "header_cases.json"),
              encoding="utf-8") as f:
        table = json.load(f)
    return table["mode"], table["cases"]


PRICE_COLUMNS = ["Trimpoint", "ExcessBeddays", "BasePrice", "ExcessPrice", "UnbundledPrice",
                 "Price", "PriceNote"]
ERROR_COLUMNS = ["SpellId", "EpisodeId", "Level", "Field", "Message", "Value", "Index", "Note"]
NOT_A_REQUEST = "not a grouping request; answered {}"
DATE_NOTE = "expected YYYYMMDD"
NO_SPELL_COLUMN = ("no spell column SpellId in the header: each row is a spell of its own, "
                   "numbered by its data row")


@support.skip_without(pd, "pandas", "python3-pandas")
class GroupFrameTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.grouper = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN)

    def setUp(self):
        if not self.grouper.is_current():
            type(self).grouper = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN)
        self.folder = support.TemporaryFolder(self)

    def tool_output(self, extract, *options):
        prefix = self.folder.join("tool")
        subprocess.run([TOOL, "--plugin", PLUGIN, "--data", DATA, "--quiet", "--jobs", "1",
                        "--mode", "APC", "--out", prefix, *options, extract],
                       check=True, capture_output=True)
        result = []
        for table in ("episodes", "spells", "errors"):
            frame = read_extract(f"{prefix}.{table}.csv")
            if "Success" in frame.columns:
                frame["Success"] = frame["Success"] == "true"
            result.append(frame)
        return result

    def assert_same_frames(self, actual, expected):
        for name, a, e in zip(("episodes", "spells", "errors"), actual, expected):
            with self.subTest(name):
                pd.testing.assert_frame_equal(a.reset_index(drop=True),
                                              e.reset_index(drop=True), check_dtype=False)

    def test_both_list_layouts_group_as_the_tool_groups_the_file(self):
        numbered_diagnoses = write_extract(self.folder.join("a.csv"), "Diagnosis")
        numbered_procedures = write_extract(self.folder.join("b.csv"), "Procedure")
        result = self.grouper.group_frame(read_extract(numbered_diagnoses), "APC")
        if os.path.exists(TOOL):
            self.assert_same_frames(result, self.tool_output(numbered_diagnoses))
        self.assert_same_frames(
            self.grouper.group_frame(read_extract(numbered_procedures), "APC"), result)

        episodes, spells, errors = result
        self.assertEqual(list(episodes.columns[:4]), ["SpellId", "Id", "Success", "TKB"])
        self.assertEqual(list(spells.columns[:3]), ["SpellId", "Success", "TKB"])
        self.assertEqual(list(errors.columns), ERROR_COLUMNS)
        self.assertEqual(list(spells["SpellId"]), ["s1", "s2", "s3", "s4", "s5"])
        self.assertEqual(list(episodes["SpellId"]), ["s1", "s2", "s2", "s3", "s4", "s5"])
        self.assertEqual(episodes["Success"].dtype, bool)
        self.assertEqual(spells.set_index("SpellId").loc["s1", "TKB"], "DZ11B")
        self.assertEqual(spells.set_index("SpellId").loc["s5", "TKB"], "UZ01Z")
        self.assertFalse(spells.set_index("SpellId").loc["s5", "Success"])
        self.assertIn("s5", set(errors["SpellId"]))

    def test_a_tariff_gives_the_price_columns_of_the_tool(self):
        path = write_extract(self.folder.join("a.csv"), "Diagnosis")
        tariff = os.path.join(SOURCE, "data", "sample", "tariffs", "tariff.csv")
        result = self.grouper.group_frame(read_extract(path), "APC", tariff=tariff)
        if os.path.exists(TOOL):
            self.assert_same_frames(result, self.tool_output(path, "--tariff", tariff))
        spells = result.spells.set_index("SpellId")
        self.assertEqual(list(spells.columns[-7:]), PRICE_COLUMNS)
        self.assertEqual(spells.loc["s1", "Price"], "2698.75")  # DZ11B, non-elective
        self.assertEqual(spells.loc["s5", "PriceNote"], "not priced: UZ01Z is ungroupable")
        # The Grouper's own tariff is the default; without one the columns are as before.
        priced = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN, tariff=tariff)
        self.assert_same_frames(priced.group_frame(read_extract(path), "APC"), result)
        plain = self.grouper.group_frame(read_extract(path), "APC")
        self.assertEqual(list(plain.spells.columns), list(result.spells.columns[:-7]))

        bad = self.folder.join("bad.csv")
        with open(bad, "w", encoding="utf-8") as f:
            f.write("TKB,Description\n")
        with self.assertRaises(tkbgroup.TariffError) as caught:
            self.grouper.group_frame(read_extract(path), "APC", tariff=bad)
        self.assertIn(bad + ":1: the header has no column DayCasePrice", str(caught.exception))

    def test_cells_of_other_types_are_read_as_their_text(self):
        extract = read_extract(write_extract(self.folder.join("a.csv"), "Diagnosis"))
        expected = self.grouper.group_frame(extract, "APC")
        typed = extract.copy()
        for column in ("Age", "EpiDur", "SEX"):  # blanks become NaN: float columns
            typed[column] = pd.to_numeric(typed[column], errors="coerce")
        typed["Diagnosis_1"] = typed["Diagnosis_1"].replace("", None)
        # One column of lists instead of ";"-joined codes.
        typed["Procedure"] = [p.split(";") if p else [] for p in typed["Procedure"]]
        self.assertEqual(typed["Age"].dtype, float)
        self.assert_same_frames(self.grouper.group_frame(typed, "APC"), expected)

    def test_cell_texts(self):
        cases = [("01", "01"), (None, ""), (float("nan"), ""), (30.0, "30"), (2.5, "2.5"),
                 (7, "7"), (np.int64(7), "7"), (np.float32(4.0), "4"), (pd.NA, ""),
                 (pd.NaT, ""), (pd.Timestamp("2019-04-01"), "20190401"),
                 (datetime.date(2019, 4, 1), "20190401"), (b"J189", "J189"), (True, "True")]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(frames.cell_text(value), text)

    def test_without_a_spell_column_each_row_is_a_spell_numbered_by_its_row(self):
        # Neither the episode ids (equal in two rows) nor the index labels name the spells.
        extract = pd.DataFrame({"Id": ["e1", "", "e1"], "Age": ["30", "31", "32"],
                                "Invest": ["01", "01;03", ""], "Treat_1": ["02", "02", ""],
                                "Treat_2": ["", "04", ""]}, index=[10, 11, 12])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            episodes, spells, _ = self.grouper.group_frame(extract, "EM")
        self.assertEqual([str(w.message) for w in caught], [NO_SPELL_COLUMN])
        self.assertEqual(caught[0].filename, __file__)
        self.assertEqual(list(spells["SpellId"]), ["1", "2", "3"])
        self.assertEqual(list(episodes["Id"]), ["e1", "", "e1"])
        self.assertEqual(list(episodes["Success"]), [True, True, False])
        # A spell column named by the caller must be there.
        with self.assertRaises(tkbgroup.ColumnError) as raised:
            self.grouper.group_frame(extract, "EM", spell_column="Spell")
        self.assertEqual(raised.exception.problems, [
            "Spell: named as the spell column, but no column of the header has that name"])

    def test_headers_that_do_not_fit_the_mode_are_refused_before_grouping(self):
        mode, cases = header_cases()
        sample = read_extract(os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv"))
        plain = self.grouper.group_frame(sample.iloc[:2], mode)
        for case in cases:
            with self.subTest(case=case["name"]):
                frame = pd.DataFrame([row.split(",") for row in case["rows"]],
                                     columns=case["header"].split(","))
                allow = case["allowUnknownColumns"]
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    if "problems" in case:
                        with self.assertRaises(tkbgroup.ColumnError) as raised:
                            self.grouper.group_frame(frame, mode, allow_unknown_columns=allow)
                        message = str(raised.exception)
                        self.assertTrue(message.startswith(
                            f"the header does not fit mode {mode}:\n"), message)
                        self.assertEqual(raised.exception.problems, case["problems"])
                        self.assertEqual(
                            [line[2:] for line in message.splitlines() if line[:2] == "  "],
                            case["problems"])
                        self.assertEqual("use allow_unknown_columns=True" in message,
                                         case["hint"])
                        self.assertEqual(caught, [])
                        continue
                    result = self.grouper.group_frame(frame, mode, allow_unknown_columns=allow)
                self.assertEqual([str(w.message) for w in caught], [case["ignored"]])
                self.assert_same_frames(result, plain)

    def test_a_spell_the_plugin_cannot_read_keeps_an_input_error_row(self):
        extract = pd.DataFrame({"SpellId": ["a", "b", "c"], "Id": ["1", "\ud800", "1"],
                                "Age": ["30", "30", "30"], "Invest": ["01"] * 3,
                                "Treat": ["02"] * 3}, index=[5, 6, 7])
        episodes, spells, errors = self.grouper.group_frame(extract, "EM")
        self.assertEqual(list(spells["SpellId"]), ["a", "c"])
        self.assertEqual(errors.values.tolist(),
                         [["b", "", "input", "", NOT_A_REQUEST, "6", "", ""]])

    def test_an_unknown_mode_is_refused_before_grouping_naming_the_modes_offered(self):
        offered = "it offers ACC, APC, EM, NAC, NCC, NRD, PCC"
        cases = [("renal", "no mode 'renal'; " + offered + "$"),
                 ("RENAL", "no mode 'RENAL'; " + offered + r" \(the renal mode, which the "
                  r"plug-in's messages call RENAL, is NRD\)$")]
        for mode, message in cases:
            with self.subTest(mode=mode), self.assertRaisesRegex(ValueError, message):
                self.grouper.group_frame(pd.DataFrame({"Id": ["1"]}), mode)

    def test_an_invalid_date_gets_the_expected_form_in_its_note(self):
        extract = pd.DataFrame({"SpellId": ["s"], "Id": ["1"], "CCDate": ["2018-04-01"],
                                "DISDATE": ["20180410"], "NCC_CCUF": ["13"], "Age_days": ["0"],
                                "DISMETH": ["1"], "GestLen": ["40"], "PerWt": ["3.000"]})
        errors = self.grouper.group_frame(extract, "NCC").errors
        dated = errors[errors["Field"] == "CCDate"]
        self.assertEqual(dated[["Message", "Note"]].values.tolist(),
                         [["is invalid", DATE_NOTE]])
        self.assertTrue((errors[errors["Field"] != "CCDate"]["Note"] == "").all(), errors)


@support.skip_without(pd, "pandas", "python3-pandas")
class HostLibraryTest(unittest.TestCase):
    """Where group_frame finds libtkbhost.so, and what it says when it finds none."""

    def test_the_host_library_is_found_or_named_as_missing(self):
        folder = support.TemporaryFolder(self)
        missing = folder.join("none", "libtkbhost.so")
        not_a_library = folder.join("libtkbhost.so")
        with open(not_a_library, "w") as f:
            f.write("text")
        frame = pd.DataFrame({"Id": ["1"], "Age": ["30"], "Invest": ["01"], "Treat": ["02"]})
        # (host_library=, $TKB_HOST_LIBRARY, the library used or the start of the error)
        cases = [(None, None, os.path.join(os.path.dirname(PLUGIN), "libtkbhost.so")),
                 (HOST_LIBRARY, None, HOST_LIBRARY),
                 (None, HOST_LIBRARY, HOST_LIBRARY),
                 (missing, HOST_LIBRARY, f"no host library at {missing}: build it with "
                  "`make python`"),
                 (None, missing, f"no host library at {missing}"),
                 (not_a_library, None, f"cannot load the host library {not_a_library}")]
        self.addCleanup(os.environ.pop, "TKB_HOST_LIBRARY", None)
        for parameter, variable, expected in cases:
            os.environ.pop("TKB_HOST_LIBRARY", None)
            with self.subTest(parameter=parameter, variable=variable):
                if variable is not None:
                    os.environ["TKB_HOST_LIBRARY"] = variable
                grouper = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN,
                                           host_library=parameter)
                if os.path.isabs(expected):
                    self.assertEqual(grouper.host_library()["path"], os.path.abspath(expected))
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore")
                        self.assertEqual(len(grouper.group_frame(frame, "EM").spells), 1)
                    continue
                with self.assertRaises(tkbgroup.PluginLoadError) as raised:
                    grouper.group_frame(frame, "EM")
                self.assertTrue(str(raised.exception).startswith(expected), raised.exception)
                # Grouping requests needs no host library.
                self.assertEqual(grouper.group(support.em_request())["Id"], "1")


if __name__ == "__main__":
    unittest.main()
