"""The extract format through libtkbhost.so, the C interface of the hosts (include/tkbgroup/
extract.h), loaded with ctypes.

The rules by which the header of an extract is checked, its rows become grouping requests and
the responses become the rows of tkb-group's CSV output are the hosts' own code: an Extract reads
a frame exactly as tkb-group reads a file, and refuses it with the same words. Cells go in and
come out as text; what they are in a frame is frames.py's business.
"""

import ctypes
import json
import os
import threading

from .errors import ColumnError, PluginLoadError, TariffError, TkbGroupError

LIBRARY_NAME = "libtkbhost.so"
LIBRARY_VARIABLE = "TKB_HOST_LIBRARY"
_PLUGIN_VARIABLE = "TKB_PLUGIN"

_OK, _REFUSED = 0, 1
REQUEST, REJECTED = 0, 1
EPISODES, SPELLS, ERRORS = 1, 2, 3
_PROBLEMS, _NOTES = 0, 1

_loaded = {}  # path -> bound library
_loaded_lock = threading.Lock()


class _Unit(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("first_row", ctypes.c_uint64),
                ("rows", ctypes.c_uint64), ("spell_id", ctypes.c_void_p),
                ("spell_id_length", ctypes.c_size_t), ("text", ctypes.c_void_p),
                ("text_length", ctypes.c_size_t)]


class _Table(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_size_t), ("columns", ctypes.c_size_t),
                ("text", ctypes.c_void_p), ("lengths", ctypes.POINTER(ctypes.c_size_t))]


_SIGNATURES = {
    "tkbx_extract_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                         ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p)]),
    "tkbx_extract_close": (None, [ctypes.c_void_p]),
    "tkbx_extract_message": (ctypes.c_void_p, [ctypes.c_void_p,
                                               ctypes.POINTER(ctypes.c_size_t)]),
    "tkbx_extract_option": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                           ctypes.c_char_p, ctypes.c_size_t]),
    "tkbx_extract_header": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p,
                                           ctypes.POINTER(ctypes.c_size_t), ctypes.c_size_t]),
    "tkbx_extract_text_count": (ctypes.c_size_t, [ctypes.c_void_p, ctypes.c_int]),
    "tkbx_extract_text": (ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_int, ctypes.c_size_t,
                                            ctypes.POINTER(ctypes.c_size_t)]),
    "tkbx_extract_has_spell_column": (ctypes.c_int, [ctypes.c_void_p]),
    "tkbx_extract_rows": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p,
                                         ctypes.POINTER(ctypes.c_size_t),
                                         ctypes.POINTER(ctypes.c_size_t), ctypes.c_size_t]),
    "tkbx_extract_finish": (ctypes.c_int, [ctypes.c_void_p]),
    "tkbx_extract_units": (ctypes.POINTER(_Unit), [ctypes.c_void_p,
                                                   ctypes.POINTER(ctypes.c_size_t)]),
    "tkbx_extract_render": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                           ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                           ctypes.c_size_t]),
    "tkbx_extract_table": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.POINTER(_Table)]),
    "tkbx_extract_clear": (None, [ctypes.c_void_p]),
    # The comparison of two releases (compare.py).
    "tkbx_compare_open": (ctypes.c_void_p, []),
    "tkbx_compare_close": (None, [ctypes.c_void_p]),
    "tkbx_compare_add": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                        ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]),
    "tkbx_compare_table": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int,
                                          ctypes.POINTER(_Table)]),
    "tkbx_compare_summary": (ctypes.c_void_p, [ctypes.c_void_p,
                                               ctypes.POINTER(ctypes.c_size_t)]),
    "tkbx_compare_tariffs": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                            ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                            ctypes.c_size_t]),
    "tkbx_compare_message": (ctypes.c_void_p, [ctypes.c_void_p,
                                               ctypes.POINTER(ctypes.c_size_t)]),
    "tkbx_prepare_problem": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                            ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                                            ctypes.POINTER(ctypes.c_void_p),
                                            ctypes.POINTER(ctypes.c_size_t)]),
}


def library_path(host_library=None, plugin_path=None):
    """The host library to load: the given path, else $TKB_HOST_LIBRARY, else the one beside
    the plug-in when it names one there (a build folder), else the one beside the package."""
    if host_library is not None:
        return os.fspath(host_library)
    from_environment = os.environ.get(LIBRARY_VARIABLE)
    if from_environment:
        return from_environment
    for plugin in (plugin_path, os.environ.get(_PLUGIN_VARIABLE)):
        if plugin:
            beside = os.path.join(os.path.dirname(os.path.abspath(plugin)), LIBRARY_NAME)
            if os.path.isfile(beside):
                return beside
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)


def load(host_library=None, plugin_path=None):
    """The bound functions of the host library that library_path names, loaded once."""
    path = os.path.abspath(library_path(host_library, plugin_path))
    with _loaded_lock:
        if path in _loaded:
            return _loaded[path]
        if not os.path.isfile(path):
            raise PluginLoadError(
                f"no host library at {path}: build it with `make python` (which places "
                f"{LIBRARY_NAME} beside the package), set {LIBRARY_VARIABLE}, or pass "
                f"host_library=PATH")
        try:
            dll = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except OSError as error:
            raise PluginLoadError(f"cannot load the host library {path}: {error}") from None
        functions = {}
        for name, (restype, argtypes) in _SIGNATURES.items():
            try:
                function = getattr(dll, name)
            except AttributeError:
                raise PluginLoadError(f"the host library {path} does not export {name}") from None
            function.restype, function.argtypes = restype, argtypes
            functions[name[len("tkbx_extract_" if "_extract_" in name else "tkbx_"):]] = function
        functions["path"] = path
        _loaded[path] = functions
        return functions


def prepare_problem(folder, key, host_library=None, plugin_path=None):
    """Why the reference data in `folder` (ending with a separator) does not prepare with `key`
    (bytes, or None for the built-in default key), in the words of tkb-group: the host
    library runs the library's own preparation to find out. "" when it prepares."""
    functions = load(host_library, plugin_path)
    folder_bytes = os.fsencode(folder)
    give_packed = b"PACKED/ as the data folder"
    message = ctypes.c_void_p()
    length = ctypes.c_size_t()
    status = functions["prepare_problem"](folder_bytes, len(folder_bytes), key,
                                          0 if key is None else len(key), give_packed,
                                          len(give_packed), ctypes.byref(message),
                                          ctypes.byref(length))
    if status not in (_OK, _REFUSED):
        raise TkbGroupError("the host library could not look at the reference data")
    return _decode(ctypes.string_at(message.value, length.value)) if length.value else ""


def _encode(text):
    return text.encode("utf-8", "surrogateescape")


def _encode_cell(text):
    """(bytes, whether the text holds a lone surrogate). Such a text has no UTF-8 form: its
    bytes are those of the code point, and the text is sent as JSON escapes (see Unit)."""
    try:
        return text.encode("utf-8", "surrogateescape"), False
    except UnicodeEncodeError:
        return text.encode("utf-8", "surrogatepass"), True


def _decode(data):
    return data.decode("utf-8", "surrogateescape")


def _cells(texts, surrogates=None):
    """(bytes of the cells one after another, their lengths as a C array); the positions of the
    cells that hold a lone surrogate are added to `surrogates`."""
    encoded = []
    for position, text in enumerate(texts):
        data, lone = _encode_cell(text)
        encoded.append(data)
        if lone and surrogates is not None:
            surrogates.add(position)
    lengths = (ctypes.c_size_t * max(1, len(encoded)))(*[len(cell) for cell in encoded])
    return b"".join(encoded), lengths


def _string(address, length):
    return _decode(ctypes.string_at(address, length)) if length else ""


class Unit:
    """A request (kind REQUEST) or a rejected row (REJECTED, `text` says why).

    `request` is what to group: the JSON bytes as built, or, for a spell with a cell holding a
    lone surrogate, the parsed request, which the Grouper sends with the surrogate as a JSON
    escape (the plug-in then answers it as any text it cannot read).
    """

    __slots__ = ("kind", "first_row", "rows", "spell_id", "text", "request")

    def __init__(self, unit, surrogate_rows):
        self.kind = unit.kind
        self.first_row = unit.first_row  # 1-based among the rows given
        self.rows = unit.rows
        self.spell_id = _string(unit.spell_id, unit.spell_id_length)
        data = ctypes.string_at(unit.text, unit.text_length) if unit.text_length else b""
        self.text = _decode(data)
        self.request = data
        if self.kind == REQUEST and any(row in surrogate_rows for row in
                                        range(self.first_row, self.first_row + self.rows)):
            self.request = json.loads(data.decode("utf-8", "surrogatepass"))


class Extract:
    """One extract read through the host library: the header checked at once, then rows in,
    units out, and the responses rendered into the three tables of the CSV output.

    Raises ColumnError when the header does not fit the mode, naming each problem.
    """

    def __init__(self, functions, schema, mode, header, options):
        self._f = functions
        handle = ctypes.c_void_p()
        schema_bytes, mode_bytes = _encode(schema), _encode(mode)
        status = self._f["open"](schema_bytes, len(schema_bytes), mode_bytes, len(mode_bytes),
                                 ctypes.byref(handle))
        if not handle.value:
            raise MemoryError("no memory for the extract reader")
        self._handle = handle
        if status != _OK:
            self._fail()
        for name, value in options.items():
            name_bytes, value_bytes = _encode(name), _encode(value)
            status = self._f["option"](handle, name_bytes, len(name_bytes), value_bytes,
                                       len(value_bytes))
            if status == _REFUSED and name == "tariff":
                raise TariffError(self._message())
            if status != _OK:
                self._fail()
        text, lengths = _cells(header)
        status = self._f["header"](handle, text, lengths, len(header))
        if status == _REFUSED:
            raise ColumnError(self._message(), self._texts(_PROBLEMS))
        if status != _OK:
            self._fail()
        self._rows_given = 0
        self._surrogate_rows = set()  # of the rows given, those with a lone surrogate
        self.notes = self._texts(_NOTES)
        self.has_spell_column = bool(self._f["has_spell_column"](handle))
        self.columns = [self._table(table, names=True)[0] for table in (EPISODES, SPELLS, ERRORS)]

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle is not None and handle.value:
            self._f["close"](handle)
            handle.value = None

    def _message(self):
        length = ctypes.c_size_t()
        address = self._f["message"](self._handle, ctypes.byref(length))
        return _string(address, length.value)

    def _fail(self):
        raise TkbGroupError(self._message())

    def _texts(self, which):
        length = ctypes.c_size_t()
        texts = []
        for index in range(self._f["text_count"](self._handle, which)):
            address = self._f["text"](self._handle, which, index, ctypes.byref(length))
            texts.append(_string(address, length.value))
        return texts

    def rows(self, rows, width):
        """The units that `rows` (lists of `width` cell texts) complete."""
        cells = [cell for row in rows for cell in row]
        surrogates = set()
        text, lengths = _cells(cells, surrogates)
        self._surrogate_rows.update(self._rows_given + 1 + position // max(1, width)
                                    for position in surrogates)
        self._rows_given += len(rows)
        per_row = (ctypes.c_size_t * max(1, len(rows)))(*([width] * len(rows)))
        if self._f["rows"](self._handle, text, lengths, per_row, len(rows)) != _OK:
            self._fail()
        return self._units()

    def finish(self):
        """The units of the spell still open at the end of the rows."""
        if self._f["finish"](self._handle) != _OK:
            self._fail()
        return self._units()

    def _units(self):
        count = ctypes.c_size_t()
        units = self._f["units"](self._handle, ctypes.byref(count))
        return [Unit(units[i], self._surrogate_rows) for i in range(count.value)]

    def render(self, response, spell_id, label):
        """Adds the rows of the response text to the spell `spell_id` to the tables; `label`
        says where the spell starts, for the error row of a response that is none."""
        response_bytes, spell_bytes, label_bytes = _encode(response), _encode(spell_id), \
            _encode(label)
        if self._f["render"](self._handle, response_bytes, len(response_bytes), spell_bytes,
                             len(spell_bytes), label_bytes, len(label_bytes)) != _OK:
            self._fail()

    def tables(self):
        """The rows rendered (lists of cell texts) of the episodes, spells and errors tables,
        which are then emptied."""
        result = [self._table(table) for table in (EPISODES, SPELLS, ERRORS)]
        self._f["clear"](self._handle)
        return result

    def spell_rows(self):
        """The rows rendered into the spells table since the tables were last emptied."""
        table = _Table()
        if self._f["table"](self._handle, SPELLS, 0, ctypes.byref(table)) != _OK:
            raise TkbGroupError("the host library gave no table")
        return table.rows

    def _table(self, which, names=False):
        table = _Table()
        if self._f["table"](self._handle, which, int(names), ctypes.byref(table)) != _OK:
            raise TkbGroupError("the host library gave no table")
        return table_rows(table)


def table_rows(table):
    """The rows of a _Table the host library filled, as lists of cell texts."""
    count = table.rows * table.columns
    if count == 0:
        return []
    lengths = table.lengths[:count]
    data = ctypes.string_at(table.text, sum(lengths))
    cells, offset = [], 0
    for length in lengths:
        cells.append(_decode(data[offset:offset + length]))
        offset += length
    return [cells[row * table.columns:(row + 1) * table.columns] for row in range(table.rows)]
