"""Loading libtkbgroup.so through ctypes, and the state of its one processor.

The plug-in holds a single processor per process: whatever was last prepared is what every
caller groups with, and it takes no locks. A Library object stands for one loaded copy of the
plug-in (one dlopen handle) and carries what the package must know about that processor: which
data folder and key it was last prepared with, and a lock that is taken without waiting, so
that a call from a second thread is refused instead of running inside the plug-in at the same
time as the first.
"""

import contextlib
import ctypes
import hashlib
import os
import stat
import threading

from .errors import ConcurrentUseError, PluginLoadError, PreparationError, TkbGroupError

LIBRARY_NAME = "libtkbgroup.so"
PLUGIN_VARIABLE = "TKB_PLUGIN"
TABLE_FILES = ("ValidationLists.csv.enc", "Lists.csv.enc", "RuleDefs.csv.enc",
               "TriggerAndRulesToTkb.csv.enc", "Combination.csv.enc", "Code.csv.enc")

_libraries = {}  # dlopen handle -> Library
_libraries_lock = threading.Lock()


def plugin_path(plugin=None):
    """The plug-in to load: the given path, else $TKB_PLUGIN, else the one beside the package."""
    if plugin is not None:
        return os.fspath(plugin)
    from_environment = os.environ.get(PLUGIN_VARIABLE)
    if from_environment:
        return from_environment
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)


def load(plugin=None):
    """The Library for the plug-in that plugin_path(plugin) names, loaded once per process."""
    path = plugin_path(plugin)
    if not os.path.isfile(path):
        raise PluginLoadError(
            f"no plug-in library at {path}: build it with `make python` (which places "
            f"{LIBRARY_NAME} beside the package), set {PLUGIN_VARIABLE}, or pass plugin=PATH")
    try:
        dll = ctypes.CDLL(os.path.abspath(path), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    except OSError as error:
        raise PluginLoadError(f"cannot load the plug-in {path}: {error}") from None
    with _libraries_lock:
        library = _libraries.get(dll._handle)
        if library is None:
            library = Library(dll, path)
            _libraries[dll._handle] = library
        return library


def preparations():
    """How many times this process has prepared a plug-in (successfully or not)."""
    with _libraries_lock:
        return sum(library.preparations for library in _libraries.values())


def _key_digest(key):
    # Only a digest is kept, to tell two keys apart; the key itself is not stored.
    return hashlib.sha256(key).hexdigest()


def _bind(dll, path, name, restype, argtypes):
    try:
        function = getattr(dll, name)
    except AttributeError:
        raise PluginLoadError(f"the plug-in {path} does not export {name}") from None
    function.restype = restype
    function.argtypes = argtypes
    return function


class Library:
    """One loaded plug-in and what its processor was last prepared with.

    Callers hold calling() around every call into the plug-in; it raises ConcurrentUseError
    when another thread holds it. `prepared` is the configuration (folder, key digest) of the
    last successful preparation, or None; a Grouper may group only while it equals its own.
    """

    def __init__(self, dll, path):
        self.path = path
        self.prepared = None
        self.preparations = 0
        self._key_digest = None  # the key given to CS_SetDataKey; None: the built-in default
        self._lock = threading.Lock()
        self._set_data_key = _bind(dll, path, "CS_SetDataKey", ctypes.c_bool, [ctypes.c_char_p])
        self._prepare = _bind(dll, path, "CS_Prepare", ctypes.c_bool, [ctypes.c_char_p])
        self.process = _bind(dll, path, "CS_Process", ctypes.c_uint32,
                             [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32])
        self._get_schema = _bind(dll, path, "CS_GetSchema", ctypes.c_uint32,
                                 [ctypes.c_char_p, ctypes.c_uint32])
        self._dll = dll
        self._process_explained = None

    def process_explained(self):
        """CS_ProcessExplained, looked up at its first use: a plug-in without it still groups.
        PluginLoadError when the plug-in has none."""
        if self._process_explained is None:
            try:
                self._process_explained = _bind(
                    self._dll, self.path, "CS_ProcessExplained", ctypes.c_uint32,
                    [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32,
                     ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)])
            except PluginLoadError as error:
                raise PluginLoadError(f"{error}, so it cannot explain its groupings: use a "
                                      f"plug-in that does") from None
        return self._process_explained

    @contextlib.contextmanager
    def calling(self):
        if not self._lock.acquire(blocking=False):
            raise ConcurrentUseError(
                "another thread is inside the grouping plug-in: it holds one processor per "
                "process, so calls must come one at a time (use one thread, a lock of your "
                "own, or one process per parallel worker)")
        try:
            yield
        finally:
            self._lock.release()

    def prepare(self, folder, key):
        """Prepares over `folder` (absolute, ending with a separator) with `key` (bytes, or None
        for whichever key is in force); returns the new configuration or raises
        PreparationError. The caller holds calling()."""
        # Whatever the outcome, the processor no longer holds what it held before.
        self.prepared = None
        self.preparations += 1
        if key is not None:
            if not self._set_data_key(key):
                raise PreparationError("the plug-in refused the data key")
            self._key_digest = _key_digest(key)
        if not self._prepare(os.fsencode(folder)):
            raise PreparationError(self._explain_failure(folder, key is not None))
        self.prepared = (folder, self._key_digest)
        return self.prepared

    def schema_text(self):
        """The schema document. The caller holds calling()."""
        size = self._get_schema(None, 0)
        buffer = ctypes.create_string_buffer(size + 1)
        count = self._get_schema(buffer, size + 1)
        if count == 0 or count > size + 1:
            raise TkbGroupError("the plug-in did not write its schema")
        return ctypes.string_at(buffer, count - 1).decode("utf-8", "surrogateescape")

    def _explain_failure(self, folder, key_given):
        if (not os.path.exists(os.path.join(folder, TABLE_FILES[0]))
                and any(os.path.exists(os.path.join(folder, table[:-4]))
                        for table in TABLE_FILES)):
            return (f"{folder} holds plaintext reference tables, not the enciphered ones the "
                    f"plug-in reads: pack them with `tkb-pack build {folder} PACKED/` and give "
                    f"PACKED/ as the data folder")
        for table in TABLE_FILES:
            problem = _table_file_problem(os.path.join(folder, table))
            if problem:
                return problem
        # A wrong key deciphers to text that may still load: the tables and a mode that finds
        # something missing in them cannot be told apart from outside.
        key_note = (" (the key set by an earlier preparation in this process is still in force)"
                    if self._key_digest is not None and not key_given else "")
        return (f"the reference data in {folder} did not prepare: the data key{key_note} does "
                f"not fit the data, or the data is damaged or incomplete (it may lack a table or "
                f"list that a grouping mode needs)")


def _table_file_problem(path):
    """What keeps the table at `path` from loading, or None when it reads to its end.

    The plug-in answers only true or false, so the file is read here to name the reason, as the
    plug-in reads it: without blocking on a FIFO, and only a regular file.
    """
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except FileNotFoundError:
        return f"the reference data file {path} is missing"
    except OSError as error:
        return f"the reference data file {path} cannot be read: {error.strerror}"
    try:
        mode = os.fstat(fd).st_mode
        if stat.S_ISDIR(mode):
            return f"the reference data file {path} cannot be read: it is a folder"
        if not stat.S_ISREG(mode):
            return f"the reference data file {path} cannot be read: it is not a regular file"
        while os.read(fd, 1 << 16):
            pass
    except OSError as error:
        return f"the reference data file {path} cannot be read: {error.strerror}"
    finally:
        os.close(fd)
    return None
