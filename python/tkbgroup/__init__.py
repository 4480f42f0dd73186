"""Python access to the TKB grouping plug-in (libtkbgroup.so), through its exported functions.

    from tkbgroup import Grouper
    grouper = Grouper("build/data/sample/")
    response = grouper.group({"Group": "EM", "Spell": {"Id": "1", "Episodes": [...]}})
    episodes, spells, errors = grouper.group_frame(extract, "APC")
    changes = compare_frame(extract, "releases/2019-20/", "releases/2020-21/", "APC")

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


def compare_frame(frame, data_a, data_b, mode, **options):
    """The frame grouped under two releases of the reference data, one row per spell as
    tkb-group --compare writes it; see tkbgroup.compare.compare_frame."""
    from . import compare
    return compare.compare_frame(frame, data_a, data_b, mode, **options)


__all__ = ["Grouper", "ModeFields", "Explained", "compare_frame", "TkbGroupError", "PluginLoadError",
           "PreparationError", "ColumnError", "ConcurrentUseError", "SupersededError",
           "TariffError"]
__version__ = "1.0"
