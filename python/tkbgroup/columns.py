"""The header of an extract checked against the schema of its mode, before anything is grouped.

plan_header decides what each column feeds (the spell id, an episode item, an element of a list
item) and finds what would make the grouping wrong without a word: a column that is no item of
the mode (often a misspelt or wrongly cased one; the item meant is named when one is close), a
required item that no column gives, a column given twice, and a file cut by another delimiter
than the comma. The rules and the texts are those of tkb-group and tkb-serve
(tools/tkb-group/header_check.cc), so that a frame is refused as the tool refuses the file; change
both together. Lengths and edits count UTF-8 bytes and only ASCII letters fold case, as there.
"""

import re

DEFAULT_SPELL_COLUMN = "SpellId"

SPELL_ID, SCALAR, LIST_ELEMENT, JOINED_LIST, IGNORED = (
    "spell id", "scalar", "list element", "joined list", "ignored")

# A header of thousands of stray columns is refused in a message still read at a glance.
_LISTED_AT_MOST = 20
_NUMBERED = re.compile(r"(.+)_([0-9]{1,6})\Z", re.DOTALL)
_ASCII_LOWER = {code: code + 32 for code in range(ord("A"), ord("Z") + 1)}


def _lower(text):
    return text.translate(_ASCII_LOWER)


def _bytes(text):
    return _lower(text).encode("utf-8", "surrogateescape")


def _distance(first, second):
    """Edits that turn one name into the other, case ignored: each insertion, deletion, change
    of a character and swap of two neighbours counts one."""
    a, b = _bytes(first), _bytes(second)
    d = [[0] * (len(b) + 1) for _ in range(len(a) + 1)]
    for i in range(len(a) + 1):
        d[i][0] = i
    for j in range(len(b) + 1):
        d[0][j] = j
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            change = 0 if a[i - 1] == b[j - 1] else 1
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change)
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                d[i][j] = min(d[i][j], d[i - 2][j - 2] + 1)
    return d[len(a)][len(b)]


def _bounded_distance(first, second, bound):
    """_distance when it is at most `bound`, else bound + 1."""
    if abs(len(_bytes(first)) - len(_bytes(second))) > bound:
        return bound + 1
    return min(_distance(first, second), bound + 1)


def _slips_allowed(name):
    """One edit in a short name, one in every four characters of a longer one."""
    return max(1, len(_bytes(name)) // 4)


def split_numbered(name):
    """("Diagnosis", 12) for "Diagnosis_12", the numbered columns of a list item; else None."""
    match = _NUMBERED.match(name)
    return (match.group(1), int(match.group(2))) if match else None


def _split_loosely_numbered(name):
    """(base, digits) of a name ending in a number however it is attached ("Diag_1",
    "Diagnosis1", "Diagnosis-1", "Diagnosis 1", "Diagnosis.1"); else None."""
    start = len(name)
    while start > 0 and "0" <= name[start - 1] <= "9":
        start -= 1
    if start == len(name) or len(name) - start > 6:
        return None
    base_end = start
    if base_end > 0 and name[base_end - 1] in "_-. ":
        base_end -= 1
    if base_end == 0:
        return None
    return name[:base_end], name[start:]


class _Suggester:
    """The name a column that fits nothing was meant to have, among the names the mode knows. A
    name already in the header is never suggested: the column is then another one."""

    def __init__(self, fields, spell_column, header):
        self.present = set(header)
        # (name, is list), in the order a tie is settled. A spell column the caller named is
        # reported on its own when it is missing.
        self.names = [(spell_column, False)] if spell_column == DEFAULT_SPELL_COLUMN else []
        self.names.append(("Id", False))
        self.names.extend(fields.inputs.items())

    def suggest(self, column):
        """(column name meant, item it feeds), or ("", "") when none is close."""
        lower = _lower(column)
        for name, _ in self.names:
            if _lower(name) == lower and name not in self.present:
                return name, name
        numbered = _split_loosely_numbered(column)
        if numbered:
            base, digits = numbered
            meant = self._closest(base, lambda name, is_list: is_list)
            if meant is not None and f"{meant}_{digits}" not in self.present:
                return f"{meant}_{digits}", meant
            for name, is_list in self.names:
                if not is_list and _lower(name) == _lower(base) and name not in self.present:
                    return name, name
        meant = self._closest(column, lambda name, is_list: name not in self.present)
        return (meant, meant) if meant is not None else ("", "")

    def _closest(self, text, eligible):
        """The eligible name within a slip or two of `text`, the nearest first; else the one
        name that `text` (three characters or more) begins, as an abbreviation; else None."""
        nearest, nearest_distance = None, _slips_allowed(text) + 1
        abbreviated = []
        lower = _bytes(text)
        for name, is_list in self.names:
            if not eligible(name, is_list):
                continue
            distance = _bounded_distance(text, name, nearest_distance - 1)
            if distance < nearest_distance:
                nearest, nearest_distance = name, distance
                if distance == 0:
                    break
            if len(lower) >= 3 and _bytes(name).startswith(lower):
                abbreviated.append(name)
        if nearest is not None:
            return nearest
        return abbreviated[0] if len(abbreviated) == 1 else None


class HeaderPlan:
    """What each column feeds, and what is wrong with the header."""

    def __init__(self):
        self.columns = []  # (kind, item, number) per column
        self.has_spell_column = False
        # One line each, "<column>: <what is wrong>; <the fix>"; the header is fit without any.
        self.problems = []
        # Whether every problem is an unknown column that allowing them would let through.
        self.only_unknown_columns = False
        self.ignored = []  # the unknown columns let through, each with the item meant if close


def _delimiter_problem(cell):
    if ";" in cell:
        return ('the header is one column holding ";": the file looks ;-delimited and must be '
                "comma-separated")
    return ("the header is one column holding a tab: the file looks tab-delimited and must be "
            "comma-separated")


def _classify(header, fields, spell_column, plan):
    for name in header:
        numbered = split_numbered(name)
        if name == spell_column:
            plan.columns.append((SPELL_ID, "", 0))
            plan.has_spell_column = True
        elif fields.is_list(name):
            plan.columns.append((JOINED_LIST, name, 0))
        elif numbered and fields.is_list(numbered[0]):
            plan.columns.append((LIST_ELEMENT, numbered[0], numbered[1]))
        elif name in fields.inputs or name == "Id":
            plan.columns.append((SCALAR, name, 0))
        else:
            plan.columns.append((IGNORED, "", 0))


def _slot(column, name):
    # What a column stands for: "Diagnosis_1" and "Diagnosis_01" fill one place of the list.
    kind, item, number = column
    if kind == LIST_ELEMENT:
        return f"{item}_{number}"
    return "\n" if kind == SPELL_ID else name


def _duplicate_problem(name, positions):
    numbers = [str(position + 1) for position in positions]
    listed = ", ".join(numbers[:-1]) + " and " + numbers[-1]
    return f"{name}: in {len(positions)} columns ({listed}); keep one"


def plan_header(header, fields, spell_column=DEFAULT_SPELL_COLUMN, allow_unknown_columns=False):
    """The HeaderPlan of the column names `header` for the ModeFields `fields`."""
    header = [str(name) for name in header]
    plan = HeaderPlan()
    if len(header) == 1 and (";" in header[0] or "\t" in header[0]):
        plan.columns.append((IGNORED, "", 0))
        plan.problems.append(_delimiter_problem(header[0]))
        return plan
    _classify(header, fields, spell_column, plan)

    given = {item for kind, item, _ in plan.columns if kind not in (IGNORED, SPELL_ID)}
    slots = {}
    for position, column in enumerate(plan.columns):
        if column[0] != IGNORED:
            slots.setdefault(_slot(column, header[position]), []).append(position)

    def missing(item):
        required = fields.id_required if item == "Id" else item in fields.required
        return required and item not in given

    suggester = _Suggester(fields, spell_column, header)
    explained = set()  # missing items an unknown column was meant to give
    unknown_columns_refused = 0  # that allowing unknown columns would let through
    for position, (name, column) in enumerate(zip(header, plan.columns)):
        if column[0] != IGNORED:
            same = slots[_slot(column, name)]
            if len(same) > 1 and same[1] == position:
                plan.problems.append(_duplicate_problem(header[same[0]], same))
            continue
        meant, item = suggester.suggest(name) if name else ("", "")
        explains = bool(item) and (missing(item) or
                                   (item == spell_column and not plan.has_spell_column))
        if allow_unknown_columns and not explains:
            plan.ignored.append(f"column {position + 1} (no name)" if not name else
                                f"{name} (did you mean {meant}?)" if meant else name)
            continue
        if not name:
            plan.problems.append(f"column {position + 1} has no name; name it or remove it")
        else:
            fix = f"did you mean {meant}?" if meant else "rename or remove the column"
            plan.problems.append(f"{name}: no item of that name; {fix}")
        if explains:
            explained.add(item)
        else:
            unknown_columns_refused += 1

    if not plan.has_spell_column and spell_column != DEFAULT_SPELL_COLUMN:
        problem = (f"{spell_column}: named as the spell column, but no column of the header has "
                   "that name")
        slips = _slips_allowed(spell_column)
        for name in header:
            if _bounded_distance(name, spell_column, slips) <= slips:
                problem += f"; did you mean {name}?"
                break
        plan.problems.append(problem)
    for item in ["Id"] + list(fields.inputs):
        if missing(item) and item not in explained:
            problem = f"{item}: required by mode {fields.name} and has no column"
            if item == spell_column and plan.has_spell_column:
                problem += " (its column is read as the spell column)"
            plan.problems.append(problem)
    plan.only_unknown_columns = 0 < unknown_columns_refused == len(plan.problems)
    return plan


def refusal(plan, fields, allow_switch):
    """The refusal of a header with problems: a line naming the mode, a line per problem and,
    when letting unknown columns through would mend them all, how to ask for that."""
    lines = [f"the header does not fit mode {fields.name}:"]
    lines += ["  " + problem for problem in plan.problems[:_LISTED_AT_MOST]]
    if len(plan.problems) > _LISTED_AT_MOST:
        lines.append(f"  ... and {len(plan.problems) - _LISTED_AT_MOST} more")
    if plan.only_unknown_columns and allow_switch:
        lines.append(f"to ignore the unknown columns instead, use {allow_switch}")
    return "\n".join(lines)


def ignored_note(plan):
    """The note that lists the unknown columns let through, or "" when none were."""
    if not plan.ignored:
        return ""
    text = "unknown columns ignored: " + ", ".join(plan.ignored[:_LISTED_AT_MOST])
    if len(plan.ignored) > _LISTED_AT_MOST:
        text += f" and {len(plan.ignored) - _LISTED_AT_MOST} more"
    return text


def no_spell_column_note(spell_column):
    return (f"no spell column {spell_column} in the header: each row is a spell of its own, "
            "numbered by its data row")
