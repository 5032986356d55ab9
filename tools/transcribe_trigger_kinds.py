#!/usr/bin/env python3
"""Writes data/trigger_kinds.json (the kinds of every trigger and goal parameter) from the Markdown
tables that describe them.

Usage: tools/transcribe_trigger_kinds.py DESCRIPTION.md data/trigger_kinds.json
Every five-column row table (Type, Parameter, Kind, Range or choices, Notes) is read in document
order: the condition rows come first, then the action rows, split at the first action type. The
trigger's and the goal's own tables, the alias spellings and the colour lists are read from their
tables too. What a row's notes say in words (an alias, "as for"/"as in" another type's row, a
by-builder text, a refusal sentence) becomes the kind's fields.
"""
import json
import re
import sys

# The Markdown table reader the tool argument table is transcribed with.
from transcribe_tool_kinds import cells, tables

KIND_WORDS = {"NUMBER": "number", "WHOLE": "whole", "BOOLEAN": "boolean", "TEXT": "text", "FLAG": "flag",
              "LIST": "list", "ID": "id", "SHAPED": "shaped"}
YES_NO = "{name} takes true or false; got {value!r}."
GROUP = "{name} must be a group's integer id; got {value!r}. Use list_groups."
# The by-builder texts the rows name by their constants.
BY_NAMES = {
    "_ZONE_BY": "trigger._resolve_zone_id: a zone's integer id, or its name",
    "_ZU_BY": "trigger._resolve_unit: the moving zone's unit, by id or name",
    "_COUNTRY": "trigger._country_ref: a DCS country's id, or its name",
    "_RESOURCE": "trigger._res_key: a key add_resource registered",
    "_WS_BY": "trigger._weapon_type: four whole numbers, the editor's category and kind",
    "_TASK_BY": "trigger._ai_task_ref: a whole number, 1 to the group's triggered-action count",
    "_RADIO_SIDE_BY": "trigger._coalition_target: all, blue, red or neutral",
}
UNIT_BY = "trigger._resolve_unit: a unit's whole-number id, or its name"
COLOR_BY = "trigger._color: a whole number is its text id"


def name_of(cell):
    m = re.fullmatch(r"`([^`]+)`", cell)
    return m.group(1) if m else None


def number(text):
    text = text.replace("minus ", "-")
    return float(text) if "." in text else int(text)


def kind_of(kind_cell, range_cell, notes):
    k = {"kind": KIND_WORDS[name_of(kind_cell)]}
    rng = range_cell.strip()
    m = re.fullmatch(r"((?:minus )?-?[\d.]+) to ((?:minus )?-?[\d.]+)( .+)?", rng)
    if m:
        k["lo"], k["hi"] = number(m.group(1)), number(m.group(2))
        if m.group(3):
            k["unit"] = m.group(3)
    m = re.fullmatch(r"(-?[\d.]+) or more( .+)?", rng)
    if m:
        k["lo"] = number(m.group(1))
        if m.group(2):
            k["unit"] = m.group(2)
    if '"' in rng:
        choices = re.findall(r'"([^"]*)"', rng.split("(")[0])
        if rng.startswith("the empty text"):
            choices = [""] + choices
        k["choices"] = choices
    m = re.search(r'by-builder text "([^"]+)"', notes)
    if m:
        k["by_builder"] = m.group(1)
    else:
        for const, text in BY_NAMES.items():
            if "`" + const + "`" in notes:
                k["by_builder"] = text
        if "by_builder" not in k and "resolved by the trigger tools" in notes:
            k["by_builder"] = "trigger tools: " + notes.split("resolved by the trigger tools", 1)[1].lstrip(":, ").split(";")[0]
    if "made by `_color`" in notes:
        k["by_builder"] = COLOR_BY
    if "refusal: the yes-or-no sentence" in notes or (k["kind"] == "boolean" and "refusal:" not in notes):
        k["kind_sentence"] = YES_NO
    m = re.search(r'refusal: "([^"]+)"', notes)
    if m:
        k["kind_sentence"] = m.group(1)
    if "the group-id sentence" in notes:
        k["kind_sentence"] = GROUP
    if "names a group" in notes:
        k["ref"] = "group"
    m = re.search(r'refused with "([^"]+)" in place of the range sentence', notes)
    if m:
        k["sentence"] = m.group(1)
    if "`fold` set" in notes:
        k["fold"] = True
    return k


# The builders' own by-builder texts, for the rows whose notes say what the trigger tools resolve.
PHRASES = {
    "a unit's whole-number id, or its name": UNIT_BY,
    "a zone's integer id, or its name": BY_NAMES["_ZONE_BY"],
    "a DCS country's id, or its name": BY_NAMES["_COUNTRY"],
    "a resource key": BY_NAMES["_RESOURCE"],
    "left, center or right": "trigger._pic_params: left, center or right",
    "top, center or bottom": "trigger._pic_params: top, center or bottom",
    "original or window": "trigger._pic_params: original or window",
}


def tidy(param, k):
    """The group rows carry their own sentence; by-builder texts named in words take the builders' texts."""
    if k["kind"] == "id" and param in ("group_id", "group"):
        k["ref"] = "group"
        k["kind_sentence"] = GROUP
    text = k.get("by_builder", "")
    if text.startswith("trigger tools: "):
        for phrase, by in PHRASES.items():
            if text[len("trigger tools: "):].startswith(phrase):
                k["by_builder"] = by


def main(source, target):
    lines = open(source, encoding="utf-8").read().split("\n")
    rows = []  # (type, param, kind cell, range cell, notes)
    trigger, goal, aliases = {}, {}, {"conditions": {}, "actions": {}}
    colors = {}
    own = []
    for header, body, at in tables(lines):
        if header == ["Type", "Parameter", "Kind", "Range or choices", "Notes"]:
            rows.extend(body)
        elif header == ["Parameter", "Kind", "Range or choices", "Notes"]:
            own.append(body)
        elif header == ["Table", "Spelling", "Type name"]:
            for table, spelling, type_name in body:
                aliases[table][spelling.strip('"')] = name_of(type_name)
        elif header[:2] == ["Table", "Shape"]:
            for name, _shape, contents in body:
                if name_of(name) in ("SMOKE_COLORS", "FLARE_COLORS"):
                    colors[name_of(name)] = re.findall(r'"([^"]*)"', contents.split(":")[0])
    # The picture rows, the trigger's and the goal's own parameters, in document order.
    picture_rows, trigger_rows, goal_rows = own[0], own[1], own[2]

    def own_table(body):
        out = {}
        for param, kind_cell, range_cell, notes in body:
            k = kind_of(kind_cell, range_cell, notes)
            if "resolved by the trigger tools" in notes or "resolved by the goal tools" in notes or "checked against" in notes:
                m = re.search(r'by-builder text "([^"]+)"', notes)
                k["by_builder"] = m.group(1) if m else notes
            if "the same as `side`" in notes:
                k = dict(out["side"])
            out[name_of(param)] = k
        return out

    pic = own_table(picture_rows)
    pic["resource_key"]["by_builder"] = BY_NAMES["_RESOURCE"]
    trigger = own_table(trigger_rows)
    goal = own_table(goal_rows)

    types = {}  # type -> ordered dict param -> kind
    order = []
    for row in rows:
        type_name, param_cell, kind_cell, range_cell, notes = row
        t = name_of(type_name)
        if t not in types:
            types[t] = {}
            order.append(t)
        if param_cell == "-":
            continue
        if param_cell == "the picture rows":
            for name, k in pic.items():
                types[t][name] = dict(k)
            continue
        p = name_of(param_cell)
        k = kind_of(kind_cell, range_cell, notes)
        m = re.search(r"as (?:for|in) `([A-Za-z]+)`", notes)
        if m and m.group(1) in types and p in types[m.group(1)]:
            base = dict(types[m.group(1)][p])
            base.pop("alias_of", None)
            base.update({key: v for key, v in k.items() if key not in ("kind",)})
            k = base
        m = re.search(r"alias of `([a-z_0-9]+)`", notes)
        if m:
            primary = types[t].get(m.group(1))
            if primary:
                k = dict(primary)
            k["alias_of"] = m.group(1)
        if k["kind"] == "shaped" and p in ("unit_id", "unit", "unit_name") and "by_builder" not in k:
            k["by_builder"] = UNIT_BY
        if "the shared `START_DELAY` kind" in notes:
            k = {"kind": "number", "lo": 0, "hi": 100, "unit": " s"}
        if "the shared `FLAG_VALUE` kind" in notes:
            k = {"kind": "whole", "lo": 0, "hi": 1000000000}
        types[t][p] = k
    for t in order:
        for p, k in types[t].items():
            tidy(p, k)
    for table in (trigger, goal):
        for p, k in table.items():
            tidy(p, k)
    first_action = order.index("MessageToAll")
    out = {
        "conditions": {t: types[t] for t in order[:first_action]},
        "actions": {t: types[t] for t in order[first_action:]},
        "trigger": trigger,
        "goal": goal,
        "aliases": aliases,
        "smoke_colors": colors["SMOKE_COLORS"],
        "flare_colors": colors["FLARE_COLORS"],
    }
    with open(target, "w", encoding="utf-8") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(len(out["conditions"]), "condition types,", len(out["actions"]), "action types")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
