"""group_dataframe on a local distributed cluster of two worker processes, against group_frame
over the same rows, with spells cut by the partition edges."""
import os
import unittest
import warnings

from . import support
from .support import DATA, KEY, PLUGIN, SOURCE

pd = support.optional_module("pandas")
dask = support.optional_module("dask")
distributed = support.optional_module("distributed")
if pd is not None and dask is not None and distributed is not None:
    import dask.dataframe as dd
    import tkbgroup
    import tkbgroup.dask
    from tkbgroup import _library


def em_extract(spell_lengths, with_errors=True):
    """An EM-shaped extract: spell i has spell_lengths[i] rows; some rows may be ungroupable."""
    rows = []
    for spell, length in enumerate(spell_lengths):
        for episode in range(length):
            blank = with_errors and (spell + episode) % 5 == 4
            rows.append({"SpellId": f"s{spell}", "Id": str(episode + 1),
                         "Age": "" if blank else str(20 + spell),
                         "Invest": "01;03" if spell % 2 else "01",
                         "Treat_1": "02", "Treat_2": "04" if spell % 2 else ""})
    return pd.DataFrame(rows)


def partitions(frame, cuts):
    """A Dask frame whose partitions are frame[cuts[i]:cuts[i+1]], empty ones included."""
    bounds = [0] + cuts + [len(frame)]
    return dd.concat([dd.from_pandas(frame.iloc[a:b], npartitions=1)
                      for a, b in zip(bounds, bounds[1:])])


def worker_preparations(client):
    return client.run(_library.preparations)


@support.skip_without(pd, "pandas", "python3-pandas")
@support.skip_without(dask, "dask", "python3-dask")
@support.skip_without(distributed, "distributed", "python3-distributed")
class GroupDataframeTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                               dashboard_address=None)
        cls.client = distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def group(self, ddf, **options):
        return tkbgroup.dask.group_dataframe(ddf, "EM", DATA, key=KEY or None, plugin=PLUGIN,
                                             **options).compute()

    def assert_same_frames(self, actual, expected):
        for name, a, e in zip(("episodes", "spells", "errors"), actual, expected):
            with self.subTest(name):
                pd.testing.assert_frame_equal(a, e)

    def test_partitions_cut_inside_spells_give_the_frames_of_group_frame(self):
        # Spell s1 runs over one edge; s3 fills a partition of its own and runs over two edges
        # with an empty partition between; the last cut falls between two spells.
        frame = em_extract([2, 3, 1, 6, 2, 4, 1, 3])
        starts = frame.groupby("SpellId", sort=False).head(1).index.tolist()
        s1, s3, s5 = starts[1], starts[3], starts[5]
        cuts = [s1 + 1, s3 + 1, s3 + 3, s3 + 3, s5]
        expected = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN).group_frame(frame, "EM")
        ddf = partitions(frame, cuts)
        self.assertEqual(ddf.npartitions, 6)
        self.assertEqual(tkbgroup.dask.align_spells(ddf).npartitions, 4)
        self.assert_same_frames(self.group(ddf), expected)
        self.assertEqual(len(expected.spells), 8)

        # Partitions that already hold whole spells are left as they are; nothing to report
        # gives the same empty error frame.
        clean = em_extract([2, 3, 1, 6, 2, 4, 1, 3], with_errors=False)
        aligned = partitions(clean, [s3, s5])
        self.assertIs(tkbgroup.dask.align_spells(aligned), aligned)
        expected = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN).group_frame(clean, "EM")
        self.assertTrue(expected.errors.empty)
        self.assert_same_frames(self.group(aligned, spells_aligned=True), expected)

        # One Grouper per worker process, prepared once over both computations.
        counts = worker_preparations(self.client)
        self.assertEqual(len(counts), 2)
        self.assertTrue(all(count <= 1 for count in counts.values()), counts)
        self.assertGreaterEqual(sum(counts.values()), 1)

    def test_a_tariff_prices_the_partitions_as_group_frame_prices_the_frame(self):
        frame = em_extract([2, 3, 1, 6])
        tariff = os.path.join(SOURCE, "data", "sample", "tariffs", "tariff.csv")
        expected = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN).group_frame(
            frame, "EM", tariff=tariff)
        self.assertIn("Price", expected.episodes.columns)
        self.assert_same_frames(self.group(partitions(frame, [3, 7]), tariff=tariff), expected)

    def test_rows_without_a_spell_column_are_numbered_across_the_partitions(self):
        frame = em_extract([1] * 7).drop(columns=["SpellId"])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            expected = tkbgroup.Grouper(DATA, key=KEY or None,
                                        plugin=PLUGIN).group_frame(frame, "EM")
            result = self.group(partitions(frame, [2, 2, 5]))
        self.assertEqual(list(result.spells["SpellId"]), [str(n) for n in range(1, 8)])
        self.assert_same_frames(result, expected)
        # Once for group_frame, once for the whole Dask frame.
        self.assertEqual(len(caught), 2, [str(w.message) for w in caught])
        self.assertTrue(all("no spell column SpellId" in str(w.message) for w in caught))

    def test_columns_that_do_not_fit_are_refused_on_the_client(self):
        ddf = partitions(em_extract([1, 1]).rename(columns={"Age": "age"}), [1])
        with self.assertRaises(tkbgroup.ColumnError) as raised:
            self.group(ddf)
        self.assertEqual(raised.exception.problems, ["age: no item of that name; did you mean Age?"])

    def test_an_unknown_mode_is_refused_before_anything_is_computed(self):
        ddf = partitions(em_extract([1, 1]), [1])
        with self.assertRaisesRegex(ValueError, "no mode 'XX'"):
            tkbgroup.dask.group_dataframe(ddf, "XX", DATA, key=KEY or None, plugin=PLUGIN)

    def test_each_spell_explanation_is_that_of_group_frame_across_the_partitions(self):
        frame = em_extract([2, 3, 1, 2])
        expected = tkbgroup.Grouper(DATA, key=KEY or None, plugin=PLUGIN).group_frame(
            frame, "EM", explain="Why")
        result = self.group(partitions(frame, [1, 4]), explain="Why")
        self.assert_same_frames(result, expected)
        self.assertEqual(len(result.spells["Why"]), 4)


if __name__ == "__main__":
    unittest.main()
