"""compare_frame: a frame laid out like a CSV extract, grouped under two releases of the
reference data, one row per spell with the columns of tkb-group's PREFIX.compare.csv.

The plug-in holds one processor per process, so the frame is grouped under the first release,
then the plug-in is prepared over the second and the frame grouped again; the pairing and the
counts are the hosts' own (libtkbhost.so), those of tkb-group --compare.
"""

import ctypes
import json
import os

import pandas as pd

from . import _extract, frames
from .errors import TariffError, TkbGroupError
from .grouper import Grouper

def _requests(grouper, frame, mode, spell_column, allow_unknown_columns, tariff):
    """(spell id, request) of every spell of the frame, in order; with a tariff, the requests
    ask for the items their price needs."""
    extract = frames.open_extract(grouper, mode, frame.columns, spell_column,
                                  allow_unknown_columns, tariff=tariff)
    frames.warn_of(extract, stacklevel=3)
    units = [unit for part in frames.extract_units(extract, frame) for unit in part]
    # Every row of a frame has a cell for each column, so no row should be rejected; one that is
    # would be a spell missing from both releases, so it stops the comparison.
    rejected = [unit.text for unit in units if unit.kind != _extract.REQUEST]
    if rejected:
        raise TkbGroupError("%d rows of the frame could not be read, the first: %s"
                            % (len(rejected), rejected[0]))
    return [(unit.spell_id, unit.request) for unit in units]


def compare_frame(frame, data_a, data_b, mode, *, key_a=None, key_b=None, plugin=None,
                  spell_column="SpellId", allow_unknown_columns=False, host_library=None,
                  summary=None, tariff=None, compare_tariff=None):
    """Groups `frame` (as Grouper.group_frame takes it) under the reference data in `data_a`
    and under that in `data_b`, and returns one row per spell: SpellId, Mode, TKB_A, Flag_A,
    Outcome_A, TKB_B, Flag_B, Outcome_B, Changed (bool), Episodes and EpisodesChanged (int), as
    tkb-group --compare writes them. key_a and key_b are the keys of the two folders, as
    Grouper's key (None: $TKB_DATA_KEY, else the key in force, so give key_b when the second
    release is not enciphered with the first one's key). With `tariff` (a tariff CSV file, as
    tkb-group --tariff reads it) the spells are priced, under `data_b` with `compare_tariff`
    (as --compare-tariff; None: `tariff` again), and the rows also have Price_A, Price_B,
    PriceDifference (exact decimal texts, blank where a side has no price) and PriceNote; a
    tariff that cannot be read or does not fit raises TariffError before anything is grouped.
    A dict given as `summary` is filled with the counts of the comparison, and with tariffs its
    values, as the "Compare" member of tkb-group's summary holds them (without descriptions).
    The plug-in is left prepared over `data_b`.
    """
    if compare_tariff is not None and tariff is None:
        raise ValueError("compare_tariff prices the spells under data_b beside those of tariff; "
                         "give tariff too")
    grouper = Grouper(data_a, key_a, plugin, host_library=host_library)
    functions = grouper.host_library()
    compare = functions["compare_open"]()
    if not compare:
        raise MemoryError("no memory left for the comparison")
    try:
        if tariff is not None:
            _price(functions, compare, grouper.schema_text(), tariff, compare_tariff)
        requests = _requests(grouper, frame, mode, spell_column, allow_unknown_columns, tariff)
        responses_a = [grouper.group_text(request) for _, request in requests]
        grouper = Grouper(data_b, key_b, plugin, host_library=host_library)
        encoded_mode = _extract._encode(mode)
        for (spell_id, request), response_a in zip(requests, responses_a):
            id_bytes, a, b = (_extract._encode(spell_id), _extract._encode(response_a),
                              _extract._encode(grouper.group_text(request)))
            if functions["compare_add"](compare, id_bytes, len(id_bytes), encoded_mode,
                                len(encoded_mode), a, len(a), b, len(b)) != 0:
                raise MemoryError("the comparison could not take a spell")
        names, rows = (_table(functions, compare, which) for which in (1, 0))
        if summary is not None:
            length = ctypes.c_size_t()
            address = functions["compare_summary"](compare, ctypes.byref(length))
            summary.update(json.loads(ctypes.string_at(address, length.value)))
    finally:
        functions["compare_close"](compare)
    result = pd.DataFrame(rows, columns=names[0], index=pd.RangeIndex(len(rows)), dtype=object)
    result["Changed"] = (result["Changed"] == "true").astype(bool)
    for column in ("Episodes", "EpisodesChanged"):
        result[column] = result[column].astype(int)
    return result


def _price(functions, compare, schema, tariff, compare_tariff):
    """Gives the comparison its tariffs; TariffError when one cannot be used."""
    schema_bytes, a = _extract._encode(schema), _extract._encode(os.fspath(tariff))
    b = b"" if compare_tariff is None else _extract._encode(os.fspath(compare_tariff))
    status = functions["compare_tariffs"](compare, schema_bytes, len(schema_bytes), a, len(a), b, len(b))
    if status == 0:
        return
    length = ctypes.c_size_t()
    address = functions["compare_message"](compare, ctypes.byref(length))
    message = ctypes.string_at(address, length.value).decode("utf-8", "replace")
    raise (TariffError if status == _extract._REFUSED else TkbGroupError)(message)


def _table(functions, compare, names):
    table = _extract._Table()
    functions["compare_table"](compare, names, ctypes.byref(table))
    return _extract.table_rows(table)
