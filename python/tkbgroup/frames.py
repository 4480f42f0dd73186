"""Data frames laid out like tkb-group's CSV extracts, grouped through a Grouper.

The column rules are tkb-group's, so that a frame read from an extract groups exactly as the
tool groups the file, and is refused as the tool refuses it (columns.py): a column named like
the spell column gives the spell id (adjacent rows with equal ids form one spell; without that
column each row is a spell, numbered by its row); a list item of the mode is either one column
of its own name holding ";"-separated codes, or numbered columns NAME_1, NAME_2, ... taken in
number order with trailing blank cells dropped (numbered cells first when a frame has both);
every other item of the mode is an episode item, written when its cell is not blank. The results
have the columns of the tool's three CSV outputs.
"""

import collections
import datetime
import math
import numbers
import warnings

import numpy as np
import pandas as pd

from . import columns
from .errors import ColumnError

FrameResult = collections.namedtuple("FrameResult", ["episodes", "spells", "errors"])

ERROR_COLUMNS = ["SpellId", "EpisodeId", "Level", "Field", "Message", "Value", "Index", "Note"]
NOT_A_REQUEST = "not a grouping request; answered {}"
# The Note of an error that the plug-in words only as "is invalid" on a date item (tkb-group's).
DATE_NOTE = "expected YYYYMMDD"

ALLOW_SWITCH = "allow_unknown_columns=True"


def episode_columns(fields):
    return ["SpellId", "Id", "Success"] + fields.episode_outputs


def spell_columns(fields):
    return ["SpellId", "Success"] + fields.spell_outputs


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


def _split_codes(value):
    if isinstance(value, (list, tuple, np.ndarray)):
        return [cell_text(code) for code in value]
    text = cell_text(value)
    return text.split(";") if text else []


def _response_text(value):
    # As tkb-group writes a response member into a CSV cell.
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list):
        return ";".join(_response_text(element) for element in value)
    return ""


class _ColumnPlan:
    """Where each episode item of a request comes from, by column position."""

    def __init__(self, header_plan, rows_before):
        self.spell_position = None
        self.rows_before = rows_before
        self.scalars = []  # (position, item)
        lists = {}  # item -> (numbered [(number, position)], joined [position])
        for position, (kind, item, number) in enumerate(header_plan.columns):
            if kind == columns.SPELL_ID:
                self.spell_position = position
            elif kind == columns.JOINED_LIST:
                lists.setdefault(item, ([], []))[1].append(position)
            elif kind == columns.LIST_ELEMENT:
                lists.setdefault(item, ([], []))[0].append((number, position))
            elif kind == columns.SCALAR:
                self.scalars.append((position, item))
        self.lists = [(name, [position for _, position in sorted(numbered, key=lambda n: n[0])],
                       joined) for name, (numbered, joined) in lists.items()]

    def episode(self, row):
        """The episode object of a row (row[0] is the index label, then the cells)."""
        episode = {}
        for position, item in self.scalars:
            text = cell_text(row[position + 1])
            if text:
                episode[item] = text
        for item, numbered, joined in self.lists:
            codes = [cell_text(row[position + 1]) for position in numbered]
            while codes and not codes[-1]:
                codes.pop()
            for position in joined:
                codes.extend(_split_codes(row[position + 1]))
            if codes:
                episode[item] = codes
        return episode

    def spell_id(self, row, number):
        """The spell id of the row `number` (1-based) of the frame."""
        if self.spell_position is not None:
            return cell_text(row[self.spell_position + 1])
        return str(self.rows_before + number)

    def spells(self, frame):
        """Yields (spell id, index label of its first row, episode objects)."""
        spell_id, first_label, episodes = None, None, []
        for number, row in enumerate(frame.itertuples(index=True, name=None), 1):
            row_spell = self.spell_id(row, number)
            if episodes and self.spell_position is not None and row_spell == spell_id:
                episodes.append(self.episode(row))
                continue
            if episodes:
                yield spell_id, first_label, episodes
            spell_id, first_label, episodes = row_spell, row[0], [self.episode(row)]
        if episodes:
            yield spell_id, first_label, episodes


class _ResultRows:
    def __init__(self, fields):
        self.fields = fields
        self.episodes, self.spells, self.errors = [], [], []

    def add(self, response, spell_id, first_label):
        if not isinstance(response, dict) or not response:
            # tkb-group reports such a spell only on its standard error; here it keeps a row.
            self.errors.append([spell_id, "", "input", "", NOT_A_REQUEST,
                                cell_text(first_label), "", ""])
            return
        self.spells.append([spell_id, response.get("Success") is True] +
                           [_response_text(response.get(name))
                            for name in self.fields.spell_outputs])
        self._add_errors(response, spell_id, "", "spell")
        episodes = response.get("Episodes")
        for episode in episodes if isinstance(episodes, list) else ():
            if not isinstance(episode, dict):
                continue
            episode_id = _response_text(episode.get("Id"))
            self.episodes.append([spell_id, episode_id, episode.get("Success") is True] +
                                 [_response_text(episode.get(name))
                                  for name in self.fields.episode_outputs])
            self._add_errors(episode, spell_id, episode_id, "episode")

    def _add_errors(self, record, spell_id, episode_id, level):
        errors = record.get("Errors")
        for error in errors if isinstance(errors, list) else ():
            if isinstance(error, dict):
                texts = [_response_text(error.get(name))
                         for name in ("Field", "Message", "Value", "Index")]
                note = DATE_NOTE if texts[1] == "is invalid" and texts[0] in self.fields.dates \
                    else ""
                self.errors.append([spell_id, episode_id, level] + texts + [note])

    def frames(self):
        return FrameResult(_frame(self.episodes, episode_columns(self.fields)),
                           _frame(self.spells, spell_columns(self.fields)),
                           _frame(self.errors, ERROR_COLUMNS))


def _frame(rows, columns):
    frame = pd.DataFrame(rows, columns=columns, index=pd.RangeIndex(len(rows)), dtype=object)
    if "Success" in frame.columns:
        frame["Success"] = frame["Success"].astype(bool)
    return frame


def empty_frames(fields):
    """The three result frames with no rows: the layout group_frame returns for `fields`."""
    return _ResultRows(fields).frames()


def check_columns(labels, fields, spell_column, allow_unknown_columns):
    """The columns.HeaderPlan of the column labels; ColumnError when they do not fit."""
    plan = columns.plan_header(labels, fields, spell_column, allow_unknown_columns)
    if plan.problems:
        raise ColumnError(columns.refusal(plan, fields, ALLOW_SWITCH), plan.problems)
    return plan


def warn_of(plan, spell_column, stacklevel):
    """Tells the caller of the unknown columns let through and of rows taken as spells."""
    note = columns.ignored_note(plan)
    if note:
        warnings.warn(note, stacklevel=stacklevel + 1)
    if not plan.has_spell_column:
        warnings.warn(columns.no_spell_column_note(spell_column), stacklevel=stacklevel + 1)


def group_frame(grouper, frame, mode, spell_column=columns.DEFAULT_SPELL_COLUMN,
                allow_unknown_columns=False, *, rows_before=0, warn=True):
    """Grouper.group_frame. rows_before: the rows of the frames before this one, when it is a
    part of a larger one, so that rows taken as spells are numbered on; warn=False leaves the
    warnings to a caller that gave them once for every part."""
    fields = grouper.mode_fields(mode)
    plan = check_columns(frame.columns, fields, spell_column, allow_unknown_columns)
    if warn:
        warn_of(plan, spell_column, stacklevel=3)
    rows = _ResultRows(fields)
    for spell_id, first_label, episodes in _ColumnPlan(plan, rows_before).spells(frame):
        request = {"Group": fields.name, "Spell": {"Id": spell_id, "Episodes": episodes}}
        rows.add(grouper.group(request), spell_id, first_label)
    return rows.frames()


def spell_ids(frame, spell_column):
    """The spell id text of each row as group_frame reads it, or None without that column."""
    positions = [i for i, label in enumerate(frame.columns) if str(label) == spell_column]
    if not positions:
        return None
    return [cell_text(value) for value in frame.iloc[:, positions[-1]]]
