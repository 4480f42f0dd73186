"""End-to-end tests of tkb-group --tariff over the packed sample data set: the price columns of
hand-checked spells, the totals of the summaries against those columns, the JSONL members, the
same results for any --jobs, and tariffs refused before anything is written.

Run by CTest with the paths of the built tool, the plug-in and the packed data folder.
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

TOOL = PLUGIN = DATA = None

TARIFF = """TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,ElectiveTrimpoint,\
NonElectiveTrimpoint,ExcessBedDayPrice,UnitPrice,Mode
DZ11A,Pneumonia,700.00,2000,2500.00,5,10,150.55,,
VB09Z,Emergency attendance,,,,,,,170.10,EM
"""

HEADER = ("SpellId,Id,PROCODET,Age,SEX,CLASSPAT,ADMISORC,ADMIMETH,DISDEST,DISMETH,EpiDur,"
          "MAINSPEF,TRETSPEF,CRITICALCAREDAYS,REHABILITATIONDAYS,SPCDAYS,Diagnosis_1,"
          "Diagnosis_2,Diagnosis_3,Diagnosis_4,Procedure")


def row(spell, episode, classpat, method, stay, diagnoses="J189,E119,I10X,J449"):
    return "%s,%s,RX1,76,1,%s,19,%s,19,1,%s,300,300,,,,%s," % (
        spell, episode, classpat, method, stay, diagnoses)


# Each spell groups to DZ11A unless said otherwise; CLASSPAT and ADMIMETH give the route.
EXTRACT = "\n".join([
    HEADER,
    row("ele", 1, 1, 11, 6),               # elective, one day past the trimpoint of 5
    row("day", 1, 2, 11, 0),               # a day case
    row("reg", 1, 3, 11, 0),               # a regular attender, at the elective price
    row("non", 1, 1, 21, 10),              # non-elective, at its trimpoint of 10
    row("long", 1, 1, 21, 30),             # 20 days past it
    row("ungroupable", 1, 1, 21, 2, "R69X,,,"),
    row("lacking", 1, 1, 21, 2, "J189,,,"),  # DZ11C, which the tariff lacks
]) + "\n"

# Trimpoint, ExcessBeddays, BasePrice, ExcessPrice, UnbundledPrice, Price, PriceNote.
EXPECTED = {
    "ele": ["5", "1", "2000.00", "150.55", "0.00", "2150.55", ""],
    "day": ["5", "0", "700.00", "0.00", "0.00", "700.00", ""],
    "reg": ["5", "0", "2000.00", "0.00", "0.00", "2000.00", ""],
    "non": ["10", "0", "2500.00", "0.00", "0.00", "2500.00", ""],
    "long": ["10", "20", "2500.00", "3011.00", "0.00", "5511.00", ""],
    "ungroupable": ["", "", "", "", "", "", "not priced: UZ01Z is ungroupable"],
    "lacking": ["", "", "", "", "", "", "not priced: DZ11C is not in the tariff"],
}
PRICE_COLUMNS = ["Trimpoint", "ExcessBeddays", "BasePrice", "ExcessPrice", "UnbundledPrice",
                 "Price", "PriceNote"]


class TkbGroupPriceTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tariff = self.write("tariff.csv", TARIFF)
        self.extract = self.write("apc.csv", EXTRACT)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), encoding="utf-8", newline="") as f:
            return f.read()

    def rows(self, name):
        return list(csv.DictReader(io.StringIO(self.read(name))))

    def run_tool(self, *args, stdin=None):
        return subprocess.run([TOOL, "--plugin", PLUGIN, "--data", DATA, "--quiet"] + list(args),
                              input=stdin, capture_output=True, text=True)

    def test_spells_are_priced_by_route_and_trimpoint_and_the_summaries_add_them_up(self):
        result = self.run_tool("--mode", "APC", "--tariff", self.tariff, "--out",
                               self.path("out"), "--summary-json", self.path("summary.json"),
                               self.extract)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = self.read("out.spells.csv").splitlines()[0].split(",")
        self.assertEqual(header[-7:], PRICE_COLUMNS)
        spells = {r["SpellId"]: r for r in self.rows("out.spells.csv")}
        self.assertEqual({s: [spells[s][c] for c in PRICE_COLUMNS] for s in spells}, EXPECTED)
        # An admitted spell is paid as a whole; its episodes say so.
        for episode in self.rows("out.episodes.csv"):
            self.assertEqual(episode["Price"], "")
            self.assertEqual(episode["PriceNote"], "priced with its spell")

        with open(self.path("summary.json"), encoding="utf-8") as f:
            prices = json.load(f)["Prices"]
        total = sum(Decimal(r["Price"]) for r in spells.values() if r["Price"])
        self.assertEqual(prices["Priced"], {"Units": 5, "Value": str(total)})
        self.assertEqual(prices["ByMode"], [{"Key": "APC", "Units": 5, "Value": "12861.55"}])
        self.assertEqual(prices["ByRoute"], [{"Key": "DAY", "Units": 1, "Value": "700.00"},
                                             {"Key": "ELE", "Units": 1, "Value": "2150.55"},
                                             {"Key": "NON", "Units": 2, "Value": "8011.00"},
                                             {"Key": "REG", "Units": 1, "Value": "2000.00"}])
        self.assertEqual(prices["ByChapter"], [{"Key": "D", "Units": 5, "Value": "12861.55"}])
        self.assertEqual({k: v for k, v in prices["NotPriced"].items() if v},
                         {"Total": 2, "UZ01Z": 1, "TKBNotInTariff": 1})
        summary_rows = [r for r in csv.reader(io.StringIO(self.read("out.summary.csv")))]
        self.assertIn(["price by route", "NON", "8011.00", "2", ""], summary_rows)
        self.assertIn(["tariff", self.tariff], [r[:2] for r in summary_rows])
        report = self.read("out.report.html")
        self.assertIn('<section id="prices">', report)
        self.assertIn("5 units priced, value 12,861.55; 2 not priced", report)

    def test_the_prices_are_the_same_for_one_and_four_jobs_and_in_jsonl(self):
        outputs = {}
        for jobs in ("1", "4"):
            result = self.run_tool("--mode", "APC", "--tariff", self.tariff, "--jobs", jobs,
                                   "--out", self.path("j" + jobs), self.extract)
            self.assertEqual(result.returncode, 0, result.stderr)
            outputs[jobs] = [self.read("j%s.%s.csv" % (jobs, name))
                             for name in ("episodes", "spells", "errors")]
        self.assertEqual(outputs["1"], outputs["4"])

        result = self.run_tool("--mode", "APC", "--tariff", self.tariff, "--to", "jsonl",
                               self.extract)
        self.assertEqual(result.returncode, 0, result.stderr)
        responses = {}
        for line in result.stdout.splitlines():
            response = json.loads(line)
            responses[response["Id"]] = response
            # The items the price is read from were asked for by the tool, not by the user.
            self.assertNotIn("AdmiType", response)
            self.assertNotIn("SpellReportingEpiDur", response)
            self.assertEqual(response["Episodes"][0]["PriceNote"], "priced with its spell")
        self.assertEqual({s: [r[c] for c in PRICE_COLUMNS] for s, r in responses.items()},
                         EXPECTED)

    def test_a_request_keeps_the_items_it_asked_for_and_other_modes_price_each_episode(self):
        request = {"Group": "APC", "ExtraSpellItems": ["AdmiType"], "Spell": {
            "Id": "asked", "Episodes": [{
                "Id": "1", "PROCODET": "RX1", "Age": "76", "SEX": "1", "CLASSPAT": "1",
                "ADMISORC": "19", "ADMIMETH": "11", "DISDEST": "19", "DISMETH": "1",
                "EpiDur": "6", "MAINSPEF": "300", "TRETSPEF": "300",
                "Diagnosis": ["J189", "E119", "I10X", "J449"]}]}}
        em = {"Group": "EM", "Spell": {"Id": "em", "Episodes": [
            {"Id": "1", "Age": "30", "Invest": ["01"], "Treat": ["02"]},
            {"Id": "2", "Age": "30", "Invest": ["01"], "Treat": ["02"]}]}}
        text = json.dumps(request) + "\n" + json.dumps(em) + "\nnot a request\n"
        plain = self.run_tool("-", stdin=text)
        priced = self.run_tool("--tariff", self.tariff, "--summary-json",
                               self.path("summary.json"), "-", stdin=text)
        self.assertEqual(priced.returncode, 1, priced.stderr)
        asked, attendances, rejected = [json.loads(line) for line in priced.stdout.splitlines()]
        self.assertEqual(rejected, {})
        with open(self.path("summary.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["Prices"]["NotPriced"]["Rejected"], 1)
        self.assertEqual(asked["AdmiType"], "ELE")
        self.assertNotIn("SpellReportingEpiDur", asked)
        self.assertEqual(asked["Price"], "2150.55")
        tkbs = [e["TKB"] for e in attendances["Episodes"]]
        prices = [e["Price"] for e in attendances["Episodes"]]
        self.assertEqual(prices, ["170.10" if tkb == "VB09Z" else "" for tkb in tkbs])
        # Without the members added, the answers are the plug-in's own.
        for line, plain_line in zip(priced.stdout.splitlines()[:2], plain.stdout.splitlines()):
            stripped = json.loads(line)
            for member in PRICE_COLUMNS:
                stripped.pop(member)
                for episode in stripped["Episodes"]:
                    episode.pop(member)
            self.assertEqual(stripped, json.loads(plain_line))

    def test_a_tariff_that_does_not_fit_stops_the_run_before_anything_is_written(self):
        cases = [
            (TARIFF + "FF10A,x,,12.345,,,,,,\n",
             "%s:4: column 4 (ElectivePrice): \"12.345\" has more than two decimals; write the "
             "amount to the penny, such as 1234.50"),
            (TARIFF + "DZ11A,again,,1,,,,,,\n",
             "%s:4: column 1 (TKB): DZ11A is given twice for every mode, first on line 2; keep "
             "one row of its prices"),
            (TARIFF + "FF10A,x,,1,,,,,,RENAL\n",
             "%s:4: column 10 (Mode): \"RENAL\" is no mode of the plug-in; write one of ACC, APC, "
             "EM, NAC, NCC, NRD, PCC, or leave the cell empty for a row of every mode"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                tariff = self.write("wrong-tariff.csv", text)
                result = self.run_tool("--mode", "APC", "--tariff", tariff, "--out",
                                       self.path("bad"), self.extract)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, "tkb-group: " + (message % tariff) + "\n")
                self.assertFalse([n for n in os.listdir(self.dir.name) if n.startswith("bad.")
                                  or n.startswith(".bad")])
        result = self.run_tool("--mode", "APC", "--tariff", self.path("absent.csv"), "--out",
                               self.path("bad"), self.extract)
        self.assertEqual(result.returncode, 2)
        self.assertIn("absent.csv: No such file or directory", result.stderr)
        # The tariff is an input: no output may overwrite it.
        result = self.run_tool("--mode", "APC", "--tariff", self.path("out.spells.csv"),
                               "--out", self.path("out"), self.extract)
        self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    TOOL, PLUGIN, DATA = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
