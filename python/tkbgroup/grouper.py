"""Grouper: the plug-in prepared over one reference data folder, grouping one spell per call.

The plug-in holds one processor per process. A Grouper therefore stands for that processor as
last prepared: a later Grouper over another folder or key takes it over, and the older one then
raises SupersededError rather than group with data it was not made for (Groupers over the same
folder and key share it). No two threads may be inside the plug-in at once: the second one gets
ConcurrentUseError. Grouping from several threads one after another is fine.
"""

import collections
import ctypes
import json
import os

from . import _extract, _library
from .errors import PreparationError, SupersededError, TkbGroupError

# The count at which the plug-in stops counting a response (the largest 32-bit count).
_LARGEST_COUNT = 0xFFFFFFFF

KEY_VARIABLE = "TKB_DATA_KEY"
MINIMUM_BUFFER = 256  # the plug-in answers nothing into a smaller buffer

# What Grouper.explain returns: the plug-in's explanation of a grouping and its response, parsed.
Explained = collections.namedtuple("Explained", ["explanation", "response"])


class ModeFields:
    """What the schema says about one mode's items (without the fixed "Id" and "Errors")."""

    def __init__(self, entry):
        self.name = entry["Name"]
        self.inputs = {}  # item name -> True for a list item, in schema order
        self.required = set()  # the items an extract must have a column for
        self.dates = set()  # the items the schema marks as dates (YYYYMMDD)
        for field in _items(entry, "InputEpisodeFields"):
            self.inputs.setdefault(field["Name"], field.get("Type") == "stringarray")
            if field.get("required") == "true":
                self.required.add(field["Name"])
            if field.get("date") == "true":
                self.dates.add(field["Name"])
        self.id_required = any(
            isinstance(field, dict) and field.get("Name") == "Id" and
            field.get("required") == "true" for field in entry.get("InputEpisodeFields", ()))
        self.spell_outputs = [field["Name"] for field in _items(entry, "OutputSpellFields")]
        self.episode_outputs = [field["Name"] for field in _items(entry, "OutputEpisodeFields")]

    def is_list(self, name):
        return self.inputs.get(name, False)


def _items(entry, member):
    for field in entry.get(member, ()):
        if (isinstance(field, dict) and isinstance(field.get("Name"), str)
                and field["Name"] != "Id" and field.get("Type") != "errorarray"):
            yield field


def _encode_request(request):
    if isinstance(request, bytes):
        data = request
    elif isinstance(request, str):
        data = request.encode("utf-8", "surrogateescape")
    else:
        try:
            data = json.dumps(request, ensure_ascii=False, separators=(",", ":")).encode(
                "utf-8", "surrogateescape")
        except UnicodeEncodeError:
            # A lone surrogate: escaped, the plug-in sees it and answers as to any bad text.
            data = json.dumps(request, separators=(",", ":")).encode("ascii")
    if b"\0" in data:
        raise ValueError("the request text holds a NUL character")
    return data


class Grouper:
    """The grouping plug-in prepared over `data_dir`.

    key: the data key the reference files were enciphered with; None takes $TKB_DATA_KEY, and
    without it the key already in force (the plug-in's built-in default unless an earlier
    Grouper in this process set one). plugin: the path of libtkbgroup.so; None takes
    $TKB_PLUGIN, else the library beside the package. host_library: the path of libtkbhost.so,
    which group_frame reads frames through; None takes $TKB_HOST_LIBRARY, else the one beside
    the plug-in, else the one beside the package (it is loaded only when a frame is grouped).
    Raises PluginLoadError or PreparationError naming what is wrong.
    """

    def __init__(self, data_dir, key=None, plugin=None, *, buffer_size=65536, host_library=None,
                 tariff=None):
        if buffer_size < MINIMUM_BUFFER:
            raise ValueError(f"buffer_size must be at least {MINIMUM_BUFFER}")
        self._library = _library.load(plugin)
        folder = os.path.realpath(os.fspath(data_dir))
        if not os.path.isdir(folder):
            problem = "is not a folder" if os.path.exists(folder) else "does not exist"
            raise PreparationError(f"the reference data folder {os.fspath(data_dir)} {problem}")
        # The plug-in appends the file names to the folder text as it stands.
        folder = os.path.join(folder, "")
        key_bytes = self._key_bytes(key)
        self._buffer_size = buffer_size
        self._buffer = None
        self._explanation_buffer = None
        self._schema = None
        self._schema_text = None
        self._host_library = host_library
        # A path, read by each group_frame: the frames then carry the price columns.
        self._tariff = tariff
        with self._library.calling():
            self._configuration = self._library.prepare(folder, key_bytes, host_library)

    @staticmethod
    def _key_bytes(key):
        if key is None:
            key = os.environ.get(KEY_VARIABLE) or None
            if key is None:
                return None
        if isinstance(key, str):
            key = key.encode("utf-8")
        if not isinstance(key, bytes):
            raise PreparationError("the data key must be a text")
        if not key:
            raise PreparationError("the data key is empty")
        if b"\0" in key:
            raise PreparationError("the data key holds a NUL character")
        return key

    @property
    def data_dir(self):
        return self._configuration[0]

    def is_current(self):
        """False once a later Grouper has prepared the plug-in over other data or key."""
        return self._library.prepared == self._configuration

    def _check_current(self):
        if not self.is_current():
            raise SupersededError(
                "the plug-in has been prepared again in this process, over other reference "
                "data or with another key; it holds one processor per process, so this Grouper "
                "can no longer group: create it again")

    def schema_text(self):
        """The plug-in's schema document, as its text."""
        if self._schema_text is None:
            with self._library.calling():
                self._check_current()
                self._schema_text = self._library.schema_text()
        return self._schema_text

    def schema(self):
        """The plug-in's schema document, parsed."""
        if self._schema is None:
            self._schema = json.loads(self.schema_text())
        return self._schema

    def host_library(self):
        """The functions of libtkbhost.so that frames are read through; PluginLoadError when
        it cannot be found or loaded."""
        return _extract.load(self._host_library, self._library.path)

    def modes(self):
        """The names of the modes the plug-in offers, in schema order."""
        return [entry["Name"] for entry in self.schema()["SpellEpisode"]["Modes"]]

    def mode_fields(self, mode):
        """The ModeFields of `mode`; ValueError when the plug-in offers no such mode."""
        for entry in self.schema()["SpellEpisode"]["Modes"]:
            if entry.get("Name") == mode:
                return ModeFields(entry)
        offered = sorted(self.modes())
        message = f"the plug-in offers no mode {mode!r}; it offers {', '.join(offered)}"
        if mode == "RENAL" and "NRD" in offered:
            # The plug-in's own message for an unknown method names the renal mode so.
            message += " (the renal mode, which the plug-in's messages call RENAL, is NRD)"
        raise ValueError(message)

    def group_text(self, request):
        """Groups one request given as JSON text (str or bytes), or as a dict; returns the
        response text.

        The response buffer grows until nothing is cut.
        """
        data = _encode_request(request)
        with self._library.calling():
            self._check_current()
            return self._process(data)

    def _process(self, data):
        if self._buffer is None:
            self._buffer = ctypes.create_string_buffer(self._buffer_size)
        for _ in range(3):
            count = self._library.process(None, data, self._buffer, len(self._buffer))
            length = _whole_length(count, len(self._buffer), "response")
            if length is not None:
                return _text(self._buffer, length)
            self._buffer = _grown(self._buffer, count)
        raise TkbGroupError("the plug-in did not write a complete response")

    def explain_text(self, request):
        """Groups one request as group_text does, through the plug-in's explaining call;
        returns the texts (explanation, response). The response is the one group_text gives.
        PluginLoadError when the plug-in cannot explain."""
        data = _encode_request(request)
        with self._library.calling():
            self._check_current()
            return self._process_explained(data)

    def _process_explained(self, data):
        process = self._library.process_explained()
        if self._buffer is None:
            self._buffer = ctypes.create_string_buffer(self._buffer_size)
        if self._explanation_buffer is None:
            self._explanation_buffer = ctypes.create_string_buffer(self._buffer_size)
        explanation_count = ctypes.c_uint32()
        # Each buffer is grown as for a response; one more call than there are buffers to grow.
        for _ in range(4):
            explanation_count.value = 0
            count = process(None, data, self._buffer, len(self._buffer), self._explanation_buffer,
                            len(self._explanation_buffer), ctypes.byref(explanation_count))
            length = _whole_length(count, len(self._buffer), "response")
            explanation_length = _whole_length(explanation_count.value,
                                               len(self._explanation_buffer), "explanation")
            if length is not None and explanation_length is not None:
                return (_text(self._explanation_buffer, explanation_length),
                        _text(self._buffer, length))
            if length is None:
                self._buffer = _grown(self._buffer, count)
            if explanation_length is None:
                self._explanation_buffer = _grown(self._explanation_buffer,
                                                  explanation_count.value)
        raise TkbGroupError("the plug-in did not write a complete response and explanation")

    def explain(self, request):
        """Groups one request (a dict, or its JSON text) and returns Explained(explanation,
        response): the plug-in's explanation of the grouping and its response, both parsed.
        PluginLoadError when the plug-in cannot explain."""
        explanation, response = self.explain_text(request)
        return Explained(json.loads(explanation), json.loads(response))

    def group(self, request):
        """Groups one request (a dict, or its JSON text); returns the parsed response.

        A text that is not a grouping request is answered with an empty dict, as the plug-in
        answers it.
        """
        return json.loads(self.group_text(request))

    def group_many(self, requests):
        """Groups each request of an iterable in turn, yielding the parsed responses."""
        for request in requests:
            yield self.group(request)

    def group_frame(self, frame, mode, spell_column="SpellId", allow_unknown_columns=False,
                    tariff=None, explain=False):
        """Groups a pandas data frame laid out like a CSV extract of tkb-group.

        One row per episode; adjacent rows with equal `spell_column` values form one spell.
        Without a "SpellId" column each row is a spell, numbered by its row from 1 (a warning
        says so); a spell column named otherwise must be there. A list item is numbered columns
        (Diagnosis_1, Diagnosis_2, ...) or one column of ";"-separated codes (or of Python
        lists). The columns are checked first, as tkb-group checks a CSV header: a column that
        is no item of the mode, a required item without a column, a column given twice or a
        missing spell column raise ColumnError naming each; allow_unknown_columns=True ignores
        the unknown columns instead, with a warning that lists them. Cells are taken as text:
        read extracts with dtype=str and keep_default_na=False so that codes such as "01" stay
        as written. Returns FrameResult(episodes, spells, errors), with the columns of
        tkb-group's CSV output. With a tariff (a CSV file as tkb-group --tariff reads it; else
        the one the Grouper was made with, if any) the episode and spell frames also have the
        price columns of tkb-group's output, their amounts as exact decimal texts; a tariff
        that cannot be read or does not fit raises TariffError. explain=True adds to the spells
        frame the column "Explanation", each spell's explanation (the plug-in's JSON text); a
        text names the column otherwise.
        """
        from . import frames
        return frames.group_frame(self, frame, mode, spell_column, allow_unknown_columns,
                                  tariff=tariff if tariff is not None else self._tariff,
                                  explain=explain)


def _whole_length(count, size, what):
    """The length of the text a count of the plug-in's buffer protocol says fitted a buffer of
    `size` bytes, or None when it may have been cut and is to be asked again.

    The count is the text length + 1 when it fitted, the full length when it was cut; a count
    equal to the size is either, so it is taken as cut. After a cut the buffer grows past
    count + 1 (_grown), where that doubt cannot arise again.
    """
    if 0 < count < size:
        return count - 1
    if count == 0:
        raise TkbGroupError(f"the plug-in did not write a complete {what}")
    if count >= _LARGEST_COUNT:
        # The plug-in's count stops here: the text is at least 4 GiB and no buffer it can fill
        # holds it.
        raise TkbGroupError(f"the {what} is larger than the plug-in can return (4 GiB)")
    return None


def _grown(buffer, count):
    return ctypes.create_string_buffer(max(count + 2, 2 * len(buffer)))


def _text(buffer, length):
    return ctypes.string_at(buffer, length).decode("utf-8", "surrogateescape")
