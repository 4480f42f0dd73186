"""Fault-injection tests of tkb-group: reads and writes that fail part way, a full disk, outputs
that name an input, folders and FIFOs where files are expected, a reader that goes away and a
worker that is killed.

Run by CTest with the paths of the built tool, the plug-in, the packed sample data folder, the
source tree and the fault library (tests/fault_shim.c, loaded with LD_PRELOAD; its header says
which environment variables choose the fault). After every failing run the status must be 2, the
message must name the file and the reason, and the folder of the run must hold exactly what it
held before: the previous results, byte for byte, and no temporary file.
"""
import errno
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TOOL = PLUGIN = DATA = SOURCE = SHIM = None
PREVIOUS = b"the previous run's results\n"
TABLES = ("ValidationLists.csv.enc", "Lists.csv.enc", "RuleDefs.csv.enc",
          "TriggerAndRulesToTkb.csv.enc", "Combination.csv.enc", "Code.csv.enc")
JSONL_LINES = 20000
CSV_SPELLS = 2000
# With --out, the summary CSV and the HTML report come with the results of either format.
REPORTS = ("out.summary.csv", "out.report.html")
OUTPUTS = {"jsonl": ("out.jsonl",) + REPORTS,
           "csv": ("out.episodes.csv", "out.spells.csv", "out.errors.csv") + REPORTS}
WARNING = b"tkb-group: warning: "  # the line on the built-in sample data and key

# A fault on one file: (TKB_FAULT_PATH, TKB_FAULT_OP, TKB_FAULT_ERRNO, TKB_FAULT_AFTER); a table
# is named with its "/", as Lists.csv.enc is also the end of ValidationLists.csv.enc. The
# byte counts fall in the middle of the file: the inputs are some 2 MB (JSONL) and 200 kB (CSV),
# each output file holds more than its count, each table more than 40 bytes.
FAULTS = (
    [("jsonl", jobs, ("in.jsonl", "read", "EIO", 900000)) for jobs in ("1", "3")] +
    [("csv", "2", ("in.csv", "read", "EIO", 90000))] +
    [("jsonl", jobs, ("out.jsonl", "write", "ENOSPC", 700000)) for jobs in ("1", "3")] +
    [("jsonl", "2", (name, op, "EIO", 0)) for name in ("out.jsonl", "summary.json")
     for op in ("fsync", "close")] +
    [("jsonl", "2", ("summary.json", "write", "ENOSPC", 0))] +
    [("jsonl", "2", (name, op, "EIO", 0)) for name in REPORTS for op in ("write", "fsync")] +
    [("csv", "2", (name, "write", "ENOSPC", 9000)) for name in OUTPUTS["csv"][:3]] +
    [("csv", "2", (name, op, "EIO", 0)) for name in OUTPUTS["csv"] for op in ("fsync", "close")] +
    [("jsonl", "2", ("/" + table, "read", "EIO", 40)) for table in TABLES]
)


def em_request(spell_id):
    return json.dumps({"Group": "EM", "Spell": {"Id": spell_id, "Episodes": [
        {"Id": "1", "Age": "30", "Invest": ["0%d" % (int(spell_id) % 7)],
         "Treat": ["0%d" % (int(spell_id) % 5)]}]}}, separators=(",", ":"))


def apc_extract(spells):
    """The sample extract's rows repeated under new spell ids until `spells` spells."""
    with open(os.path.join(SOURCE, "data", "sample", "extracts", "apc.csv"), encoding="utf-8") as f:
        header, *rows = f.read().splitlines()
    by_spell = {}
    for row in rows:
        by_spell.setdefault(row.split(",", 1)[0], []).append(row.split(",", 1)[1])
    out = [header]
    groups = list(by_spell.values())
    for number in range(spells):
        out += ["P%05d,%s" % (number, rest) for rest in groups[number % len(groups)]]
    return "\n".join(out) + "\n"


def answered_sample_requests():
    """The sample requests of every mode that the plug-in groups (not answered {})."""
    folder = os.path.join(SOURCE, "data", "sample", "requests")
    lines = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".expected.jsonl") or not name.endswith(".jsonl"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            requests = f.read().splitlines()
        with open(os.path.join(folder, name[:-len(".jsonl")] + ".expected.jsonl"),
                  encoding="utf-8") as f:
            answers = f.read().splitlines()
        lines += [r for r, a in zip(requests, answers) if a != "{}"]
    return lines


def snapshot(folder):
    """What a folder holds: each name with its link target or its bytes."""
    held = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            held[name] = ("link", os.readlink(path))
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                held[name] = ("file", f.read())
        else:
            held[name] = ("other", None)
    return held


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def read_until_closed(stream, seconds):
    """All a pipe gives until every holder of its other end has closed it."""
    data, deadline = b"", time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], deadline - time.monotonic())
        if not ready:
            break
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            return data
        data += chunk
    raise AssertionError("the pipe stayed open; got %r" % data)


def stop(process):
    """Ends a process a failed check left running."""
    if process.poll() is None:
        process.kill()
    process.wait()


class FaultTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.inputs = tempfile.TemporaryDirectory()
        cls.jsonl = os.path.join(cls.inputs.name, "in.jsonl")
        with open(cls.jsonl, "w", encoding="utf-8") as f:
            f.writelines(em_request(str(i)) + "\n" for i in range(JSONL_LINES))
        cls.csv = os.path.join(cls.inputs.name, "in.csv")
        with open(cls.csv, "w", encoding="utf-8") as f:
            f.write(apc_extract(CSV_SPELLS))

    @classmethod
    def tearDownClass(cls):
        cls.inputs.cleanup()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        # The shim is built without the sanitizers; the sanitized tool accepts it loaded first.
        asan = os.environ.get("ASAN_OPTIONS", "")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TKB_")}
        self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"

    def tearDown(self):
        self.dir.cleanup()

    def case_folder(self, kind, summary=True):
        """A fresh folder holding the input of `kind` and the previous run's results."""
        folder = tempfile.mkdtemp(dir=self.dir.name)
        shutil.copyfile(self.jsonl if kind == "jsonl" else self.csv,
                        os.path.join(folder, "in." + kind))
        for name in OUTPUTS[kind] + (("summary.json",) if summary else ()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(PREVIOUS)
        return folder

    def command(self, folder, kind, *args, data=None, out=True):
        """The tool's command line, its results in `folder`; `out` False: the responses to
        standard output."""
        command = [TOOL, "--plugin", PLUGIN, "--data", data or DATA, "--quiet", "--summary-json",
                   os.path.join(folder, "summary.json")]
        if out:
            command += ["--out", os.path.join(folder, "out")]
        if kind == "csv":
            command += ["--mode", "APC"]
        return command + list(args)

    def run_tool(self, command, fault=None, timeout=120, **kwargs):
        env = dict(self.env)
        if fault is not None:
            path, op, number, after = fault
            env.update(LD_PRELOAD=SHIM, TKB_FAULT_PATH=path, TKB_FAULT_OP=op,
                       TKB_FAULT_ERRNO=number, TKB_FAULT_AFTER=str(after))
        return subprocess.run(command, capture_output="stdout" not in kwargs, env=env,
                              timeout=timeout, **kwargs)

    def assert_failed_and_kept(self, result, message, folder, before):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(message, result.stderr.decode())
        self.assertEqual(snapshot(folder), before)

    def test_a_failing_read_or_write_fails_the_run_and_replaces_nothing(self):
        for kind, jobs, fault in FAULTS:
            path, op, number, _ = fault
            with self.subTest(fault=fault, jobs=jobs):
                folder = self.case_folder(kind)
                before = snapshot(folder)
                reason = os.strerror(getattr(errno, number))
                if path[1:] in TABLES:
                    message = "the reference data file %s%s cannot be read: %s" % (
                        DATA, path[1:], reason)
                elif path.startswith("in."):
                    message = "cannot read %s: %s" % (os.path.join(folder, path), reason)
                else:
                    message = "cannot write %s: %s" % (os.path.join(folder, path), reason)
                result = self.run_tool(self.command(folder, kind, "--jobs", jobs,
                                                    os.path.join(folder, "in." + kind)), fault)
                self.assert_failed_and_kept(result, message, folder, before)

    def test_without_a_fault_every_record_is_written_and_the_previous_run_replaced(self):
        # The shim in place, its fault on a file the run does not touch. An output that is a
        # link stays one, and the file it leads to gets the results.
        for kind in ("jsonl", "csv"):
            with self.subTest(kind=kind):
                folder = self.case_folder(kind)
                elsewhere = os.path.join(folder, "elsewhere")
                os.rename(os.path.join(folder, OUTPUTS[kind][0]), elsewhere)
                os.symlink("elsewhere", os.path.join(folder, OUTPUTS[kind][0]))
                result = self.run_tool(self.command(folder, kind, "--jobs", "3",
                                                    os.path.join(folder, "in." + kind)),
                                       ("untouched", "write", "EIO", 0))
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(folder, "summary.json"), encoding="utf-8") as f:
                    summary = json.load(f)
                written = {}
                for name in OUTPUTS[kind]:
                    with open(os.path.join(folder, name), "rb") as f:
                        written[name] = f.read().count(b"\n")
                if kind == "jsonl":
                    self.assertEqual(written["out.jsonl"], JSONL_LINES)
                else:
                    self.assertEqual(written["out.spells.csv"] - 1, CSV_SPELLS)
                self.assertEqual(summary["Spells"]["Total"],
                                 JSONL_LINES if kind == "jsonl" else CSV_SPELLS)
                self.assertEqual(os.readlink(os.path.join(folder, OUTPUTS[kind][0])),
                                 "elsewhere")
                mask = os.umask(0)
                os.umask(mask)
                self.assertEqual(os.stat(elsewhere).st_mode & 0o777, 0o666 & ~mask)
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(OUTPUTS[kind] + ("in." + kind, "summary.json",
                                                         "elsewhere")))

    def test_outputs_that_cannot_be_written_or_name_an_input_are_refused(self):
        folder = self.case_folder("jsonl")

        def inside(*names):
            return os.path.join(folder, *names)
        os.symlink("in.jsonl", inside("link.jsonl"))
        os.link(inside("in.jsonl"), inside("hard.jsonl"))
        extract = self.case_folder("csv")
        os.rename(os.path.join(extract, "in.csv"), os.path.join(extract, "x.spells.csv"))
        tool = [TOOL, "--plugin", PLUGIN, "--data", DATA, "--quiet"]
        cases = [
            # (the command, what standard output is, the message)
            (tool + ["--out", inside("in"), inside("in.jsonl")], None,
             "the output %s is the input %s; choose another --out" % (
                 inside("in.jsonl"), inside("in.jsonl"))),
            (tool + ["--out", inside("link"), inside("in.jsonl")], None,
             "the output %s is the input" % inside("link.jsonl")),
            (tool + ["--out", inside("hard"), inside("in.jsonl")], None,
             "the output %s is the input" % inside("hard.jsonl")),
            (tool + ["--summary-json", inside("link.jsonl"), inside("in.jsonl")], None,
             "the summary file %s is the input %s; choose another --summary-json" % (
                 inside("link.jsonl"), inside("in.jsonl"))),
            (tool + ["--out", inside("out"), "--summary-json", inside("out.jsonl"),
                     inside("in.jsonl")], None,
             "the summary file %s is also an output of --out" % inside("out.jsonl")),
            (tool + [inside("in.jsonl")], inside("in.jsonl"),
             "standard output is the input %s" % inside("in.jsonl")),
            (tool + ["--mode", "APC", "--out", os.path.join(extract, "x"),
                     os.path.join(extract, "x.spells.csv")], None,
             "the output %s is the input" % os.path.join(extract, "x.spells.csv")),
            (tool + [inside("in.jsonl")], "/dev/full",
             "cannot write standard output: " + os.strerror(errno.ENOSPC)),
            (tool + ["--out", inside("out"), "--summary-json", "/dev/full", inside("in.jsonl")],
             None, "cannot write /dev/full: " + os.strerror(errno.ENOSPC)),
            (tool + ["--out", inside("missing", "out"), inside("in.jsonl")], None,
             "cannot write %s: %s" % (inside("missing", "out.jsonl"),
                                      os.strerror(errno.ENOENT))),
        ]
        for command, stdout, message in cases:
            with self.subTest(message=message):
                before = (snapshot(folder), snapshot(extract))
                if stdout is None:
                    result = self.run_tool(command)
                else:
                    with open(stdout, "ab") as out:
                        result = self.run_tool(command, stdout=out, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual((snapshot(folder), snapshot(extract)), before)

    def test_a_folder_is_refused_and_a_fifo_read_as_input_or_table(self):
        folder = self.case_folder("jsonl")
        os.remove(os.path.join(folder, "in.jsonl"))
        os.mkdir(os.path.join(folder, "in.jsonl"))
        before = snapshot(folder)
        result = self.run_tool(self.command(folder, "jsonl", os.path.join(folder, "in.jsonl")),
                               timeout=30)
        self.assert_failed_and_kept(
            result, "cannot read %s: it is a folder" % os.path.join(folder, "in.jsonl"),
            folder, before)

        fifo = os.path.join(folder, "fifo.jsonl")
        os.mkfifo(fifo)
        lines = 3000

        def feed():
            with open(fifo, "w", encoding="utf-8") as f:
                f.writelines(em_request(str(i)) + "\n" for i in range(lines))
        # A daemon: should the tool fail before it opens the FIFO, the writer waits for ever.
        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        result = self.run_tool(self.command(folder, "jsonl", "--jobs", "2", fifo), timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        writer.join()
        with open(os.path.join(folder, "out.jsonl"), "rb") as f:
            self.assertEqual(f.read().count(b"\n"), lines)

        for make, reason in ((os.mkdir, "it is a folder"), (os.mkfifo, "it is not a regular file")):
            with self.subTest(table=reason):
                data = os.path.join(self.dir.name, "data-" + make.__name__)
                shutil.copytree(DATA, data)
                table = os.path.join(data, "Lists.csv.enc")
                os.remove(table)
                make(table)
                folder = self.case_folder("jsonl")
                before = snapshot(folder)
                result = self.run_tool(self.command(folder, "jsonl",
                                                    os.path.join(folder, "in.jsonl"),
                                                    data=data + "/"), timeout=30)
                self.assert_failed_and_kept(
                    result, "the reference data file %s cannot be read: %s" % (table, reason),
                    folder, before)

    def test_a_reader_that_goes_away_ends_the_run_at_once_and_quietly(self):
        # The requests never end, so the run can only stop because its reader has gone; once
        # it has, nothing holds its standard error open, workers included.
        requests = answered_sample_requests()
        big = ("\n".join(requests[i % len(requests)] for i in range(200000)) + "\n").encode()
        folder = self.case_folder("jsonl")
        before = snapshot(folder)
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                tool = subprocess.Popen(
                    self.command(folder, "jsonl", "--jobs", jobs, "-", out=False),
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=self.env)
                head = subprocess.Popen(["head", "-1"], stdin=tool.stdout, stdout=subprocess.PIPE)
                tool.stdout.close()

                def feed():
                    try:
                        while True:
                            tool.stdin.write(big)
                    except OSError:
                        pass
                threading.Thread(target=feed, daemon=True).start()
                try:
                    first = head.communicate(timeout=60)[0]
                    stderr = read_until_closed(tool.stderr, 60)
                    self.assertEqual(tool.wait(timeout=60), -signal.SIGPIPE)
                finally:
                    stop(tool)
                # Nothing but the warning that the sample data was used.
                self.assertEqual([line for line in stderr.splitlines()
                                  if not line.startswith(WARNING)], [])
                self.assertEqual(json.loads(first)["Id"], json.loads(requests[0])["Spell"]["Id"])
                self.assertEqual(snapshot(folder), before)

    def test_a_run_or_worker_ended_by_a_signal_replaces_nothing(self):
        # Half the input is in when the signal comes, so the run is under way, its temporary
        # files in the folder; the rest would follow.
        chunk = "".join(em_request(str(i)) + "\n" for i in range(3000)).encode()
        cases = [
            # (whose process gets the signal, the signal, the tool's status)
            ("worker", signal.SIGKILL, 2),
            ("tool", signal.SIGTERM, -signal.SIGTERM),
        ]
        for whose, sent, status in cases:
            with self.subTest(whose=whose, signal=sent):
                folder = self.case_folder("jsonl")
                before = snapshot(folder)
                tool = subprocess.Popen(self.command(folder, "jsonl", "--jobs", "3", "-"),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=self.env)
                try:
                    tool.stdin.write(chunk)
                    tool.stdin.flush()
                    deadline = time.monotonic() + 60
                    while time.monotonic() < deadline and (
                            len(children_of(tool.pid)) < 3 or
                            len(os.listdir(folder)) < len(before) + 2):
                        time.sleep(0.05)
                    workers = children_of(tool.pid)
                    self.assertEqual(len(workers), 3)
                    os.kill(workers[1] if whose == "worker" else tool.pid, sent)
                    try:
                        tool.stdin.write(chunk)
                        tool.stdin.close()
                    except OSError:
                        pass  # the run had already stopped
                    stdout = read_until_closed(tool.stdout, 60)
                    stderr = read_until_closed(tool.stderr, 60)
                    tool.wait(timeout=60)
                finally:
                    stop(tool)
                self.assertEqual(tool.returncode, status, stderr)
                if whose == "worker":
                    self.assertIn("worker process %d was killed by signal %d" % (
                        workers[1], sent), stderr.decode())
                self.assertEqual(stdout, b"")
                self.assertEqual(snapshot(folder), before)


if __name__ == "__main__":
    TOOL, PLUGIN, DATA, SOURCE, SHIM = sys.argv[1:6]
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)
