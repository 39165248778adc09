"""Reads a glibc charmap (/usr/share/i18n/charmaps/NAME.gz): every character's byte sequence and its
UCS value, the display widths of its WIDTH section, and its shortest and longest character."""

import gzip
import os
import re

_LINE = re.compile(r'^<U([0-9A-Fa-f]+)>(?:\.\.<U([0-9A-Fa-f]+)>)?\s+((?:/x[0-9a-fA-F]{2})+)')
_WIDTH = re.compile(r'^<U([0-9A-Fa-f]+)>(?:\.\.\.<U([0-9A-Fa-f]+)>)?\s+(\d+)')


class Charmap:
    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.by_ucs = {}      # UCS value -> bytes (the first sequence the charmap gives it)
        self.by_bytes = {}    # bytes -> UCS value
        self.wide = set()     # UCS values of characters two columns wide
        self._sorted = None
        self._names = None
        self._read()

    def _read(self):
        opener = gzip.open if self.path.endswith('.gz') else open
        with opener(self.path, 'rt', encoding='ascii', errors='replace') as f:
            lines = f.read().split('\n')
        section = None
        width_ranges = []
        for line in lines:
            if line.startswith('CHARMAP'):
                section = 'charmap'
                continue
            if line.startswith('END CHARMAP') or line.startswith('END WIDTH'):
                section = None
                continue
            if line.startswith('WIDTH'):
                section = 'width'
                continue
            if section == 'charmap':
                m = _LINE.match(line)
                if m:
                    self._add(int(m.group(1), 16), int(m.group(2) or m.group(1), 16),
                              bytes(int(h, 16) for h in m.group(3).split('/x')[1:]))
            elif section == 'width':
                m = _WIDTH.match(line)
                if m and int(m.group(3)) == 2:
                    width_ranges.append((int(m.group(1), 16), int(m.group(2) or m.group(1), 16)))
        self._set_wide(width_ranges)
        lengths = [len(b) for b in self.by_bytes]
        self.min_len = min(lengths)
        self.max_len = max(lengths)

    def _add(self, first, last, seq):
        # A range names consecutive code points whose byte sequences count up from the first one.
        value = int.from_bytes(seq, 'big')
        for ucs in range(first, last + 1):
            b = value.to_bytes(len(seq), 'big')
            value += 1
            if ucs not in self.by_ucs:
                self.by_ucs[ucs] = b
            self.by_bytes.setdefault(b, ucs)

    def _set_wide(self, ranges):
        # A WIDTH range runs over the byte sequences between those of its two ends (in a multibyte
        # charmap the code points of a range are not consecutive).
        for first, last in ranges:
            lo, hi = self.by_ucs.get(first), self.by_ucs.get(last)
            if lo is None or hi is None:
                continue
            if self.name == 'UTF-8' or len(lo) != len(hi):
                self.wide.update(u for u in range(first, last + 1) if u in self.by_ucs)
                continue
            for b, u in self.by_bytes.items():
                if len(b) == len(lo) and lo <= b <= hi:
                    self.wide.add(u)

    def names(self):
        """bytes -> the symbolic name <Uxxxx> of the character."""
        if self._names is None:
            self._names = {b: ('<U%04X>' % u if u <= 0xFFFF else '<U%08X>' % u)
                           for b, u in self.by_bytes.items()}
        return self._names

    def sorted_ucs(self):
        if self._sorted is None:
            self._sorted = sorted(self.by_ucs)
        return self._sorted

    def encode(self, text):
        """The code set's bytes of a string of UCS values, or None when a character is missing."""
        out = bytearray()
        for ch in text:
            b = self.by_ucs.get(ord(ch))
            if b is None:
                return None
            out += b
        return bytes(out)

    def wchar(self, ucs):
        """A character as the library's wide character: its bytes packed big-endian."""
        b = self.by_ucs.get(ucs)
        return None if b is None else int.from_bytes(b, 'big')


_cache = {}


def load(name, directory):
    key = (name, directory)
    if key not in _cache:
        path = os.path.join(directory, name + '.gz')
        if not os.path.exists(path):
            path = os.path.join(directory, name)
        _cache[key] = Charmap(name, path)
    return _cache[key]
