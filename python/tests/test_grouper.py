"""Grouper over the built plug-in and the packed sample data: golden responses, the growing
response buffer, preparation failures, and the one-processor-per-process rule."""
import json
import os
import shutil
import threading
import unittest
from unittest import mock

import tkbgroup
from tkbgroup import _library

from . import support
from .support import DATA, KEY, PLUGIN, em_request


def make_grouper(data=DATA, **options):
    options.setdefault("key", KEY or None)
    options.setdefault("plugin", PLUGIN)
    return tkbgroup.Grouper(data, **options)


class GoldenResponsesTest(unittest.TestCase):

    def test_every_sample_request_gets_its_golden_response(self):
        if not os.path.isdir(support.REQUESTS):
            self.skipTest("no sample requests in data/sample/requests")
        grouper = make_grouper()
        # Every mode has its sample requests and their golden responses.
        names = [mode.lower() + ".jsonl" for mode in grouper.modes()]
        pairs = [(n, n.replace(".jsonl", ".expected.jsonl")) for n in names]
        for requests_name, golden_name in pairs:
            with open(os.path.join(support.REQUESTS, requests_name), encoding="utf-8") as f:
                requests = f.read().splitlines()
            with open(os.path.join(support.REQUESTS, golden_name), encoding="utf-8") as f:
                golden = f.read().splitlines()
            self.assertEqual(len(requests), len(golden), golden_name)
            self.assertTrue(requests, requests_name)
            parsed = list(grouper.group_many(requests))
            for number, (request, expected, response) in enumerate(
                    zip(requests, golden, parsed), 1):
                with self.subTest(file=requests_name, line=number):
                    self.assertEqual(grouper.group_text(request), expected)
                    self.assertEqual(response, json.loads(expected))


class SharedGrouperTest(unittest.TestCase):
    """Cases that share one Grouper, made again when another has taken the processor over."""

    @classmethod
    def setUpClass(cls):
        cls.grouper = make_grouper()

    def setUp(self):
        if not self.grouper.is_current():
            type(self).grouper = make_grouper()


class GroupTest(SharedGrouperTest):

    def test_a_request_dict_is_grouped_and_parsed(self):
        response = self.grouper.group(em_request("s1"))
        self.assertEqual(response["Id"], "s1")
        self.assertEqual(response["Episodes"], [{"Id": "1", "Success": True, "TKB": "VB08Z"}])

    def test_texts_that_are_not_requests_are_answered_with_an_empty_dict(self):
        for text in ["{", "{}", "[1]", b'{"Spell":{}}']:
            with self.subTest(text=text):
                self.assertEqual(self.grouper.group(text), {})

    def test_text_round_trips_through_the_plugin_byte_for_byte(self):
        # Non-ASCII ids come back as sent; a byte that is not UTF-8 (carried as an escaped
        # surrogate) comes back as the same byte; a lone surrogate cannot be sent as UTF-8 and
        # is answered as a text that does not parse.
        for spell_id, expected in [("Zoë", "Zoë"), ("a\udcffb", "a\udcffb"), ("\ud800", None)]:
            with self.subTest(spell_id=spell_id):
                response = self.grouper.group(em_request(spell_id))
                self.assertEqual(response.get("Id"), expected)

    def test_a_request_text_with_a_nul_is_refused(self):
        with self.assertRaisesRegex(ValueError, "NUL"):
            self.grouper.group_text('{"Group":"EM"}\0{}')

    def test_group_many_yields_one_response_per_request_in_order(self):
        responses = self.grouper.group_many(em_request(str(i)) for i in range(5))
        self.assertEqual([r["Id"] for r in responses], ["0", "1", "2", "3", "4"])

    def test_schema_lists_the_seven_modes_and_their_layout(self):
        self.assertEqual(self.grouper.modes(), ["APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"])
        em = self.grouper.mode_fields("EM")
        self.assertEqual(em.inputs, {"Age": False, "AEPatGroup": False, "Invest": True,
                                     "Treat": True})
        self.assertEqual(em.episode_outputs, ["TKB"])
        with self.assertRaisesRegex(ValueError, "no mode 'apc'; it offers ACC, APC, EM, NAC"):
            self.grouper.mode_fields("apc")


class CutResponseTest(unittest.TestCase):

    def test_a_cut_response_is_asked_again_with_a_buffer_that_holds_it(self):
        request = em_request("x" * 1000)
        reference = make_grouper().group_text(request)
        length = len(reference.encode())
        # A count equal to the buffer size may be a text that just fitted or one that was cut:
        # it is asked again too.
        for size, first_calls in [(256, 2), (length, 2), (length + 1, 2), (length + 2, 1)]:
            with self.subTest(size=size):
                grouper = make_grouper(buffer_size=size)
                library = grouper._library
                with mock.patch.object(library, "process", wraps=library.process) as process:
                    self.assertEqual(grouper.group_text(request), reference)
                    self.assertEqual(process.call_count, first_calls)
                    self.assertEqual(process.call_args_list[0].args[3], size)
                    # The grown buffer is kept: the same request fits at once.
                    self.assertEqual(grouper.group_text(request), reference)
                    self.assertEqual(process.call_count, first_calls + 1)

    def test_a_response_past_the_largest_count_is_refused_not_asked_again(self):
        grouper = make_grouper()
        library = grouper._library
        with mock.patch.object(library, "process", return_value=0xFFFFFFFF) as process:
            with self.assertRaisesRegex(tkbgroup.TkbGroupError, "4 GiB"):
                grouper.group_text(em_request("s1"))
            self.assertEqual(process.call_count, 1)

    def test_a_buffer_below_the_plugins_minimum_is_refused(self):
        with self.assertRaisesRegex(ValueError, "256"):
            make_grouper(buffer_size=255)


class PreparationFailureTest(unittest.TestCase):

    def setUp(self):
        self.folder = support.TemporaryFolder(self)

    def assert_fails(self, error, pattern, data=DATA, **options):
        with self.assertRaises(error) as raised:
            make_grouper(data, **options)
        self.assertRegex(str(raised.exception), pattern)

    def test_failures_name_what_is_wrong(self):
        without_code = self.folder.copy_of_data()
        os.remove(os.path.join(without_code, "Code.csv.enc"))
        # A FIFO in a table's place must be refused at once, not waited on for ever.
        fifo_lists = self.folder.copy_of_data()
        os.remove(os.path.join(fifo_lists, "Lists.csv.enc"))
        os.mkfifo(os.path.join(fifo_lists, "Lists.csv.enc"))
        # The lists in the rule table's place: the rule table then holds no rule list, which the
        # trigger table names at once.
        lists_as_rules = self.folder.copy_of_data()
        shutil.copyfile(os.path.join(lists_as_rules, "Lists.csv.enc"),
                        os.path.join(lists_as_rules, "RuleDefs.csv.enc"))
        text_file = self.folder.join("not-a-library.so")
        with open(text_file, "w") as f:
            f.write("text")
        cases = [
            ("no folder", tkbgroup.PreparationError,
             f"folder {self.folder.join('nowhere')} does not exist",
             {"data": self.folder.join("nowhere")}),
            ("a file, not a folder", tkbgroup.PreparationError, "is not a folder",
             {"data": text_file}),
            ("a table missing", tkbgroup.PreparationError,
             f"reference data file {os.path.join(without_code, 'Code.csv.enc')} is missing",
             {"data": without_code}),
            ("a FIFO as a table", tkbgroup.PreparationError,
             f"{os.path.join(fifo_lists, 'Lists.csv.enc')} cannot be read: it is not a regular",
             {"data": fifo_lists}),
            ("a rule list missing", tkbgroup.PreparationError,
             r"did not prepare: row \d+ of TriggerAndRulesToTkb.csv.enc names the rule list "
             r"\"\w+\", which RuleDefs.csv.enc does not hold",
             {"data": lists_as_rules}),
            ("plaintext tables", tkbgroup.PreparationError,
             "holds plaintext reference tables, not the enciphered ones the plug-in reads: "
             "pack them with `tkb-pack build",
             {"data": os.path.join(support.SOURCE, "data", "sample")}),
            ("empty key", tkbgroup.PreparationError, "data key is empty", {"key": ""}),
            ("key with a NUL", tkbgroup.PreparationError, "NUL", {"key": "Sample\0Key"}),
            ("no plug-in", tkbgroup.PluginLoadError,
             f"no plug-in library at {self.folder.join('none.so')}: build it with `make python`",
             {"plugin": self.folder.join("none.so")}),
            ("not a plug-in", tkbgroup.PluginLoadError, f"cannot load the plug-in {text_file}",
             {"plugin": text_file}),
        ]
        if KEY:
            cases.append(("wrong key", tkbgroup.PreparationError,
                          "did not prepare: the data key does not fit the data",
                          {"key": "WrongDataKey14"}))
        for name, error, pattern, options in cases:
            with self.subTest(name):
                self.assert_fails(error, pattern, **options)

    @unittest.skipUnless(KEY, "needs the sample data key in TKB_TEST_KEY")
    def test_the_key_comes_from_the_environment_and_stays_in_force(self):
        with mock.patch.dict(os.environ, {"TKB_DATA_KEY": "WrongDataKey14"}):
            self.assert_fails(tkbgroup.PreparationError, "the data key does not fit", key=None)
        # Without a key of its own, a Grouper prepares with the key set before.
        self.assert_fails(tkbgroup.PreparationError,
                          "key set by an earlier preparation in this process is still in force",
                          key=None)
        with mock.patch.dict(os.environ, {"TKB_DATA_KEY": KEY}):
            grouper = make_grouper(key=None)
        self.assertEqual(grouper.group(em_request())["Episodes"][0]["TKB"], "VB08Z")

    def test_the_plugin_is_found_by_its_variable_and_loaded_once(self):
        link = self.folder.join("link.so")
        os.symlink(PLUGIN, link)
        with mock.patch.dict(os.environ, {"TKB_PLUGIN": link}):
            grouper = make_grouper(plugin=None)
        self.assertIs(grouper._library, _library.load(PLUGIN))
        self.assertEqual(grouper.group(em_request())["Episodes"][0]["TKB"], "VB08Z")


class OneProcessorTest(unittest.TestCase):

    def setUp(self):
        self.folder = support.TemporaryFolder(self)

    def test_a_later_grouper_over_other_data_supersedes_an_earlier_one(self):
        first = make_grouper()
        second = make_grouper(self.folder.copy_of_data())
        self.assertEqual(second.group(em_request())["Episodes"][0]["TKB"], "VB08Z")
        with self.assertRaisesRegex(tkbgroup.SupersededError, "one processor per process"):
            first.group(em_request())
        # Prepared again over the first one's folder and key, the processor is the first's again.
        make_grouper()
        self.assertTrue(first.is_current())
        self.assertFalse(second.is_current())
        # A preparation that fails leaves nobody current: nothing groups with half-loaded data.
        os.remove(os.path.join(second.data_dir, "Code.csv.enc"))
        with self.assertRaises(tkbgroup.PreparationError):
            make_grouper(second.data_dir)
        with self.assertRaises(tkbgroup.SupersededError):
            first.group(em_request())

    def test_a_second_thread_inside_the_plugin_is_refused(self):
        grouper, fresh = make_grouper(), make_grouper()
        inside, leave = threading.Event(), threading.Event()

        def hold_the_plugin():
            with grouper._library.calling():
                inside.set()
                leave.wait()

        holder = threading.Thread(target=hold_the_plugin)
        holder.start()
        inside.wait()
        try:
            for name, call in [("group", lambda: grouper.group(em_request())),
                               ("schema", fresh.schema),
                               ("prepare", make_grouper)]:
                with self.subTest(name):
                    with self.assertRaisesRegex(tkbgroup.ConcurrentUseError,
                                                "one processor per process"):
                        call()
        finally:
            leave.set()
            holder.join()
        self.assertEqual(grouper.group(em_request())["Episodes"][0]["TKB"], "VB08Z")

    def test_threads_racing_get_right_answers_or_a_refusal_never_a_wrong_answer(self):
        grouper = make_grouper()
        wrong = []

        def work(thread):
            for i in range(200):
                spell_id = f"{thread}-{i}"
                try:
                    response = grouper.group(em_request(spell_id))
                except tkbgroup.ConcurrentUseError:
                    continue
                if (response.get("Id") != spell_id or
                        response["Episodes"][0].get("TKB") != "VB08Z"):
                    wrong.append(response)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
