"""Grouper.explain and group_frame(explain=...) over the built plug-in and the packed sample
data: the explaining call gives group's response, whole whatever the buffers, and each spell's
explanation lands beside its own row."""
import ctypes
import json
import os
import unittest
from unittest import mock

import tkbgroup

from . import support
from .support import HOST_LIBRARY, em_request
from .test_grouper import SharedGrouperTest, make_grouper

pd = support.optional_module("pandas")


class ExplainTest(SharedGrouperTest):

    def test_every_sample_request_is_explained_beside_the_response_group_gives(self):
        if not os.path.isdir(support.REQUESTS):
            self.skipTest("no sample requests in data/sample/requests")
        for mode in self.grouper.modes():
            with open(os.path.join(support.REQUESTS, mode.lower() + ".jsonl"),
                      encoding="utf-8") as f:
                requests = f.read().splitlines()
            for number, request in enumerate(requests, 1):
                with self.subTest(mode=mode, line=number):
                    explanation, response = self.grouper.explain_text(request)
                    self.assertEqual(response, self.grouper.group_text(request))
                    explained = self.grouper.explain(request)
                    self.assertEqual(explained.response, json.loads(response))
                    self.assertEqual(explained.explanation, json.loads(explanation))
                    self.assertIsInstance(explained.explanation["Records"], list)

    def test_texts_cut_by_small_buffers_are_asked_again_until_whole(self):
        request = em_request("x" * 1000, episodes=3)
        expected = self.grouper.explain_text(request)
        small = make_grouper(buffer_size=256)
        self.assertEqual(small.explain_text(request), expected)
        # The grown buffers are kept: the same request takes one call.
        library = small._library
        with mock.patch.object(library, "_process_explained",
                               wraps=library.process_explained()) as process:
            self.assertEqual(small.explain_text(request), expected)
            self.assertEqual(process.call_count, 1)

    def test_a_plugin_without_the_explaining_call_is_named_and_still_groups(self):
        grouper = make_grouper()
        library = grouper._library
        # libtkbhost.so stands for a plug-in that has every other export but this one.
        with mock.patch.object(library, "_dll", ctypes.CDLL(HOST_LIBRARY)), \
                mock.patch.object(library, "_process_explained", None):
            with self.assertRaisesRegex(tkbgroup.PluginLoadError,
                                        "does not export CS_ProcessExplained, so it cannot "
                                        "explain its groupings"):
                grouper.explain(em_request("s1"))
            self.assertEqual(grouper.group(em_request("s1"))["Id"], "s1")


@support.skip_without(pd, "pandas", "python3-pandas")
class GroupFrameExplainTest(SharedGrouperTest):

    def frame(self, spells, **columns):
        rows = {"a": ("1", "01"), "b": ("\ud800", "02"), "c": ("1", "03")}
        return pd.DataFrame({"SpellId": spells, "Id": [rows[s][0] for s in spells],
                             "Age": ["30"] * len(spells),
                             "Invest": [rows[s][1] for s in spells],
                             "Treat": ["02"] * len(spells)}, **columns)

    def test_each_spell_row_gets_its_own_explanation_and_the_frames_stay_as_they_were(self):
        # Spell b cannot be read (answered {}): it has no spell row, and no explanation.
        extract = self.frame(["a", "b", "c"], index=[5, 6, 7])
        plain = self.grouper.group_frame(extract, "EM")
        explained = self.grouper.group_frame(extract, "EM", explain=True)
        pd.testing.assert_frame_equal(explained.spells.drop(columns="Explanation"), plain.spells)
        pd.testing.assert_frame_equal(explained.episodes, plain.episodes)
        pd.testing.assert_frame_equal(explained.errors, plain.errors)
        self.assertEqual(list(explained.spells["SpellId"]), ["a", "c"])
        for spell, text in zip(explained.spells["SpellId"], explained.spells["Explanation"]):
            with self.subTest(spell=spell):
                alone = self.grouper.group_frame(self.frame([spell]), "EM", explain=True)
                self.assertEqual(text, alone.spells["Explanation"][0])
                self.assertIsInstance(json.loads(text)["Records"], list)

    def test_the_explanation_column_takes_a_name_of_its_own(self):
        extract = self.frame(["a"])
        spells = self.grouper.group_frame(extract, "EM", explain="Why").spells
        self.assertEqual(list(spells.columns)[-1], "Why")
        for explain, message in [(3, "explain must be True, False or the name"),
                                 ("", "explain must be True, False or the name"),
                                 ("Success", "has a column 'Success' already")]:
            with self.subTest(explain=explain), self.assertRaisesRegex(ValueError, message):
                self.grouper.group_frame(extract, "EM", explain=explain)


if __name__ == "__main__":
    unittest.main()
