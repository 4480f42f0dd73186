"""Python access to the TKB grouping plug-in (libtkbgroup.so), through its exported functions.

    from tkbgroup import Grouper
    grouper = Grouper("build/data/sample/")
    response = grouper.group({"Group": "EM", "Spell": {"Id": "1", "Episodes": [...]}})
    episodes, spells, errors = grouper.group_frame(extract, "APC")

The plug-in holds one processor per process and takes no locks: use it from one thread at a
time (a second thread inside it at once gets ConcurrentUseError), and for parallel grouping use
processes, as tkbgroup.dask does (one Grouper per worker process). group_frame needs pandas;
tkbgroup.dask needs dask and distributed. Nothing here is a compiled extension: the plug-in is
loaded with ctypes from beside this package, from $TKB_PLUGIN, or from a path given, and so is
libtkbhost.so, the hosts' own code for the extract format, which group_frame reads frames with.
"""

from .errors import (ColumnError, ConcurrentUseError, PluginLoadError, PreparationError,
                     SupersededError, TariffError, TkbGroupError)
from .grouper import Explained, Grouper, ModeFields

__all__ = ["Grouper", "ModeFields", "Explained", "TkbGroupError", "PluginLoadError",
           "PreparationError", "ColumnError", "ConcurrentUseError", "SupersededError",
           "TariffError"]
__version__ = "1.0"
