"""Grouping a Dask data frame laid out like a tkb-group CSV extract, partition by partition.

group_dataframe maps Grouper.group_frame over the partitions with map_partitions. Each worker
process keeps one Grouper, prepared once, the first time it groups a partition; the partitions
a worker runs on several threads go through the plug-in one at a time, since it holds one
processor per process. Run workers as processes (a distributed cluster with processes, or the
multiprocessing scheduler) to group in parallel.

The columns are checked on the client before anything is computed, as group_frame checks them
(ColumnError; the warnings come once, from the client). Without a spell column each row is a
spell numbered by its row across the whole frame: the rows of each partition are then counted
in one extra pass, so that every partition numbers on from the rows before it.

A spell must lie within one partition. Partitions cut wherever the input was split (a CSV read
in blocks, say), so by default the spell ids at the partition edges are read first, in one
extra pass over the frame, and the rows of a spell that runs over an edge are moved into the
partition where it starts; rows keep their order. Pass spells_aligned=True to skip that pass
when no spell straddles two partitions (persist a frame that is costly to read twice).

The data key: key=None lets each worker read $TKB_DATA_KEY from its own environment; a key
passed here travels to the workers inside the task graph.
"""

import collections
import itertools
import os
import threading

import dask
import dask.dataframe as dd
import pandas as pd

from . import frames
from .grouper import Grouper

_TABLES = ("episodes", "spells", "errors")
_TABLE_COLUMN = "Table"

_process_lock = threading.Lock()  # one partition at a time through this process's plug-in
_process_groupers = {}  # (data_dir, key, plugin) -> Grouper


class DaskFrames(collections.namedtuple("DaskFrames", _TABLES)):
    """The episode, spell and error frames, lazy. Computing them together groups each
    partition once; computing them one by one groups it again for each."""

    def compute(self, **kwargs):
        """The three frames computed together, as pandas frames with a fresh index."""
        computed = dask.compute(*self, **kwargs)
        return frames.FrameResult(*(frame.reset_index(drop=True) for frame in computed))


def _process_grouper(data_dir, key, plugin, host_library):
    """This process's Grouper for the configuration; the caller holds _process_lock."""
    configuration = (str(data_dir), key, None if plugin is None else str(plugin),
                     None if host_library is None else str(host_library))
    grouper = _process_groupers.get(configuration)
    if grouper is None or not grouper.is_current():
        grouper = Grouper(data_dir, key=key, plugin=plugin, host_library=host_library)
        _process_groupers[configuration] = grouper
    return grouper


def _stacked_columns(extract):
    columns = [_TABLE_COLUMN]
    for column in (name for names in extract.columns for name in names):
        if column not in columns:
            columns.append(column)
    return columns


def _stack(result, columns):
    # The three results travel as one frame, told apart by the table column, so that one
    # map_partitions call groups each partition once for all three.
    rows = [[table] + row for table, frame in zip(_TABLES, result)
            for row in frame.reindex(columns=columns[1:]).values.tolist()]
    return pd.DataFrame(rows, columns=columns, dtype=object)


def _group_partition(partition, mode, spell_column, allow_unknown_columns, data_dir, key, plugin,
                     host_library, columns, rows_before, tariff=None, explain=False,
                     partition_info=None):
    number = partition_info["number"] if partition_info else 0
    with _process_lock:
        grouper = _process_grouper(data_dir, key, plugin, host_library)
        result = frames.group_frame(grouper, partition, mode, spell_column, allow_unknown_columns,
                                    rows_before=rows_before[number] if rows_before else 0,
                                    warn=False, tariff=tariff, explain=explain)
    return _stack(result, columns)


def _rows_before_partitions(ddf):
    lengths = ddf.map_partitions(len).compute().tolist()
    return [0] + list(itertools.accumulate(lengths))[:-1]


def _select_table(stacked, table, columns):
    frame = stacked[stacked[_TABLE_COLUMN] == table].reindex(columns=columns)
    if "Success" in columns:
        frame = frame.astype({"Success": bool})
    return frame.reset_index(drop=True)


def _edges(partition, spell_column):
    ids = frames.spell_ids(partition, spell_column)
    lead = 0
    while lead < len(ids) and ids[lead] == ids[0]:
        lead += 1
    return pd.DataFrame({"rows": [len(ids)], "first": [ids[0] if ids else ""], "lead": [lead],
                         "last": [ids[-1] if ids else ""]})


def _assemble(partition, drop, continuations, takes):
    pieces = [partition.iloc[drop:]]
    pieces += [continuation.iloc[:take] for continuation, take in zip(continuations, takes)]
    return pd.concat(pieces)


def align_spells(ddf, spell_column="SpellId"):
    """`ddf` with every spell inside one partition: the leading rows of a partition that
    continue the spell open at the end of an earlier one move to the partition where it starts.
    Returns `ddf` itself when no spell straddles an edge (or the spell column is absent)."""
    if spell_column not in [str(label) for label in ddf.columns]:
        return ddf
    meta = pd.DataFrame({"rows": pd.Series(dtype="int64"), "first": pd.Series(dtype=object),
                         "lead": pd.Series(dtype="int64"), "last": pd.Series(dtype=object)})
    edges = ddf.map_partitions(_edges, spell_column, meta=meta).compute()
    moved = [0] * len(edges)
    continuations = collections.defaultdict(list)  # owner partition -> [(partition, rows)]
    owner, open_spell = None, None
    for index, (rows, first, lead, last) in enumerate(
            edges[["rows", "first", "lead", "last"]].itertuples(index=False, name=None)):
        if rows == 0:
            continue
        if owner is not None and first == open_spell:
            moved[index] = lead
            continuations[owner].append((index, lead))
            if lead == rows:
                continue  # the whole partition belongs to the open spell
        owner, open_spell = index, last
    if not continuations:
        return ddf
    parts = ddf.to_delayed()
    assembled = []
    for index, part in enumerate(parts):
        if edges["rows"].iloc[index] == moved[index]:
            continue
        sources = continuations.get(index, [])
        assembled.append(dask.delayed(_assemble)(part, moved[index],
                                                 [parts[source] for source, _ in sources],
                                                 [take for _, take in sources]))
    return dd.from_delayed(assembled, meta=ddf._meta, verify_meta=False)


def group_dataframe(ddf, mode, data_dir, key=None, plugin=None, spell_column="SpellId",
                    spells_aligned=False, allow_unknown_columns=False, host_library=None,
                    tariff=None, explain=False):
    """Groups a Dask data frame as Grouper.group_frame groups a pandas one (tariff and explain
    as there: the price columns, and a column of each spell's explanation).

    Returns DaskFrames(episodes, spells, errors), lazy; .compute() gives the pandas frames.
    The client prepares a Grouper of its own once, to check the columns against the mode.
    Relative paths are taken from the client's working folder. With `tariff` (a tariff CSV
    file, which every worker reads) the frames carry the price columns, as in group_frame.
    """
    data_dir = os.path.abspath(os.fspath(data_dir))
    plugin = None if plugin is None else os.path.abspath(os.fspath(plugin))
    host_library = None if host_library is None else os.path.abspath(os.fspath(host_library))
    tariff = None if tariff is None else os.path.abspath(os.fspath(tariff))
    with _process_lock:
        extract = frames.open_extract(_process_grouper(data_dir, key, plugin, host_library), mode,
                                      ddf.columns, spell_column, allow_unknown_columns,
                                      tariff=tariff)
    explanations = frames.explanation_column(explain, extract)
    frames.warn_of(extract, stacklevel=2)
    rows_before = None if extract.has_spell_column else _rows_before_partitions(ddf)
    if not spells_aligned:
        ddf = align_spells(ddf, spell_column)
    layouts = frames.empty_frames(extract, explain)
    columns = _stacked_columns(extract)
    if explanations is not None and explanations not in columns:
        columns.append(explanations)
    stacked_meta = pd.DataFrame({column: pd.Series(dtype=object) for column in columns})
    stacked = ddf.map_partitions(_group_partition, mode, spell_column, allow_unknown_columns,
                                 data_dir, key, plugin, host_library, columns, rows_before,
                                 tariff, explain, meta=stacked_meta)
    return DaskFrames(*(stacked.map_partitions(_select_table, table, list(layout.columns),
                                               meta=layout)
                        for table, layout in zip(_TABLES, layouts)))
