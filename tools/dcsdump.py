"""Reader of the game's table-inspector dumps (the unit database written out of a running game).

A dump file is one assignment: a header naming the path of the table in the game's globals, then the
table in Lua table syntax with three additions of the inspector:

  <N>{ ... }     a table that is referred to again later carries its number in front
  <table N>      a reference to the table numbered N, earlier in the same file (or the table itself)
  <function N>   a function value

Keyed tables are written in sorted key order, lists in their own order. Numbers carry at most 14
significant digits; integral values are written without a fraction.

`load(path)` gives (header path, value). A table reads as a `Table`: its entries in the file's order,
positional entries under the keys 1, 2, 3 ... A reference reads as the very `Table` object it names, so
shared and self-referring tables come out as shared Python objects. A function reads as `FUNCTION`.
"""
import re

__all__ = ["Table", "FUNCTION", "DumpError", "loads", "load", "loads_assignments", "header_path", "plain"]


class DumpError(ValueError):
    pass


class _Function:
    """The marker value of a function: present, but no data."""

    def __repr__(self):
        return "<function>"


FUNCTION = _Function()


class Table(dict):
    """A table of the dump; a dict keyed by str, int, float or bool, in the file's order."""

    __slots__ = ("label",)

    def __init__(self):
        super().__init__()
        self.label = None

    def __hash__(self):
        return id(self)

    def __eq__(self, other):
        return self is other or (isinstance(other, dict) and dict.__eq__(self, other))

    def is_list(self):
        """True when the keys are exactly 1..n in order (an empty table is a list)."""
        return all(k == i and type(k) is int for i, k in enumerate(self.keys(), 1))

    def items_list(self):
        """The positional entries 1..n in order (stopping at the first gap)."""
        out, i = [], 1
        while i in self:
            out.append(self[i])
            i += 1
        return out


_TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>--[^\n]*)
  | (?P<label><(?P<labelno>\d+)>\{)
  | (?P<ref><table\s+(?P<refno>\d+)>)
  | (?P<func><function\s+\d+>)
  | (?P<str>"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
  | (?P<num>-?(?:\d+\.?\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?))
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[{}\[\]=,;])
""", re.X | re.S)

_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "a": "\a", "b": "\b",
            "f": "\f", "v": "\v", "\n": "\n", "0": "\0"}


def _unquote(text):
    body = text[1:-1]
    if "\\" not in body:
        return body
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = body[i + 1]
        m = re.match(r"\d{1,3}", body[i + 1:])
        if m:
            out.append(chr(int(m.group(0))))
            i += 1 + len(m.group(0))
            continue
        if nxt not in _ESCAPES:
            raise DumpError(f"unknown escape \\{nxt}")
        out.append(_ESCAPES[nxt])
        i += 2
    raw = "".join(out)
    # Byte escapes stand for UTF-8 bytes; text escapes never leave code points above 255.
    try:
        return raw.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return raw


def _number(text):
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    return float(text)


class _Parser:
    def __init__(self, text):
        self.tokens = []
        pos = 0
        for m in _TOKEN.finditer(text):
            if m.start() != pos:
                break
            pos = m.end()
            kind = m.lastgroup
            if kind in ("ws", "comment"):
                continue
            if kind == "label":
                self.tokens.append(("label", int(m.group("labelno"))))
            elif kind == "ref":
                self.tokens.append(("ref", int(m.group("refno"))))
            elif kind in ("labelno", "refno"):
                continue
            else:
                self.tokens.append((kind, m.group(kind)))
        if pos != len(text):
            line = text.count("\n", 0, pos) + 1
            raise DumpError(f"line {line}: unreadable text {text[pos:pos + 20]!r}")
        self.i = 0
        self.labels = {}
        self.open_labels = set()

    def peek(self, k=0):
        j = self.i + k
        return self.tokens[j] if j < len(self.tokens) else ("eof", None)

    def take(self, kind=None, text=None):
        tok = self.peek()
        if (kind and tok[0] != kind) or (text is not None and tok[1] != text):
            raise DumpError(f"token {self.i}: expected {text or kind}, found {tok[1]!r}")
        self.i += 1
        return tok

    def value(self):
        kind, text = self.peek()
        if kind == "punct" and text == "{":
            self.i += 1
            return self.table_body(Table())
        if kind == "label":
            self.i += 1
            t = Table()
            t.label = text
            if text in self.labels:
                raise DumpError(f"table {text} is labelled twice")
            self.labels[text] = t
            return self.table_body(t)
        if kind == "ref":
            self.i += 1
            if text not in self.labels:
                raise DumpError(f"<table {text}> names no earlier table")
            return self.labels[text]
        if kind == "func":
            self.i += 1
            return FUNCTION
        if kind == "str":
            self.i += 1
            return _unquote(text)
        if kind == "num":
            self.i += 1
            return _number(text)
        if kind == "name" and text in ("true", "false"):
            self.i += 1
            return text == "true"
        if kind == "name" and text == "nil":
            self.i += 1
            return None
        raise DumpError(f"token {self.i}: a value cannot begin with {text!r}")

    def key(self):
        kind, text = self.peek()
        if kind == "punct" and text == "[":
            self.i += 1
            k = self.value()
            if isinstance(k, Table) or k is FUNCTION or k is None:
                raise DumpError("a key is not a text, number or boolean")
            self.take("punct", "]")
            self.take("punct", "=")
            return k, True
        if kind == "name" and self.peek(1) == ("punct", "=") and text not in ("true", "false", "nil"):
            self.i += 2
            return text, True
        return None, False

    def table_body(self, t):
        n = 0
        while True:
            if self.peek() == ("punct", "}"):
                self.i += 1
                return t
            k, keyed = self.key()
            v = self.value()
            if keyed:
                t[k] = v
            else:
                n += 1
                t[n] = v
            if self.peek()[0] == "punct" and self.peek()[1] in (",", ";"):
                self.i += 1
            elif self.peek() != ("punct", "}"):
                raise DumpError(f"token {self.i}: expected , or }} in a table, found {self.peek()[1]!r}")


_HEADER = re.compile(r'\A\s*_G((?:\[(?:"(?:[^"\\]|\\.)*"|\d+)\])*)\s*=\s*')
_HEADER_KEY = re.compile(r'\[(?:"((?:[^"\\]|\\.)*)"|(\d+))\]')


def header_path(text):
    """The path of the header line as a list of keys ("#Index" where the list position was)."""
    m = _HEADER.match(text)
    if not m:
        raise DumpError("the first line is not a _G[...] = assignment")
    return [(_unquote('"' + s + '"') if s is not None else int(d)) for s, d in _HEADER_KEY.findall(m.group(1))], m.end()


def loads(text):
    """(header path, value) of a dump text."""
    path, at = header_path(text)
    p = _Parser(text[at:])
    v = p.value()
    if p.peek()[0] != "eof":
        raise DumpError(f"text after the table: {p.peek()[1]!r}")
    return path, v


def loads_assignments(text):
    """The global assignments of a plain Lua data file (`name = {...}` one after another, comments
    allowed), by name."""
    p = _Parser(text)
    out = {}
    while p.peek()[0] != "eof":
        name = p.take("name")[1]
        p.take("punct", "=")
        out[name] = p.value()
    return out


def load(filename):
    with open(filename, encoding="utf-8") as f:
        return loads(f.read())


def plain(value, _seen=None):
    """The value as JSON-shaped Python: lists for 1..n tables, dicts with text keys otherwise.

    A function becomes True (present); a table met again inside itself becomes None.
    """
    if _seen is None:
        _seen = set()
    if value is FUNCTION:
        return True
    if not isinstance(value, Table):
        return value
    if id(value) in _seen:
        return None
    _seen.add(id(value))
    try:
        if value and value.is_list():
            return [plain(v, _seen) for v in value.values()]
        if not value:
            return {}
        return {_key_text(k): plain(v, _seen) for k, v in value.items()}
    finally:
        _seen.discard(id(value))


def _key_text(k):
    if isinstance(k, bool):
        return "true" if k else "false"
    return str(k)
