#!/usr/bin/env python3
"""Writes data/tool_kinds.json (the tool argument table) from the Markdown tables that describe it.

Usage: tools/transcribe_tool_kinds.py DESCRIPTION.md data/tool_kinds.json
The shared argument values, their phrases and the per-tool rows are read from the document's
tables; the few pieces the document states in prose are written here as their table rows.
"""
import json
import re
import sys

PREFIXES = {"ME": "MissionEditor/modules/"}
PREFIXES["DLG"] = PREFIXES["ME"] + "dialogs/"
PREFIXES["_RM"] = PREFIXES["DLG"] + "me_resource_manager_panel.dlg"

MAP_PICTURE_ROWS = [
    {"path": "area", "kind": "shaped",
     "where": "picture.parse_map_request: one of group_id, group_name, zone_name, airdrome_id, or position with radius_m"},
    {"path": "width_px", "kind": "whole", "lo": 256, "hi": 2048, "unit": " px",
     "by_tool": "picture.parse_map_request holds it to 256-2048 px with its own sentence",
     "source": "physical: this server's picture widths"},
    {"path": "layers", "kind": "shaped", "where": "picture.parse_map_request: each one of picture.LAYER_NAMES"},
]

KIND_WORDS = {"NUMBER": "number", "WHOLE": "whole", "ID": "id", "SHAPED": "shaped", "LIST": "list"}


def cells(line):
    parts = line.strip().strip("|").split("|")
    return [p.strip() for p in parts]


def tables(lines):
    """Yields (header cells, list of row cells, index of the line after the table)."""
    i = 0
    while i < len(lines):
        if lines[i].startswith("|") and i + 1 < len(lines) and re.match(r"^\|[-| ]+\|$", lines[i + 1].strip()):
            header = cells(lines[i])
            rows = []
            j = i + 2
            while j < len(lines) and lines[j].startswith("|"):
                rows.append(cells(lines[j]))
                j += 1
            yield header, rows, i
            i = j
        else:
            i += 1


def unquote_ticks(s):
    return s.strip().strip("`")


def source_expr(s):
    """Evaluates a source written as pieces joined with +: quoted texts and the prefix names."""
    out = ""
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"|`(\w+)`', s):
        if m.group(1) is not None:
            out += m.group(1)
        else:
            out += PREFIXES[m.group(2)]
    return out


def number(s):
    s = s.strip()
    return float(s) if "." in s else int(s)


def parse_range(text):
    """The fields a range cell sets: lo, hi, above, choices, by_tool."""
    out = {}
    text = text.strip()
    if not text:
        return out
    by_tool = None
    if "; by tool:" in text:
        text, tail = text.split("; by tool:", 1)
        tail = tail.strip()
        m = re.match(r'^"(.*)"$', tail)
        by_tool = m.group(1) if m else tail
    text = text.split(";")[0].strip()
    if text == "none":
        pass
    elif text.startswith("one of "):
        out["choices"] = [number(x) for x in text[len("one of "):].split(",")]
    elif m := re.match(r"^more than (-?[\d.]+), at most (-?[\d.]+)$", text):
        out["above"], out["hi"] = number(m.group(1)), number(m.group(2))
    elif m := re.match(r"^more than (-?[\d.]+)$", text):
        out["above"] = number(m.group(1))
    elif m := re.match(r"^(-?[\d.]+) to (-?[\d.]+)$", text):
        out["lo"], out["hi"] = number(m.group(1)), number(m.group(2))
    elif m := re.match(r"^(-?[\d.]+) or more$", text):
        out["lo"] = number(m.group(1))
    else:
        raise ValueError("range not understood: " + text)
    if by_tool is not None:
        out["by_tool"] = by_tool
    return out


def main(doc_path, out_path):
    lines = open(doc_path, encoding="utf-8").read().splitlines()
    text = "\n".join(lines)

    phrases = {}
    args = {}
    kinds = {}
    tools = {}
    order = []

    def whose_of(cell):
        cell = cell.strip()
        if cell in ("", "the editor's", "none"):
            return None
        if cell.startswith("`"):
            return phrases[unquote_ticks(cell)]
        return cell.strip('"')

    def add_row(tool, row):
        if tool not in tools:
            tools[tool] = []
            order.append(tool)
        if any(r["path"] == row["path"] for r in tools[tool]):
            raise ValueError(f"{tool}: path {row['path']} twice")
        tools[tool].append(row)

    for header, rows, _ in tables(lines):
        if header[:3] == ["name", "text", "used by"]:
            for r in rows:
                phrases[unquote_ticks(r[0])] = r[1].strip('"')

    # Member kinds of the colour objects, stated as two bullet lines.
    for name, word, lo, hi, ed in re.findall(
            r"- `(_\w*CHANNEL)`: kind word `(\w+)`, `lo` (\d+), `hi` (\d+), `ed` (`ME` \+ \"[^\"]*\")", text):
        kinds[name] = {"kind": KIND_WORDS[word], "lo": number(lo), "hi": number(hi), "ed": source_expr(ed)}

    for header, rows, _ in tables(lines):
        if header[:5] == ["name", "kind word", "lo", "hi", "above"]:
            for r in rows:
                name, word, lo, hi, above, unit, whose, wrap, source = r[:9]
                a = {"kind": KIND_WORDS[unquote_ticks(word)]}
                if lo:
                    a["lo"] = number(lo)
                if hi:
                    a["hi"] = number(hi)
                if above:
                    a["above"] = number(above)
                if unit and unit != "none":
                    a["unit"] = unit.strip('"')
                w = whose_of(whose) if whose != "no range" else None
                if w:
                    a["whose"] = w
                if wrap:
                    a["wrap"] = number(wrap)
                a["source"] = source_expr(source.split("; `by_tool`")[0])
                if "; `by_tool`" in source:
                    a["by_tool"] = ("the goal tools (add_goal, modify_goal, add_coalition_attrition_goal) "
                                    "hold the score to -100 to 100 with the range sentence")
                args[unquote_ticks(name)] = a
        elif header[:2] == ["name", "`ref`"]:
            for r in rows:
                args[unquote_ticks(r[0])] = {"kind": "id", "ref": r[1].strip('"'),
                                             "where": "the tool looks it up in the mission"}
        elif header[:2] == ["name", "`where`"]:
            for r in rows:
                args[unquote_ticks(r[0])] = {"kind": "shaped", "where": re.match(r'"([^"]*)"', r[1]).group(1)}
        elif header[:3] == ["name", "`by_builder`", "members"]:
            for r in rows:
                members = {m: unquote_ticks(r[2].split("each")[1]) for m in re.findall(r'"(\w+)"', r[2])}
                args[unquote_ticks(r[0])] = {"kind": "shaped", "where": r[1].strip('"'), "members": members,
                                             "source": source_expr(r[3])}

    site = [{"path": "position", "arg": "POSITION"}, {"path": "heading", "arg": "HEADING"},
            {"path": "spacing_factor", "arg": "SPACING"}, {"path": "slope_threshold_deg", "arg": "SLOPE"}]
    flight_rows = []
    sixteen = re.search(r"in this order of the table: (.*?); `create_escort_flight_v2` adds", text).group(1)
    sixteen = re.findall(r"`(\w+)`", sixteen)

    def tool_row(r):
        path, arg, rng, unit, whose, source = (unquote_ticks(r[1]), r[2], r[3], r[4], r[5], r[6] if len(r) > 6 else "")
        row = {"path": path}
        m = re.match(r"^`(\w+)`(?: \(from `_\w+`\))?$", arg)
        if m and m.group(1) not in KIND_WORDS:
            row["arg"] = m.group(1)
            return row
        if arg.startswith("`FLIGHT_COUNT`'s kind and source"):
            row["arg"] = "FLIGHT_COUNT"
            row["by_tool"] = parse_range(rng)["by_tool"]
            return row
        m = re.match(r'^`(\w+)`(?: \("([^"]*)"\))?$', arg)
        word = KIND_WORDS[m.group(1)]
        row["kind"] = word
        if word == "id":
            row["ref"] = m.group(2)
            row["where"] = source.strip('"')
            return row
        if word == "shaped":
            row["where"] = source.strip('"')
            return row
        rng_fields = parse_range(rng)
        if "by_tool" in rng_fields and rng_fields["by_tool"].startswith("its text names"):
            rng_fields["by_tool"] = "task_tools: the escort tool holds it to 0 to 250000 m with its own sentence"
        row.update(rng_fields)
        if unit:
            row["unit"] = unit.strip('"')
        w = whose_of(whose)
        if w:
            row["whose"] = w
        row["source"] = source_expr(source)
        return row

    for header, rows, start in tables(lines):
        if header[:2] == ["tool", "rows"]:
            for r in rows:
                tool = unquote_ticks(r[0])
                if r[1] == "see below":
                    order.append(tool)
                    tools[tool] = []
                    continue
                for s in site:
                    add_row(tool, dict(s))
                m = re.search(r"`_launchers` with top (\d+)", r[1])
                if m:
                    add_row(tool, {"path": "launcher_count", "kind": "whole", "lo": 1, "hi": int(m.group(1)),
                                   "whose": phrases["_LAYOUT"],
                                   "source": "physical: the most launchers this site's layout holds (templates)"})
            continue
        if header[:3] != ["tool", "path", "`Arg`"]:
            continue
        tool = None
        for r in rows:
            first = r[0]
            if first == "each of the sixteen":
                tool = "_flight"
            elif first.startswith("`create_escort_flight_v2`, after the nine"):
                for t in sixteen:
                    for fr in flight_rows:
                        add_row(t, dict(fr))
                tool = "create_escort_flight_v2"
            elif first:
                tool = unquote_ticks(first)
                if tool == "make_troop_transport" and sixteen[0] not in tools:
                    for t in sixteen:
                        for fr in flight_rows:
                            add_row(t, dict(fr))
            row = tool_row(r)
            if tool == "_flight":
                flight_rows.append(row)
            else:
                add_row(tool, row)

    # Every referenced shared value must exist.
    for t, rows in tools.items():
        for row in rows:
            if "arg" in row and row["arg"] not in args:
                raise ValueError(f"{t}.{row['path']}: unknown shared value {row['arg']}")

    # The map picture tools' rows: the tools hold their own arguments to their ranges and shapes.
    for tool in ("render_map", "add_map_briefing_picture"):
        for row in MAP_PICTURE_ROWS:
            add_row(tool, dict(row))
    out = {"kinds": kinds, "args": args, "tools": {t: tools[t] for t in order}}
    n_rows = sum(len(r) for r in out["tools"].values())
    print(f"{len(out['tools'])} tools, {n_rows} rows", file=sys.stderr)
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
