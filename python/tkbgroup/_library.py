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
import threading

from . import _extract
from .errors import ConcurrentUseError, PluginLoadError, PreparationError, TkbGroupError

LIBRARY_NAME = "libtkbgroup.so"
PLUGIN_VARIABLE = "TKB_PLUGIN"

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

    def prepare(self, folder, key, host_library=None):
        """Prepares over `folder` (absolute, ending with a separator) with `key` (bytes, or None
        for whichever key is in force); returns the new configuration or raises
        PreparationError, which says why as the host library (`host_library`, see _extract)
        finds it. The caller holds calling()."""
        # Whatever the outcome, the processor no longer holds what it held before.
        self.prepared = None
        self.preparations += 1
        if key is not None:
            if not self._set_data_key(key):
                raise PreparationError("the plug-in refused the data key")
            self._key_digest = _key_digest(key)
        if not self._prepare(os.fsencode(folder)):
            raise PreparationError(self._explain_failure(folder, key, host_library))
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

    def _explain_failure(self, folder, key, host_library):
        # The plug-in answers only false; the host library runs the same preparation to say why.
        # A key set by an earlier preparation is not kept here, so without a key of its own the
        # preparation there runs with the built-in default key.
        try:
            problem = _extract.prepare_problem(folder, key, host_library, self.path)
        except TkbGroupError as error:
            return (f"the reference data in {folder} did not prepare (the host library, which "
                    f"says why, is not at hand: {error})")
        earlier_key = key is None and self._key_digest is not None
        if earlier_key and (not problem or "data key does not fit" in problem):
            return (f"the reference data in {folder} did not prepare: the data key (the key set "
                    f"by an earlier preparation in this process is still in force) does not fit "
                    f"the data")
        if not problem:
            return (f"the reference data in {folder} did not prepare in the plug-in {self.path}, "
                    f"though it prepares with the host library: the plug-in is of another build "
                    f"(another version, or another built-in data key)")
        return problem
