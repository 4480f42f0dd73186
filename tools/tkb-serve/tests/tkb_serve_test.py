"""End-to-end tests of the tkb-serve binary over the packed sample data set.

Run by CTest with the paths of the built server, tkb-group, the plug-in, the packed data folder
and the source tree. Each server runs on a free loopback port and is stopped with SIGTERM, after
which it must exit cleanly (under the sanitizers that includes the leak check).
"""
import base64
import csv
import gzip
import hashlib
import io
import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

SERVE = GROUP = PLUGIN = DATA = SOURCE = None
LIMIT = 65536
JSON = {"Content-Type": "application/json"}


class Server:
    """A tkb-serve process on a free port."""

    def __init__(self, *args):
        self.process = subprocess.Popen(
            [SERVE, "--plugin", PLUGIN, "--data", DATA, "--port", "0"] + list(args),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 120)
        line = self.process.stdout.readline() if ready else ""
        if "serving on http://" not in line:
            self.process.kill()
            raise AssertionError("tkb-serve did not start: %r %s" %
                                 (line, self.process.stderr.read()))
        self.address = line.strip().split("http://", 1)[1].rstrip("/")
        host, port = self.address.rsplit(":", 1)
        self.host = host.strip("[]")
        self.port = int(port)

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=120)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.getheader("Content-Type"), response.read()
        finally:
            connection.close()

    def group(self, document):
        status, _, body = self.request("POST", "/api/group", document.encode(), JSON)
        if status != 200:
            raise AssertionError("HTTP %d: %r" % (status, body))
        return body.decode()

    def batch(self, query, upload, headers=None):
        """The status and the JSON lines of a batch answer."""
        status, _, body = self.request("POST", "/api/batch?" + query, upload, headers)
        text = body.decode()
        if status != 200:
            return status, json.loads(text)
        return status, [json.loads(line) for line in text.splitlines()]

    def send_raw(self, head, body, chunked):
        """Status and body of a request sent as written here: `head` is its request line and
        any headers (to which the server's Host, and a JSON Content-Type unless it names one,
        are added), and the body goes with a Content-Length or, when `chunked`, in chunks of
        4096 bytes."""
        if chunked:
            framing = "Transfer-Encoding: chunked"
            body = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + 4096]), body[i:i + 4096])
                            for i in range(0, len(body), 4096)) + b"0\r\n\r\n"
        else:
            framing = "Content-Length: %d" % len(body)
        if "Content-Type:" not in head:
            framing += "\r\nContent-Type: application/json"
        return self.exchange(("%s\r\nHost: %s\r\n%s\r\n\r\n" % (head, self.address, framing))
                             .encode() + body)

    def exchange(self, data, source=None):
        """Status and body of the answer to the bytes of a request, sent from the address
        `source` (else the system's choice). The server closes every connection after its
        answer."""
        with socket.create_connection((self.host, self.port), timeout=120,
                                      source_address=(source, 0) if source else None) \
                as connection:
            connection.sendall(data)
            answer = b""
            while True:
                piece = connection.recv(65536)
                if not piece:
                    break
                answer += piece
        header, _, content = answer.partition(b"\r\n\r\n")
        if b"Transfer-Encoding: chunked" in header:
            content = unchunk(content)
        return int(header.split()[1]), content

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            _, errors = self.process.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        return self.process.returncode, errors


def sample_requests():
    """(name, request lines, golden response lines) for every mode's sample requests."""
    folder = os.path.join(SOURCE, "data", "sample", "requests")
    cases = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".jsonl") or name.endswith(".expected.jsonl"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            requests = f.read().splitlines()
        with open(os.path.join(folder, name.replace(".jsonl", ".expected.jsonl")),
                  encoding="utf-8") as f:
            golden = f.read().splitlines()
        cases.append((name, requests, golden))
    return cases


SUMMARY_FILES = ("summary.csv", "report.html")


def files_of(final, summaries=False):
    """The files of a batch answer by name: the results, and with `summaries` the summary CSV
    and the HTML report too (which record the times of the upload)."""
    return {f["Name"]: base64.b64decode(f["Base64"]) for f in final["Files"]
            if summaries or f["Name"] not in SUMMARY_FILES}


def accepts(host, port):
    """True when a connection to the port is taken."""
    try:
        socket.create_connection((host, port), timeout=1).close()
        return True
    except (ConnectionRefusedError, ConnectionResetError):
        return False


def wait_for(condition, process):
    """True once condition() holds, false if the process ends first (or two minutes pass)."""
    deadline = time.monotonic() + 120
    while process.poll() is None and time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return False


def read_all(fd):
    data = b""
    while True:
        piece = os.read(fd, 65536)
        if not piece:
            return data
        data += piece


def unchunk(data):
    body = b""
    while True:
        size, _, data = data.partition(b"\r\n")
        size = int(size, 16)
        if size == 0:
            return body
        body += data[:size]
        data = data[size + 2:]


BOUNDARY = "tkbserveboundary"
FORM = {"Content-Type": "multipart/form-data; boundary=" + BOUNDARY}


def form(*parts):
    """A multipart form body, as curl -F sends one, of (name, filename or None, content)."""
    body = b""
    for name, filename, content in parts:
        disposition = 'form-data; name="%s"' % name
        if filename is not None:
            disposition += '; filename="%s"' % filename
        body += ("--%s\r\nContent-Disposition: %s\r\n\r\n" % (BOUNDARY, disposition)).encode()
        body += content + b"\r\n"
    return body + ("--%s--\r\n" % BOUNDARY).encode()


def waiting_for_its_body(server):
    """The head of a request that the server takes up and then waits for its body: it asks
    before sending it, and the server answers "100 Continue"."""
    return ("POST /api/group HTTP/1.1\r\nHost: %s\r\nContent-Type: application/json\r\n"
            "Expect: 100-continue\r\nContent-Length: 10\r\n\r\n" % server.address).encode()


def em_request(spell_id, episodes=1, **extra):
    request = {"Group": "EM", "Spell": {"Id": spell_id, "Episodes": [
        {"Id": str(i + 1), "Age": "30", "Invest": ["01"], "Treat": ["02"]}
        for i in range(episodes)]}}
    request.update(extra)
    return json.dumps(request)


class TkbServeTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = Server("--max-request-bytes", str(LIMIT))

    @classmethod
    def tearDownClass(cls):
        code, errors = cls.server.stop()
        if code != 0:
            raise AssertionError("tkb-serve exited with %d: %s" % (code, errors))

    def test_the_page_and_its_files_are_served_from_the_binary(self):
        for path, kind, marker in (("/", "text/html", b'<script src="/page.js">'),
                                   ("/page.js", "text/javascript", b"/api/group"),
                                   ("/page.css", "text/css", b"{")):
            with self.subTest(path=path):
                status, content_type, body = self.server.request("GET", path)
                self.assertEqual(status, 200)
                self.assertTrue(content_type.startswith(kind), content_type)
                self.assertIn(marker, body)
        _, _, page = self.server.request("GET", "/")
        self.assertNotIn(b"http://", page.replace(b"http://www.w3.org/", b""))
        self.assertNotIn(b"https://", page)

    def test_only_the_fixed_routes_exist(self):
        for method, path in (("GET", "/etc/passwd"), ("GET", "/../../etc/passwd"),
                             ("GET", "/page.js/../../CMakeLists.txt"), ("GET", "/api/group"),
                             ("POST", "/api/schema"), ("POST", "/api/samples"),
                             ("GET", "/api/samples/APC"), ("GET", "/index.html")):
            with self.subTest(path=path):
                status, content_type, body = self.server.request(method, path)
                self.assertEqual(status, 404)
                self.assertEqual(content_type, "application/json")
                self.assertIn("Error", json.loads(body))

    def test_schema_is_the_plug_ins_document(self):
        status, content_type, body = self.server.request("GET", "/api/schema")
        self.assertEqual((status, content_type), (200, "application/json"))
        schema = json.loads(body)
        self.assertEqual(schema["SchemaHeader"], {"Format": "SpellEpisode", "Version": "1.4"})
        modes = schema["SpellEpisode"]["Modes"]
        self.assertEqual([m["Name"] for m in modes],
                         ["APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"])
        apc = modes[0]
        self.assertEqual((apc["MaxEpisodes"], apc["HideSpellOutput"]), (87, False))
        diagnosis = [f for f in apc["InputEpisodeFields"] if f["Name"] == "Diagnosis"][0]
        self.assertEqual(diagnosis["requiredLimit"], "1")
        # The document is passed on as the plug-in wrote it: compact, no line end added.
        self.assertFalse(body.endswith(b"\n"))
        self.assertNotIn(b": ", body)

    def test_every_sample_request_is_answered_with_its_golden_response(self):
        for name, requests, golden in sample_requests():
            with self.subTest(name=name):
                self.assertEqual([self.server.group(r) for r in requests], golden)

    def test_a_body_that_is_not_a_request_gets_the_plug_ins_empty_object(self):
        for body in ("{", "", "[1,2]", "not json at all", '{"Spell":{}}'):
            with self.subTest(body=body):
                self.assertEqual(self.server.group(body), "{}")

    def test_a_body_with_a_nul_byte_is_refused(self):
        request = '{"Group":"EM","Spell":{"Id":"1","Episodes":[]}}'
        status, _, body = self.server.request("POST", "/api/group", request.encode() + b"\0x",
                                              JSON)
        self.assertEqual(status, 400)
        self.assertIn("NUL", json.loads(body)["Error"])

    def test_requests_above_the_limit_are_refused_with_413(self):
        at_limit = b"{" + b" " * (LIMIT - 1)
        status, _, body = self.server.request("POST", "/api/group", at_limit, JSON)
        self.assertEqual((status, body), (200, b"{}"))
        for path in ("/api/group", "/api/batch?format=jsonl"):
            with self.subTest(path=path):
                status, content_type, body = self.server.request("POST", path, at_limit + b" ",
                                                                 JSON)
                self.assertEqual(status, 413)
                self.assertEqual(content_type, "application/json")
                self.assertIn(str(LIMIT), json.loads(body)["Error"])
        # The server goes on answering.
        self.assertEqual(self.server.group("{"), "{}")

    def test_the_limit_holds_however_the_body_is_sent(self):
        name, requests, golden = sample_requests()[0]
        upload = ("\n".join(requests) + "\n").encode()
        self.assertLess(len(upload), LIMIT, name)
        over = b"{" + b" " * LIMIT
        csv = b"Id,Age\n" + b"1,30\n" * (LIMIT // 5)
        for chunked in (False, True):
            with self.subTest(chunked=chunked):
                status, body = self.server.send_raw("POST /api/group HTTP/1.1", requests[0].encode(),
                                                    chunked)
                self.assertEqual((status, body.decode()), (200, golden[0]))
                status, body = self.server.send_raw("POST /api/batch?format=jsonl HTTP/1.1",
                                                    upload, chunked)
                self.assertEqual(status, 200)
                final = json.loads(body.decode().splitlines()[-1])
                self.assertEqual(files_of(final)["responses.jsonl"].decode(),
                                 "\n".join(golden) + "\n")
                for head, body in (("POST /api/group HTTP/1.1", over),
                                   ("POST /api/batch?format=jsonl HTTP/1.1", over),
                                   ("POST /api/batch?format=csv&mode=EM HTTP/1.1", csv),
                                   ("POST /api/batch?mode=EM HTTP/1.1\r\nContent-Type: " +
                                    FORM["Content-Type"], form(("file", "x.csv", csv)))):
                    status, answer = self.server.send_raw(head, body, chunked)
                    self.assertEqual(status, 413, head)
                    self.assertIn(str(LIMIT), json.loads(answer)["Error"])
        self.assertEqual(self.server.group("{"), "{}")

    def test_a_form_of_many_empty_parts_reaches_the_limit(self):
        parts = [("f%d" % i, None, b"") for i in range(LIMIT // 7 + 1)]
        status, answer = self.server.send_raw(
            "POST /api/batch?format=jsonl HTTP/1.1\r\nContent-Type: " + FORM["Content-Type"],
            form(*parts), True)
        self.assertEqual(status, 413, answer)

    def test_compressed_bodies_are_refused(self):
        request = sample_requests()[0][1][0].encode()
        # Decoded, the first is far over the limit; the others are small.
        bodies = {"gzip": gzip.compress(b"{" + b" " * (64 * LIMIT)), "deflate":
                  zlib.compress(request), "br": b"\x0b\x02\x80{}\x03", "GZIP": gzip.compress(request),
                  "identity, gzip": gzip.compress(request)}
        for encoding, body in bodies.items():
            for chunked in (False, True):
                for path in ("/api/group", "/api/batch?format=jsonl"):
                    with self.subTest(encoding=encoding, chunked=chunked, path=path):
                        status, answer = self.server.send_raw(
                            "POST %s HTTP/1.1\r\nContent-Encoding: %s" % (path, encoding), body,
                            chunked)
                        self.assertEqual(status, 415)
                        self.assertIn("Content-Encoding", json.loads(answer)["Error"])
        status, _ = self.server.send_raw(
            "POST /api/group HTTP/1.1\r\nContent-Encoding: identity", request, True)
        self.assertEqual(status, 200)

    def test_only_requests_naming_this_server_from_its_own_pages_are_served(self):
        own, port = self.server.address, self.server.port
        other_port = port % 65535 + 1
        cases = [
            # (the Host and Origin headers, the status)
            ([("Host", own)], 200),
            ([("Host", "localhost:%d" % port)], 200),
            ([("Host", "LocalHost:%d" % port)], 200),
            ([], 403),
            ([("Host", "127.0.0.1")], 403),
            ([("Host", "127.0.0.1:%d" % other_port)], 403),
            # A name its owner made resolve to 127.0.0.1 (DNS rebinding).
            ([("Host", "rebound.example:%d" % port)], 403),
            ([("Host", own), ("Host", "rebound.example:%d" % port)], 403),
            ([("Host", own), ("Origin", "http://" + own)], 200),
            ([("Host", own), ("Origin", "http://localhost:%d" % port)], 200),
            ([("Host", own), ("Origin", "http://elsewhere.example")], 403),
            ([("Host", own), ("Origin", "http://%s.elsewhere.example" % own)], 403),
            ([("Host", own), ("Origin", "https://" + own)], 403),
            ([("Host", own), ("Origin", "null")], 403),
        ]
        for method, path, body in (("GET", "/api/schema", b""), ("GET", "/api/samples", b""),
                                   ("GET", "/api/tkb-descriptions", b""),
                                   ("POST", "/api/group", b"{}"),
                                   ("POST", "/api/batch?format=jsonl", em_request("1").encode())):
            for headers, expected in cases:
                with self.subTest(path=path, headers=headers):
                    head = "".join("%s: %s\r\n" % header for header in headers)
                    status, answer = self.server.exchange((
                        "%s %s HTTP/1.1\r\n%sContent-Type: application/json\r\n"
                        "Content-Length: %d\r\n\r\n" % (method, path, head, len(body))).encode()
                        + body)
                    self.assertEqual(status, expected, answer)
                    if expected == 403:
                        self.assertLess(len(answer), 200)
                        self.assertTrue(answer.endswith(b"\n"), answer)
        # Refused before it is told to send its body.
        status, answer = self.server.exchange(
            waiting_for_its_body(self.server).replace(own.encode(), b"rebound.example"))
        self.assertEqual(status, 403, answer)

    def test_a_request_document_must_be_sent_as_json(self):
        request, expected = sample_requests()[0][1][0], sample_requests()[0][2][0]
        for content_type, status in (("application/json", 200),
                                     ("application/json; charset=utf-8", 200),
                                     ("Application/JSON", 200), (None, 415),
                                     ("text/plain", 415), ("application/x-www-form-urlencoded", 415),
                                     ("multipart/form-data; boundary=x", 415),
                                     ("application/jsonp", 415)):
            with self.subTest(content_type=content_type):
                headers = {"Content-Type": content_type} if content_type else {}
                got, kind, answer = self.server.request("POST", "/api/group", request.encode(),
                                                        headers)
                self.assertEqual(got, status, answer)
                if status == 200:
                    self.assertEqual(answer.decode(), expected)
                else:
                    self.assertEqual(kind, "application/json")
                    self.assertIn("Content-Type: application/json", json.loads(answer)["Error"])

    def test_jsonl_upload_round_trip(self):
        for name, requests, golden in sample_requests():
            with self.subTest(name=name):
                upload = ("\n".join(requests) + "\n").encode()
                status, lines = self.server.batch("format=jsonl", upload)
                self.assertEqual(status, 200, lines)
                *progress, final = lines
                self.assertTrue(progress)
                done = [p["Progress"]["Done"] for p in progress]
                self.assertEqual(done, sorted(done))
                self.assertEqual(done[-1], len(upload))
                self.assertTrue(all(p["Progress"]["Total"] == len(upload) for p in progress))
                files = files_of(final)
                self.assertEqual(list(files), ["responses.jsonl"])
                self.assertEqual(files["responses.jsonl"].decode(), "\n".join(golden) + "\n")
                answered = [json.loads(g) for g in golden]
                summary = final["Summary"]
                self.assertEqual(summary["Spells"]["Rejected"], sum(1 for a in answered if not a))
                self.assertEqual(summary["Spells"]["Total"], len(answered))
                self.assertEqual(summary["Episodes"]["Total"],
                                 sum(len(a.get("Episodes", [])) for a in answered))
                self.assertEqual(len(final["Messages"]), summary["Spells"]["Rejected"])

    def test_csv_upload_gives_the_files_tkb_group_writes(self):
        extract = os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv")
        with open(extract, "rb") as f:
            upload = f.read()
        with tempfile.TemporaryDirectory() as folder:
            prefix = os.path.join(folder, "out")
            result = subprocess.run(
                [GROUP, "--plugin", PLUGIN, "--data", DATA, "--quiet", "--jobs", "1",
                 "--summary-json", prefix + ".summary.json", "--mode", "APC", "--out", prefix,
                 extract], capture_output=True, text=True)
            self.assertIn(result.returncode, (0, 1), result.stderr)
            expected = {}
            for stream in ("episodes", "spells", "errors"):
                with open("%s.%s.csv" % (prefix, stream), "rb") as f:
                    expected[stream + ".csv"] = f.read()
            with open(prefix + ".summary.json", encoding="utf-8") as f:
                expected_summary = json.load(f)
            with open(prefix + ".summary.csv", encoding="utf-8") as f:
                expected_rows = f.read()
        status, lines = self.server.batch("format=csv&mode=APC", upload)
        self.assertEqual(status, 200, lines)
        final = lines[-1]
        self.assertEqual(files_of(final), expected)
        summary = final["Summary"]
        for key in ("Spells", "Episodes", "SpellSum", "EpisodeSum", "SpellTKBs", "EpisodeTKBs",
                    "Errors", "ErrorsByField"):
            self.assertEqual(summary[key], expected_summary[key], key)
        self.assertGreater(summary["Spells"]["Total"], 1)
        # The provenance: the server's set-up, the upload as its input, the query as its options.
        provenance, expected_provenance = summary["Provenance"], expected_summary["Provenance"]
        for key in ("Library", "LibraryVersion", "Plugin", "DataFolder", "DataFiles", "DataKey",
                    "BuiltInKey", "SampleData", "Warning"):
            self.assertEqual(provenance[key], expected_provenance[key], key)
        self.assertTrue(provenance["Tool"].startswith("tkb-serve (tkbgroup) "))
        self.assertEqual(provenance["Inputs"], [
            {"Name": "upload", "Bytes": len(upload), "SHA256": hashlib.sha256(upload).hexdigest()}])
        self.assertEqual(provenance["Options"], [["format", "csv"], ["mode", "APC"],
                                                 ["spellColumn", "SpellId"]])
        # The summary CSV and the report come with the results; their figures are tkb-group's.
        files = files_of(final, summaries=True)
        self.assertEqual(sorted(set(files) - set(expected)), ["report.html", "summary.csv"])

        def figures(text):
            return [row for row in csv.reader(io.StringIO(text))
                    if row[0] in ("spells", "episodes", "spell TKB", "episode TKB", "error")]
        self.assertEqual(figures(files["summary.csv"].decode()), figures(expected_rows))
        report = files["report.html"].decode()
        self.assertIn(summary["SpellSum"], report)
        self.assertIn(provenance["Inputs"][0]["SHA256"], report)

    def test_csv_upload_options_and_rejected_rows(self):
        upload = b"Stay,Id,Age,Invest,Treat\nA,1,30,01,02\nA,2,30,01,02\nB,1,30\nC,1,40,01,02\n"
        status, lines = self.server.batch("format=csv&mode=EM&spellColumn=Stay", upload)
        self.assertEqual(status, 200, lines)
        final = lines[-1]
        summary = final["Summary"]
        self.assertEqual((summary["Spells"]["Total"], summary["Episodes"]["Total"],
                          summary["Spells"]["Rejected"]), (3, 3, 1))
        self.assertIn("upload:4:", final["Messages"][0])
        spells = files_of(final)["spells.csv"].decode().splitlines()
        self.assertEqual([row.split(",")[0] for row in spells], ["SpellId", "A", "C"])
        # The same upload as a multipart form, as curl -F sends it.
        boundary = "tkbserveboundary"
        form = ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.csv\"\r\n"
                "Content-Type: text/csv\r\n\r\n" % boundary).encode() + upload + \
            ("\r\n--%s--\r\n" % boundary).encode()
        status, lines = self.server.batch(
            "format=csv&mode=EM&spellColumn=Stay", form,
            {"Content-Type": "multipart/form-data; boundary=" + boundary})
        self.assertEqual(status, 200, lines)
        self.assertEqual(files_of(lines[-1]), files_of(final))

    def test_a_form_upload_is_the_part_that_carries_a_filename(self):
        extract = os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv")
        with open(extract, "rb") as f:
            upload = f.read()
        status, lines = self.server.batch("format=csv&mode=APC", upload)
        self.assertEqual(status, 200, lines)
        expected = files_of(lines[-1])
        self.assertGreater(lines[-1]["Summary"]["Spells"]["Total"], 1)
        # Fields of the form around the file, named to sort before and after it; without a
        # format in the query, the file's name gives it.
        fields = (("note", None, b"hello"), ("upload", "apc.CSV", upload), ("zz", None, b"x"),
                  ("empty", "", b""))
        for query in ("format=csv&mode=APC", "mode=APC"):
            with self.subTest(query=query):
                status, lines = self.server.batch(query, form(*fields), FORM)
                self.assertEqual(status, 200, lines)
                self.assertEqual(files_of(lines[-1]), expected)
        cases = (("mode=APC", (("note", None, b"hello"),), "no file"),
                 ("mode=APC", (("a", "a.csv", upload), ("b", "b.csv", upload)), "2 files"),
                 ("mode=APC", (("upload", "apc.txt", upload),), "format"),
                 ("mode=APC", (("upload", "csv", upload),), "format"))
        for query, parts, word in cases:
            with self.subTest(parts=[p[:2] for p in parts]):
                status, answer = self.server.batch(query, form(*parts), FORM)
                self.assertEqual(status, 400)
                self.assertIn(word, answer["Error"])

    def test_csv_headers_that_do_not_fit_the_mode_are_refused(self):
        # The table of bad headers every host is tested against.
        with open(os.path.join(SOURCE, "tools", "tkb-group", "tests", "header_cases.json"),
                  encoding="utf-8") as f:
            table = json.load(f)
        mode, cases = table["mode"], table["cases"]
        with open(os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv"),
                  encoding="utf-8") as f:
            sample = f.read().splitlines()
        status, lines = self.server.batch("format=csv&mode=" + mode,
                                          ("\n".join(sample[:3]) + "\n").encode())
        self.assertEqual(status, 200, lines)
        plain = files_of(lines[-1])
        for case in cases:
            with self.subTest(case=case["name"]):
                upload = ("\n".join([case["header"]] + case["rows"]) + "\n").encode()
                query = "format=csv&mode=" + mode
                if case["allowUnknownColumns"]:
                    query += "&allowUnknownColumns=1"
                status, answer = self.server.batch(query, upload)
                if "problems" in case:
                    self.assertEqual(status, 400, answer)
                    message = answer["Error"]
                    self.assertTrue(message.startswith(
                        "upload: the header does not fit mode %s:\n" % mode), message)
                    self.assertEqual([line[2:] for line in message.splitlines()
                                      if line.startswith("  ")], case["problems"])
                    self.assertEqual("use allowUnknownColumns=1" in message, case["hint"])
                    continue
                self.assertEqual(status, 200, answer)
                self.assertEqual(answer[-1]["Notes"], [case["ignored"]])
                self.assertEqual(files_of(answer[-1]), plain)

    def test_csv_upload_spell_column_rules(self):
        # Without the default spell column each row is a spell, numbered by its row, and the
        # summary says so; a spell column named in the query must be there.
        status, lines = self.server.batch("format=csv&mode=EM",
                                          b"Id,Age,Invest,Treat\n1,30,01,02\n1,31,01,02\n")
        self.assertEqual(status, 200, lines)
        final = lines[-1]
        self.assertEqual(final["Notes"], [
            "no spell column SpellId in the header: each row is a spell of its own, numbered by "
            "its data row"])
        spells = files_of(final)["spells.csv"].decode().splitlines()
        self.assertEqual([row.split(",")[0] for row in spells[1:]], ["1", "2"])
        status, lines = self.server.batch("format=csv&mode=EM&spellColumn=SpellId",
                                          b"SpellId,Id,Age\ns1,1,30\n")
        self.assertEqual((status, lines[-1]["Notes"]), (200, []))
        status, answer = self.server.batch("format=csv&mode=EM&spellColumn=Stay",
                                           b"Id,Age,stay\n1,30,a\n")
        self.assertEqual(status, 400, answer)
        self.assertIn("\n  Stay: named as the spell column, but no column of the header has that "
                      "name; did you mean stay?", answer["Error"])

    def test_batch_uploads_that_cannot_be_grouped_are_refused(self):
        cases = (("", b'{"Group":"EM"}\n', "format"),
                 ("format=xml", b'{"Group":"EM"}\n', "format"),
                 ("format=csv", b"Id,Age\n1,30\n", "mode"),
                 ("format=csv&mode=apc", b"Id,Age\n1,30\n", "apc"),
                 ("format=csv&mode=EM", b"", "empty"),
                 ("format=jsonl", b"", "empty"))
        for query, upload, word in cases:
            with self.subTest(query=query, upload=upload):
                status, answer = self.server.batch(query, upload)
                self.assertEqual(status, 400)
                self.assertIn(word, answer["Error"])

    def test_an_upload_of_an_unknown_mode_is_told_the_modes_offered(self):
        offered = "the plug-in offers no mode %s; it offers ACC, APC, EM, NAC, NCC, NRD, PCC"
        renal = " (the renal mode, which the plug-in's messages call RENAL, is NRD)"
        for mode, message in (("apc", offered % "apc"), ("RENAL", offered % "RENAL" + renal)):
            with self.subTest(mode=mode):
                status, answer = self.server.batch("format=csv&mode=" + mode, b"Id,Age\n1,30\n")
                self.assertEqual((status, answer["Error"]), (400, message))

    def test_concurrent_requests_each_get_their_own_answer(self):
        _, requests, golden = [c for c in sample_requests() if c[0] == "apc.jsonl"][0]
        failures = []

        def client(offset):
            for i in range(40):
                index = (offset + i) % len(requests)
                answer = self.server.group(requests[index])
                if answer != golden[index]:
                    failures.append((index, answer))

        copies = LIMIT // (len("\n".join(requests)) + 1)
        self.assertGreater(copies, 1)
        upload = ("\n".join(requests * copies) + "\n").encode()
        uploads = []
        threads = [threading.Thread(target=client, args=(n,)) for n in range(6)]
        threads.append(threading.Thread(
            target=lambda: uploads.append(self.server.batch("format=jsonl", upload))))
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        status, lines = uploads[0]
        self.assertEqual(status, 200)
        self.assertEqual(files_of(lines[-1])["responses.jsonl"].decode(),
                         "\n".join(golden * copies) + "\n")


class TkbServeBoundTest(unittest.TestCase):
    """A server that takes responses of up to 2 KiB."""

    MESSAGE = "the response is larger than 2 KiB (--max-response-bytes)"

    def setUp(self):
        self.server = Server("--max-response-bytes", "2048")

    def tearDown(self):
        self.assertEqual(self.server.stop()[0], 0)

    def test_a_response_beyond_the_bound_is_an_error_object_and_the_server_goes_on(self):
        # A request that names an item again and again as an extra item.
        large = em_request("large", ExtraEpisodeItems=["Invest"] * 400)
        small = em_request("small")
        expected = self.server.group(small)
        status, kind, answer = self.server.request("POST", "/api/group", large.encode(), JSON)
        self.assertEqual((status, kind), (500, "application/json"))
        self.assertEqual(json.loads(answer), {"Error": self.MESSAGE})
        self.assertEqual(self.server.group(small), expected)

        status, lines = self.server.batch("format=jsonl",
                                          ("\n".join([small, large, small]) + "\n").encode())
        self.assertEqual(status, 200, lines)
        final = lines[-1]
        self.assertEqual(files_of(final)["responses.jsonl"].decode().splitlines(),
                         [expected, json.dumps({"Error": self.MESSAGE}, separators=(",", ":")),
                          expected])
        self.assertEqual((final["Summary"]["Spells"]["Total"],
                          final["Summary"]["Spells"]["Rejected"]), (3, 1))
        self.assertEqual(final["Messages"], ["upload:2: " + self.MESSAGE])

    def test_a_csv_spell_whose_response_is_beyond_the_bound_leaves_a_row_in_the_errors_file(self):
        rows = ["s1,1,30,01,02"] + ["s2,%d,30,01,02" % (i + 1) for i in range(100)] + \
            ["s3,1,40,01,02"]
        upload = ("SpellId,Id,Age,Invest,Treat\n" + "\n".join(rows) + "\n").encode()
        status, lines = self.server.batch("format=csv&mode=EM", upload)
        self.assertEqual(status, 200, lines)
        files = files_of(lines[-1])
        spells = files["spells.csv"].decode().splitlines()
        self.assertEqual([row.split(",")[0] for row in spells], ["SpellId", "s1", "s3"])
        self.assertIn("s2,,input,,%s,3," % self.MESSAGE, files["errors.csv"].decode())
        self.assertEqual(lines[-1]["Summary"]["Spells"]["Rejected"], 1)


class SlowClient(threading.Thread):
    """A connection from `source` that sends the head of a request a line every two seconds and
    never ends it; it records the status of the answer that ends the connection."""

    def __init__(self, server, source):
        super().__init__()
        self.connection = socket.create_connection((server.host, server.port), timeout=60,
                                                   source_address=(source, 0))
        self.connection.sendall(("GET /api/schema HTTP/1.1\r\nHost: %s\r\n" %
                                 server.address).encode())
        self.answer = b""

    def run(self):
        with self.connection:
            for line in range(30):
                ready, _, _ = select.select([self.connection], [], [], 2)
                if ready:
                    break
                self.connection.sendall(b"X-Line-%d: slow\r\n" % line)
            while True:
                piece = self.connection.recv(65536)
                if not piece:
                    break
                self.answer += piece

    def status(self):
        return int(self.answer.split()[1]) if self.answer else None


class TkbServeConnectionTest(unittest.TestCase):
    """A server that gives each request three seconds to arrive. Its clients come from several
    loopback addresses (all of 127.0.0.0/8 reaches this machine)."""

    def setUp(self):
        self.server = Server("--request-timeout", "3")

    def tearDown(self):
        self.assertEqual(self.server.stop()[0], 0)

    def test_slow_clients_do_not_hold_up_the_others_and_are_cut_at_the_deadline(self):
        slow = [SlowClient(self.server, "127.0.0.%d" % (2 + n)) for n in range(20)]
        for client in slow:
            client.start()
        try:
            start = time.monotonic()
            status, _, _ = self.server.request("GET", "/api/schema")
            waited = time.monotonic() - start
        finally:
            for client in slow:
                client.join()
        self.assertEqual(status, 200)
        self.assertLess(waited, 1.0)
        self.assertEqual([client.status() for client in slow], [408] * 20)
        self.assertIn(b"--request-timeout", slow[0].answer)

    def test_connections_beyond_eight_from_one_address_are_answered_503(self):
        held = []
        try:
            for _ in range(8):
                connection = socket.create_connection((self.server.host, self.server.port),
                                                      timeout=60, source_address=("127.0.0.40", 0))
                held.append(connection)
                connection.sendall(waiting_for_its_body(self.server))
                self.assertIn(b"100 Continue", connection.recv(1024))
            get = ("GET /api/schema HTTP/1.1\r\nHost: %s\r\n\r\n" % self.server.address).encode()
            status, answer = self.server.exchange(get, source="127.0.0.40")
            self.assertEqual(status, 503, answer[:200])
            self.assertIn(b"too many connections from 127.0.0.40", answer)
            self.assertEqual(self.server.exchange(get, source="127.0.0.41")[0], 200)
        finally:
            for connection in held:
                connection.close()


class TkbServeSetUpTest(unittest.TestCase):

    def run_server(self, *args):
        return subprocess.run([SERVE, "--plugin", PLUGIN] + list(args), capture_output=True,
                              text=True, timeout=120)

    def test_loopback_is_the_default_address(self):
        server = Server()
        try:
            self.assertTrue(server.address.startswith("127.0.0.1:"), server.address)
            self.assertEqual(server.request("GET", "/")[0], 200)
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_a_second_server_on_the_port_fails_and_the_first_keeps_every_connection(self):
        server = Server()
        try:
            second = self.run_server("--data", DATA, "--port", str(server.port))
            self.assertEqual(second.returncode, 2)
            self.assertIn("port %d is in use" % server.port, second.stderr)
            for _ in range(20):
                self.assertEqual(server.request("GET", "/")[0], 200)
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_a_tariff_that_does_not_fit_stops_the_server_at_start(self):
        with tempfile.TemporaryDirectory() as folder:
            tariff = os.path.join(folder, "tariff.csv")
            with open(tariff, "w", encoding="utf-8") as f:
                f.write("TKB,Description,DayCasePrice,ElectivePrice,NonElectivePrice,"
                        "ElectiveTrimpoint,NonElectiveTrimpoint,ExcessBedDayPrice,UnitPrice\n"
                        "DZ11A,x,,-5,,,,,\n")
            result = self.run_server("--data", DATA, "--port", "0", "--tariff", tariff)
        self.assertEqual(result.returncode, 2)
        self.assertIn("tkb-serve: %s:2: column 4 (ElectivePrice): \"-5\" is negative" % tariff,
                      result.stderr)

    def test_a_server_bound_to_ipv6_loopback_takes_its_bracketed_address_as_host(self):
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
        except OSError:
            self.skipTest("no IPv6 loopback on this machine")
        server = Server("--bind", "::1")
        try:
            self.assertEqual(server.address, "[::1]:%d" % server.port)
            for host, status in (("[::1]:%d" % server.port, 200),
                                 ("localhost:%d" % server.port, 200),
                                 ("rebound.example:%d" % server.port, 403)):
                with self.subTest(host=host):
                    self.assertEqual(server.request("GET", "/", headers={"Host": host})[0],
                                     status)
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_a_signal_at_any_moment_of_the_start_stops_the_server(self):
        # Sent at once (while the plug-in loads, or at any later step of the start) or just as
        # the server says it serves, before it may be listening: either way it stops, cleanly
        # once the signal is handled, by the signal itself before that.
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                process = subprocess.Popen(
                    [SERVE, "--plugin", PLUGIN, "--data", DATA, "--port", "0"],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                at_once = attempt % 2 == 0
                if not at_once:
                    self.assertIn("serving on", process.stdout.readline())
                process.send_signal(signal.SIGTERM)
                try:
                    _, errors = process.communicate(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.communicate()
                    self.fail("tkb-serve did not stop on SIGTERM")
                self.assertIn(process.returncode, (0, -signal.SIGTERM) if at_once else (0,),
                              errors)

    def test_a_signal_between_binding_and_listening_stops_the_server(self):
        # The server's standard output is a pipe filled up beforehand, so that the server
        # blocks on the line saying it serves: it has bound its port and does not listen yet.
        with socket.socket() as free:
            free.bind(("127.0.0.1", 0))
            port = free.getsockname()[1]
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        for size in (4096, 1):
            try:
                while True:
                    os.write(write_end, b"x" * size)
            except BlockingIOError:
                pass
        os.set_blocking(write_end, True)
        process = subprocess.Popen(
            [SERVE, "--plugin", PLUGIN, "--data", DATA, "--port", str(port)],
            stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        bound = wait_for(lambda: accepts("127.0.0.1", port), process)
        if bound:
            process.send_signal(signal.SIGTERM)
        # Once its output is read, the server goes on.
        output = []
        reader = threading.Thread(target=lambda: output.append(read_all(read_end)))
        reader.start()
        stopped = True
        try:
            _, errors = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            _, errors = process.communicate()
            stopped = False
        reader.join()
        os.close(read_end)
        self.assertTrue(bound, "tkb-serve ended before it bound its port: %s" % errors)
        self.assertTrue(stopped, "tkb-serve did not stop on a SIGTERM that came before it listened")
        self.assertEqual(process.returncode, 0, errors)
        self.assertIn(b"serving on", output[0])

    def test_a_second_signal_ends_a_stop_held_up_by_a_request(self):
        server = Server()
        # A request that does not finish: the server has taken it up (it asks for the body) and
        # waits for a body that does not come.
        with socket.create_connection((server.host, server.port), timeout=120) as stalled:
            stalled.sendall(waiting_for_its_body(server))
            self.assertIn(b"100 Continue", stalled.recv(1024))
            server.process.send_signal(signal.SIGTERM)
            # Once the server no longer takes connections, the first signal has been handled.
            self.assertTrue(wait_for(lambda: not accepts(server.host, server.port),
                                     server.process),
                            "tkb-serve ended or went on listening after SIGTERM")
            server.process.send_signal(signal.SIGTERM)
            server.process.communicate(timeout=120)
        self.assertEqual(server.process.returncode, 128 + signal.SIGTERM)

    def test_set_up_errors_exit_with_two(self):
        with tempfile.TemporaryDirectory() as empty:
            result = self.run_server("--data", empty, "--port", "0")
            self.assertEqual(result.returncode, 2)
            self.assertIn("ValidationLists.csv.enc", result.stderr)
            self.assertIn("missing", result.stderr)
        for args in (["--port", "65536"], ["--port", "x"], ["--max-request-bytes", "10"],
                     ["--max-response-bytes", "10"], ["--request-timeout", "0"],
                     ["--request-timeout", "1.5"], ["--bogus"], ["--bind"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_server(*args).returncode, 2)


    def test_usage_errors_are_one_line_and_a_pointer_to_the_help(self):
        cases = [
            (["--port", "65536"], "--port must be a number from 0 to 65535"),
            (["--port=x"], "--port must be a number from 0 to 65535"),
            (["--request-timeout=0"], "--request-timeout must be a number of seconds from 1 to "
             "3600"),
            (["--bogus"], "unknown option --bogus"),
            (["--bind"], "--bind needs a value"),
            (["--help=no"], "--help takes no value"),
            (["--por", "8080"], "unknown option --por"),
            (["serve"], "unexpected operand serve; tkb-serve takes options only"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_server(*args)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertEqual(result.stderr, "tkb-serve: %s\nTry 'tkb-serve --help'.\n" % message)
        version = self.run_server("--version")
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^tkb-serve \(tkbgroup\) \d")
        self.assertIn("--name VALUE or --name=VALUE", self.run_server("--help").stdout)

    def test_options_take_their_value_after_an_equals_sign(self):
        server = Server("--bind=127.0.0.1", "--max-request-bytes=2048", "--port=0")
        try:
            self.assertTrue(server.address.startswith("127.0.0.1:"), server.address)
            status, _, _ = server.request("POST", "/api/group", b"x" * 4096, JSON)
            self.assertEqual(status, 413)
        finally:
            server.process.terminate()
            server.process.communicate(timeout=120)

if __name__ == "__main__":
    SERVE, GROUP, PLUGIN, DATA, SOURCE = sys.argv[1:6]
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)
