"""Data frames laid out like tkb-group's CSV extracts, grouped through a Grouper.

The extract format is the hosts' own (libtkbhost.so, through _extract.py): a frame's columns are
checked, its rows become requests and the responses become rows by the code tkb-group runs on a
file, so that a frame groups exactly as the tool groups the file and is refused with the same
words. In short: a column named like the spell column gives the spell id (adjacent rows with
equal ids form one spell; without that column each row is a spell, numbered by its row); a list
item of the mode is either one column of its own name holding ";"-separated codes (or lists of
codes), or numbered columns NAME_1, NAME_2, ... taken in number order with trailing blank cells
dropped; every other item of the mode is an episode item, written when its cell is not blank.
What is left here is the pandas side: the text of each cell, and the frames built from the rows
the library renders, with the columns of the tool's three CSV outputs.
"""

import collections
import datetime
import math
import numbers
import os
import warnings

import numpy as np
import pandas as pd

from . import _extract

FrameResult = collections.namedtuple("FrameResult", ["episodes", "spells", "errors"])

DEFAULT_SPELL_COLUMN = "SpellId"
# The column of the spells frame that explain=True adds.
EXPLANATION_COLUMN = "Explanation"
# How a caller of group_frame lets unknown columns through, named in a refusal it would mend.
ALLOW_SWITCH = "allow_unknown_columns=True"
# The rows handed to the library at once: enough to make the calls cheap, few enough to keep
# the requests of only a part of a large frame in memory.
_ROWS_AT_ONCE = 4096


def cell_text(value):
    """The text of one cell: blank for missing values, integral floats without ".0" (a column
    with blanks read as numbers), dates as YYYYMMDD as the plug-in reads them."""
    if isinstance(value, str):
        return value
    if value is None:
        return ""
    if isinstance(value, bytes):
        return value.decode("utf-8", "surrogateescape")
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        number = float(value)
        if math.isnan(number):
            return ""
        return str(int(number)) if number.is_integer() else repr(number)
    try:
        if pd.isna(value):
            return ""
    except (TypeError, ValueError):
        pass
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.strftime("%Y%m%d")
    return str(value)


def _cell(value):
    # A list of codes in a cell is the ";"-joined text that such a cell of a file holds.
    if isinstance(value, (list, tuple, np.ndarray)):
        return ";".join(cell_text(code) for code in value)
    return cell_text(value)


def _frame(rows, columns):
    frame = pd.DataFrame(rows, columns=columns, index=pd.RangeIndex(len(rows)), dtype=object)
    if "Success" in frame.columns:
        frame["Success"] = (frame["Success"] == "true").astype(bool)
    return frame


def _frames(columns, tables):
    return FrameResult(*(_frame(rows, names) for rows, names in zip(tables, columns)))


def empty_frames(extract, explain=False):
    """The three result frames with no rows: the layout group_frame returns for `extract` (and
    the option `explain`)."""
    result = _frames(extract.columns, ([], [], []))
    column = explanation_column(explain, extract)
    if column is not None:
        result.spells[column] = pd.Series(dtype=object)
    return result


def open_extract(grouper, mode, labels, spell_column=DEFAULT_SPELL_COLUMN,
                 allow_unknown_columns=False, rows_before=0, tariff=None):
    """The _extract.Extract of a frame with the column labels `labels`, its header checked;
    ColumnError when the columns do not fit the mode, ValueError when there is no such mode,
    TariffError when the tariff file (a path; None for no prices) cannot be used."""
    grouper.mode_fields(mode)
    options = {"spell-column": str(spell_column),
               "allow-unknown-columns": "true" if allow_unknown_columns else "false",
               "allow-switch": ALLOW_SWITCH, "rows-before": str(int(rows_before))}
    if tariff is not None:
        options["tariff"] = os.fspath(tariff)
    return _extract.Extract(grouper.host_library(), grouper.schema_text(), mode,
                            [str(label) for label in labels], options)


def warn_of(extract, stacklevel):
    """Tells the caller of the unknown columns let through and of rows taken as spells."""
    for note in extract.notes:
        warnings.warn(note, stacklevel=stacklevel + 1)


def _group_units(grouper, extract, units, labels, tables, explanations):
    """Groups the requests of `units` into `tables`; with `explanations` a list, through the
    explaining call, adding the explanation of each spell that gets a spell row."""
    for unit in units:
        # Every row of a frame has a cell for each column, so no row is rejected.
        if unit.kind != _extract.REQUEST:
            continue
        label = cell_text(labels[unit.first_row - 1])
        if explanations is None:
            extract.render(grouper.group_text(unit.request), unit.spell_id, label)
            continue
        explanation, response = grouper.explain_text(unit.request)
        # A response that is no grouping gets an error row instead of a spell row.
        rows_before = extract.spell_rows()
        extract.render(response, unit.spell_id, label)
        if extract.spell_rows() > rows_before:
            explanations.append(explanation)
    for table, rows in zip(tables, extract.tables()):
        table.extend(rows)


def explanation_column(explain, extract):
    """The column of the spells frame that `explain` (group_frame's option) names, or None for
    none; ValueError for a value it cannot be, or a column the spells of `extract` have."""
    if explain is False or explain is None:
        return None
    column = EXPLANATION_COLUMN if explain is True else explain
    if not isinstance(column, str) or not column:
        raise ValueError("explain must be True, False or the name of the column to add")
    if column in extract.columns[1]:
        raise ValueError(f"the spells frame has a column {column!r} already; give explain "
                         f"another name")
    return column


def extract_units(extract, frame):
    """The units the extract makes of the frame's rows, a part at a time: those of each run of
    rows, then those that the end of the frame completes."""
    width = len(frame.columns)
    for start in range(0, len(frame), _ROWS_AT_ONCE):
        rows = [[_cell(value) for value in row] for row in
                frame.iloc[start:start + _ROWS_AT_ONCE].itertuples(index=False, name=None)]
        yield extract.rows(rows, width)
    yield extract.finish()


def group_frame(grouper, frame, mode, spell_column=DEFAULT_SPELL_COLUMN,
                allow_unknown_columns=False, *, rows_before=0, warn=True, tariff=None,
                explain=False):
    """Grouper.group_frame. rows_before: the rows of the frames before this one, when it is a
    part of a larger one, so that rows taken as spells are numbered on; warn=False leaves the
    warnings to a caller that gave them once for every part."""
    extract = open_extract(grouper, mode, frame.columns, spell_column, allow_unknown_columns,
                           rows_before, tariff)
    if warn:
        warn_of(extract, stacklevel=3)
    column = explanation_column(explain, extract)
    labels = frame.index
    tables = ([], [], [])
    explanations = None if column is None else []
    for units in extract_units(extract, frame):
        _group_units(grouper, extract, units, labels, tables, explanations)
    result = _frames(extract.columns, tables)
    if column is not None:
        result.spells[column] = pd.Series(explanations, index=result.spells.index, dtype=object)
    return result


def spell_ids(frame, spell_column):
    """The spell id text of each row as group_frame reads it, or None without that column."""
    positions = [i for i, label in enumerate(frame.columns) if str(label) == spell_column]
    if not positions:
        return None
    return [cell_text(value) for value in frame.iloc[:, positions[-1]]]
