"""POST /api/explain of tkb-serve: the response of /api/group with the plug-in's explanation, the
same screening, and its refusals.

Run by CTest with the paths of the built server, tkb-group, the plug-in, the packed data folder,
the source tree, tkb-group's echo plug-in (which cannot explain) and its explaining echo plug-in
(whose explanation of a request is the request twice over, or no JSON for a request holding
"no-json-explanation"). The servers are those of tkb_serve_test.py.
"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tkb_serve_test as serve  # noqa: E402

ECHO = EXPLAINING_ECHO = None
JSON = serve.JSON


def explain(server, body, headers=JSON):
    status, kind, answer = server.request("POST", "/api/explain", body, headers)
    return status, kind, json.loads(answer)


def server_with(plugin, *args):
    """A server over another plug-in, stopped at the end of the test."""
    kept, serve.PLUGIN = serve.PLUGIN, plugin
    try:
        return serve.Server(*args)
    finally:
        serve.PLUGIN = kept


class ExplainEndpointTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = serve.Server("--max-request-bytes", str(serve.LIMIT))

    @classmethod
    def tearDownClass(cls):
        code, errors = cls.server.stop()
        if code != 0:
            raise AssertionError("tkb-serve exited with %d: %s" % (code, errors))

    def stopped_at_the_end(self, server):
        def stop():
            code, errors = server.stop()
            self.assertEqual(code, 0, errors)
        self.addCleanup(stop)
        return server

    def test_every_sample_request_gets_its_golden_response_and_an_explanation(self):
        for name, requests, golden in serve.sample_requests():
            for number, (request, expected) in enumerate(zip(requests, golden), 1):
                with self.subTest(name=name, line=number):
                    status, kind, answer = explain(self.server, request.encode())
                    self.assertEqual((status, kind), (200, "application/json"))
                    self.assertEqual(json.dumps(answer["Response"], separators=(",", ":"),
                                                ensure_ascii=False), expected)
                    self.assertIsInstance(answer["Explanation"]["Records"], list)

    def test_a_body_that_is_not_a_request_is_explained_as_the_plug_in_explains_it(self):
        for body in ("{", "", "not json at all"):
            with self.subTest(body=body):
                status, _, answer = explain(self.server, body.encode())
                self.assertEqual(status, 200)
                self.assertEqual(answer, {"Response": {}, "Explanation": {"Records": []}})

    def test_the_screening_of_group_holds_for_explain(self):
        request = serve.em_request("1").encode()
        own = self.server.address
        cases = [
            # body, headers, status, a word of the error
            (request + b"\0x", JSON, 400, "NUL"),
            (request, {"Content-Type": "text/plain"}, 415, "Content-Type: application/json"),
            (request, {}, 415, "Content-Type: application/json"),
            (b"{" + b" " * serve.LIMIT, JSON, 413, str(serve.LIMIT)),
            (request, dict(JSON, Origin="http://elsewhere.example"), 403, None),
            (request, dict(JSON, Host="rebound.example:%d" % self.server.port), 403, None),
            (request, dict(JSON, Origin="http://" + own), 200, None),
        ]
        for body, headers, expected, word in cases:
            with self.subTest(headers=headers, status=expected):
                status, _, answer = self.server.request("POST", "/api/explain", body, headers)
                self.assertEqual(status, expected, answer)
                if word is not None:
                    self.assertIn(word, json.loads(answer)["Error"])

    def test_texts_that_cannot_be_given_are_refused_and_the_server_goes_on(self):
        server = self.stopped_at_the_end(
            server_with(EXPLAINING_ECHO, "--max-response-bytes", "2048"))
        small = json.dumps({"Pad": "x" * 100})
        cases = [
            (json.dumps({"Pad": "x" * 1400}), 500,
             {"Error": "the explanation is larger than 2 KiB (--max-response-bytes)"}),
            (json.dumps({"Pad": "x" * 2100}), 500,
             {"Error": "the response is larger than 2 KiB (--max-response-bytes)"}),
            (json.dumps({"Pad": "no-json-explanation"}), 500,
             {"Error": "the plug-in's explanation is no JSON document"}),
            (small, 200, {"Response": {"Success": True, "Request": small},
                          "Explanation": {"Explained": small, "Again": small}}),
        ]
        for body, expected, answer in cases:
            with self.subTest(body=body[:30]):
                self.assertEqual(explain(server, body.encode())[::2], (expected, answer))

    def test_a_priced_response_is_explained_as_group_answers_it(self):
        tariff = os.path.join(serve.SOURCE, "data", "sample", "tariffs", "tariff.csv")
        server = self.stopped_at_the_end(serve.Server("--tariff", tariff))
        for name, requests, _ in serve.sample_requests():
            with self.subTest(name=name):
                status, _, answer = explain(server, requests[0].encode())
                self.assertEqual(status, 200)
                self.assertEqual(answer["Response"], json.loads(server.group(requests[0])))

    def test_a_plug_in_that_cannot_explain_is_said_so_and_still_groups(self):
        server = self.stopped_at_the_end(server_with(ECHO))
        status, kind, answer = explain(server, b"{}")
        self.assertEqual((status, kind), (501, "application/json"))
        self.assertEqual(answer, {"Error": "the plug-in %s does not export CS_ProcessExplained, "
                                           "so it cannot explain its groupings: use a plug-in "
                                           "that does" % ECHO})
        self.assertIn("Request", json.loads(server.group("{}")))


if __name__ == "__main__":
    (serve.SERVE, serve.GROUP, serve.PLUGIN, serve.DATA, serve.SOURCE, ECHO,
     EXPLAINING_ECHO) = sys.argv[1:8]
    unittest.main(argv=[sys.argv[0]] + sys.argv[8:], verbosity=2)
