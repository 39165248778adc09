"""Reads glibc locale sources (/usr/share/i18n/locales/NAME): the logical lines of one category, with
comments, continuation lines, "copy" and "include" resolved, and the values of a line (strings and
symbolic character names turned into text, numbers into ints)."""

import os
import re

CATEGORIES = ('LC_CTYPE', 'LC_COLLATE', 'LC_NUMERIC', 'LC_MONETARY', 'LC_TIME', 'LC_MESSAGES')
_UCS = re.compile(r'<U([0-9A-Fa-f]{4,8})>')


class SourceError(Exception):
    pass


class LocaleSource:
    """One locale source file split into its categories' logical lines."""

    def __init__(self, name, directory):
        self.name = name
        self.directory = directory
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            raise SourceError('no locale source %s' % path)
        with open(path, encoding='utf-8', errors='replace') as f:
            raw = f.read().split('\n')
        self.comment = '%'
        self.escape = '\\'
        self.categories = {}
        self._split(raw)

    def _logical_lines(self, raw):
        """Physical lines joined where one ends with the escape character, then without comments
        (a string may go on across a continuation, so comments are stripped after joining)."""
        pending = None
        for line in raw:
            if pending is None:
                stripped = line.strip()
                if not stripped or stripped[0] == self.comment:
                    continue
                word = stripped.split(None, 1)
                if word[0] == 'comment_char' and len(word) > 1:
                    self.comment = word[1].strip()[0]
                    continue
                if word[0] == 'escape_char' and len(word) > 1:
                    self.escape = word[1].strip()[0]
                    continue
                text = line
            else:
                text = pending + line
            tail = text.rstrip()
            if tail.endswith(self.escape) and not tail.endswith(self.escape * 2):
                pending = tail[:-1]
                continue
            pending = None
            text = strip_comment(text, self.comment, self.escape).strip()
            if text:
                yield text

    def _split(self, raw):
        current = None
        for line in self._logical_lines(raw):
            if current is None:
                if line in CATEGORIES:
                    current = line
                    self.categories[current] = []
                elif line.split()[0] in CATEGORIES:
                    current = line.split()[0]
                    self.categories[current] = []
                continue
            if line.startswith('END ') and line.split()[1] == current:
                current = None
                continue
            self.categories[current].append(line)


def strip_comment(line, comment, escape):
    """The line without its comment: the comment character outside a string ends it."""
    if '"' not in line and escape not in line:
        cut = line.find(comment)
        return line if cut < 0 else line[:cut]
    out = []
    in_string = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == escape and i + 1 < len(line):
            out.append(c + line[i + 1])
            i += 2
            continue
        if c == '"':
            in_string = not in_string
        elif c == comment and not in_string:
            break
        out.append(c)
        i += 1
    return ''.join(out)


_sources = {}


def load(name, directory):
    key = (name, directory)
    if key not in _sources:
        _sources[key] = LocaleSource(name, directory)
    return _sources[key]


_lines = {}


def category_lines(name, category, directory, depth=0):
    key = (name, category, directory)
    if key not in _lines:
        _lines[key] = _category_lines(name, category, directory, depth)
    return _lines[key]


def _category_lines(name, category, directory, depth):
    """The lines of a category, with a leading "copy" replaced by the copied category's lines and
    "include" lines replaced by the included file's lines (glibc allows additions after a copy)."""
    if depth > 16:
        raise SourceError('copy chain too deep at %s' % name)
    src = load(name, directory)
    if category not in src.categories:
        raise SourceError('%s has no %s' % (name, category))
    out = []
    for line in src.categories[category]:
        word = line.split(None, 1)
        if word[0] in ('copy', 'include') and len(word) > 1:
            target = word[1].split(';')[0].strip().strip('"')
            out.extend(category_lines(target, category, directory, depth + 1))
        else:
            out.append((line, src.escape))
    return out


def decode_string(text, escape):
    """The text of a quoted string: symbolic names <Uxxxx> become characters, an escaped character
    stands for itself, other characters are themselves."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '<':
            end = text.find('>', i)
            m = _UCS.fullmatch(text[i:end + 1]) if end > 0 else None
            if m:
                out.append(chr(int(m.group(1), 16)))
                i = end + 1
                continue
        if c == escape and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def split_values(rest, escape):
    """The ';'-separated values of a line, outside strings."""
    if '"' not in rest and escape not in rest:
        return [v.strip() for v in rest.split(';')]
    values, cur, in_string, i = [], [], False, 0
    while i < len(rest):
        c = rest[i]
        if c == escape and i + 1 < len(rest):
            cur.append(rest[i:i + 2])
            i += 2
            continue
        if c == '"':
            in_string = not in_string
        if c == ';' and not in_string:
            values.append(''.join(cur).strip())
            cur = []
        else:
            cur.append(c)
        i += 1
    values.append(''.join(cur).strip())
    return values


def value(token, escape):
    """A string value (text), a number (int) or a bare symbolic name (text)."""
    if token.startswith('"') and token.endswith('"') and len(token) >= 2:
        return decode_string(token[1:-1], escape)
    if re.fullmatch(r'-?\d+', token):
        return int(token)
    return decode_string(token, escape)


def keywords(lines):
    """keyword -> list of values for a category's lines (the last definition of a keyword wins)."""
    out = {}
    for line, escape in lines:
        word = line.split(None, 1)
        rest = word[1] if len(word) > 1 else ''
        out[word[0]] = [value(v, escape) for v in split_values(rest, escape)] if rest else []
    return out
