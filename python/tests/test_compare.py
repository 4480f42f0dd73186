"""compare_frame over the sample extract and a second release that differs from the sample data
in one trigger (packed by the test with tkb-pack), checked against tkb-group --compare of the
same file."""
import csv
import json
import os
import subprocess
import unittest

from . import support
from .support import DATA, KEY, PACK, PLUGIN, SOURCE, TOOL

pd = support.optional_module("pandas")
if pd is not None:
    import tkbgroup

SAMPLE = os.path.join(SOURCE, "data", "sample")
EXTRACT = os.path.join(SAMPLE, "extracts", "apc.csv")
TARIFF = os.path.join(SAMPLE, "tariffs", "tariff.csv")


@support.skip_without(pd, "pandas", "python3-pandas")
class CompareFrameTest(unittest.TestCase):
    def setUp(self):
        self.folder = support.TemporaryFolder(self)
        plain = self.folder.join("plain")
        os.mkdir(plain)
        for table in os.listdir(SAMPLE):
            if table.endswith(".csv"):
                with open(os.path.join(SAMPLE, table), encoding="utf-8", newline="") as f:
                    text = f.read()
                text = text.replace("Core1,ICD,N390,Default,LA04Z,",
                                    "Core1,ICD,N390,Default,UZ01Z,")
                with open(os.path.join(plain, table), "w", encoding="utf-8", newline="") as f:
                    f.write(text)
        self.data_b = self.folder.join("b", "")
        env = {k: v for k, v in os.environ.items() if k != "TKB_DATA_KEY"}
        subprocess.run([PACK, "build", plain, self.data_b], check=True, env=env,
                       capture_output=True)

    def test_equals_the_comparison_file_of_tkb_group(self):
        with open(TARIFF, encoding="utf-8", newline="") as f:
            text = f.read()
        # The infarction's non-elective price goes up by 33.00 in the second release's tariff.
        dearer = self.folder.join("dearer.csv")
        with open(dearer, "w", encoding="utf-8", newline="") as f:
            f.write(text.replace(",2480.00,2867.00,", ",2480.00,2900.00,"))
        # (tariff, compare_tariff, the Price_A, Price_B and PriceDifference of S0020, a
        #  non-elective stay past its trimpoint)
        cases = [
            (None, None, None),
            (TARIFF, None, ("4157.00", "4157.00", "0.00")),
            (TARIFF, dearer, ("4157.00", "4190.00", "33.00")),
        ]
        for tariff, compare_tariff, prices in cases:
            with self.subTest(tariff=tariff, compare_tariff=compare_tariff):
                result, summary, header, expected, compared = self.compare_both(
                    tariff, compare_tariff)
                self.assertEqual(list(result.columns), header)
                texts = [[str(value).lower() if isinstance(value, bool) else str(value)
                          for value in row] for row in result.itertuples(index=False, name=None)]
                self.assertEqual(texts, expected)
                self.assertEqual(result["Changed"].dtype, bool)
                self.assertEqual(sorted(result.loc[result["Changed"], "SpellId"]),
                                 ["S0010", "S0018"])
                for transition in compared["Transitions"]:
                    del transition["FromDescription"], transition["ToDescription"]
                for transition in summary["Transitions"]:
                    del transition["FromDescription"], transition["ToDescription"]
                self.assertEqual(summary, {k: v for k, v in compared.items()
                                           if k not in ("DataFolder", "DataFiles", "DataKey",
                                                        "BuiltInKey", "SampleData")})
                self.assertEqual(summary["Priced"], tariff is not None)
                if prices is not None:
                    spell = result[result["SpellId"] == "S0020"].iloc[0]
                    self.assertEqual(
                        (spell["Price_A"], spell["Price_B"], spell["PriceDifference"]), prices)

    def test_a_tariff_that_does_not_fit_groups_nothing(self):
        bad = self.folder.join("bad.csv")
        with open(bad, "w", encoding="utf-8") as f:
            f.write("TKB,Price\nLA04Z,12.00\n")
        frame = pd.read_csv(EXTRACT, dtype=str, keep_default_na=False)
        # (tariff, compare_tariff, error, words of the message)
        cases = [
            (TARIFF, bad, tkbgroup.TariffError, bad),
            (None, TARIFF, ValueError, "give tariff too"),
        ]
        for tariff, compare_tariff, error, words in cases:
            with self.subTest(tariff=tariff, compare_tariff=compare_tariff):
                with self.assertRaises(error) as caught:
                    tkbgroup.compare_frame(frame, DATA, self.data_b, "APC", key_a=KEY or None,
                                           key_b=KEY or None, plugin=PLUGIN, tariff=tariff,
                                           compare_tariff=compare_tariff)
                self.assertIn(words, str(caught.exception))

    def compare_both(self, tariff, compare_tariff):
        """compare_frame's rows and summary, and tkb-group --compare's header, rows and
        "Compare" summary member, over the sample extract with the same tariffs."""
        out = self.folder.join("result")
        env = {k: v for k, v in os.environ.items() if k != "TKB_DATA_KEY"}
        prices = ([] if tariff is None else ["--tariff", tariff]) + \
            ([] if compare_tariff is None else ["--compare-tariff", compare_tariff])
        subprocess.run([TOOL, "--plugin", PLUGIN, "--data", DATA, "--quiet", "--mode", "APC",
                        "--out", out, "--compare", self.data_b, "--summary-json",
                        out + ".json", *prices, EXTRACT], check=True, env=env,
                       capture_output=True)
        with open(out + ".compare.csv", encoding="utf-8", newline="") as f:
            header, *expected = list(csv.reader(f))
        with open(out + ".json", encoding="utf-8") as f:
            compared = json.load(f)["Compare"]

        frame = pd.read_csv(EXTRACT, dtype=str, keep_default_na=False)
        summary = {}
        result = tkbgroup.compare_frame(frame, DATA, self.data_b, "APC", key_a=KEY or None,
                                        key_b=KEY or None, plugin=PLUGIN, summary=summary,
                                        tariff=tariff, compare_tariff=compare_tariff)
        return result, summary, header, expected, compared

if __name__ == "__main__":
    unittest.main()
