"""The exceptions the package raises. Every one derives from TkbGroupError."""


class TkbGroupError(Exception):
    """Something went wrong between Python and the grouping plug-in."""


class PluginLoadError(TkbGroupError):
    """libtkbgroup.so could not be found or loaded, or lacks a function the package calls."""


class PreparationError(TkbGroupError):
    """The plug-in could not be prepared over the reference data; the message says why."""


class ColumnError(TkbGroupError):
    """A frame's columns do not fit the mode's schema: columns that are no item of the mode, a
    required item without a column, a column given twice, a spell column named but absent. The
    message names each and the fix; .problems holds them one a line. Nothing was grouped."""

    def __init__(self, message, problems=()):
        super().__init__(message)
        self.problems = list(problems)


class TariffError(TkbGroupError):
    """A tariff file could not be read or does not fit: the message names the file, the line
    and the column at fault, and the fix, as tkb-group --tariff words it. Nothing was grouped."""


class ConcurrentUseError(TkbGroupError):
    """Another thread was inside the plug-in.

    The plug-in holds one processor per process and takes no locks, so calls from two threads
    at once would corrupt its state. The package refuses the second call instead; serialise the
    calls (one thread, or a lock of your own) or use one process per parallel worker.
    """


class SupersededError(TkbGroupError):
    """A later Grouper in this process prepared the plug-in over other data or another key.

    The plug-in holds one processor per process; an older Grouper would silently group with
    the newer one's reference data, so it refuses instead.
    """
