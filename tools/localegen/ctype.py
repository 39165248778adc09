"""LC_CTYPE of a glibc locale source mapped onto a code set: the class mask of every character, the
locale-defined classes, the case pairs, and the transliterations that let strings of the other
categories be written in a code set that lacks some of their characters."""

import bisect
import re

import source

STANDARD = {'upper': 0x1, 'lower': 0x2, 'alpha': 0x4, 'digit': 0x8, 'space': 0x10, 'cntrl': 0x20,
            'punct': 0x40, 'graph': 0x80, 'print': 0x100, 'xdigit': 0x200, 'blank': 0x400}
# Locale-defined classes take the bits above the standard ones: 0x800 shifted by their bit number.
LOCAL_BITS = 5
FULL_WIDTH = 'full_width'
_RANGE = re.compile(r'^<U([0-9A-Fa-f]+)>\.\.(?:\((\d+)\)\.\.)?<U([0-9A-Fa-f]+)>$')
_PAIR = re.compile(r'\(\s*(\S+?)\s*,\s*(\S+?)\s*\)')


def _char(token, escape):
    text = source.decode_string(token.strip().strip('"'), escape)
    return ord(text) if len(text) == 1 else None


def _members(values_text, escape):
    """The characters of a class list as ranges (first, last, step)."""
    out = []
    for token in source.split_values(values_text, escape):
        token = token.strip()
        m = _RANGE.match(token)
        if m:
            out.append((int(m.group(1), 16), int(m.group(3), 16), int(m.group(2) or 1)))
        elif token:
            c = _char(token, escape)
            if c is not None:
                out.append((c, c, 1))
    return out


def _in_charmap(ranges, charmap):
    """The UCS values of the charmap that the ranges hold."""
    codes = charmap.sorted_ucs()
    out = set()
    for lo, hi, step in ranges:
        if lo == hi:
            if lo in charmap.by_ucs:
                out.add(lo)
            continue
        i, j = bisect.bisect_left(codes, lo), bisect.bisect_right(codes, hi)
        out.update(u for u in codes[i:j] if (u - lo) % step == 0)
    return out


class Ctype:
    def __init__(self, locale, locale_dir):
        self.classes = {}          # class name -> set of UCS values
        self.local_order = []      # locale-defined class names, as declared
        self.toupper, self.tolower = {}, {}
        self.translit = {}         # UCS value -> list of replacement strings
        self._class_tables = {}
        self._read(source.category_lines(locale, 'LC_CTYPE', locale_dir), locale_dir)
        self._imply()

    def _read(self, lines, locale_dir):
        translit_depth = 0
        for line, escape in lines:
            word = line.split(None, 1)
            key, rest = word[0], (word[1] if len(word) > 1 else '')
            if key == 'translit_start':
                translit_depth += 1
            elif key == 'translit_end':
                translit_depth -= 1
            elif translit_depth > 0:
                self._translit_entry(key, rest, escape)
            elif key in STANDARD or key in self.local_order:
                self.classes.setdefault(key, []).extend(_members(rest, escape))
            elif key == 'class':
                name, _, members = rest.partition(';')
                name = name.strip().strip('"')
                self._declare(name)
                self.classes.setdefault(name, []).extend(_members(members, escape))
            elif key == 'charclass':
                for name in source.split_values(rest, escape):
                    self._declare(name.strip())
            elif key in ('toupper', 'tolower'):
                table = self.toupper if key == 'toupper' else self.tolower
                for a, b in _PAIR.findall(rest):
                    ca, cb = _char(a, escape), _char(b, escape)
                    if ca is not None and cb is not None:
                        table[ca] = cb

    def _declare(self, name):
        if name and name not in self.local_order and name not in STANDARD:
            self.local_order.append(name)

    def _translit_entry(self, key, rest, escape):
        src = source.decode_string(key.strip('"'), escape)
        if len(src) != 1 or not rest:
            return
        choices = [source.value(v, escape) for v in source.split_values(rest, escape)]
        # The locale's own entries come before those of the files it includes: the first one stays.
        self.translit.setdefault(ord(src), [c for c in choices if isinstance(c, str)])

    def _imply(self):
        # The classes that POSIX makes supersets of others.
        c = {k: self.classes.setdefault(k, []) for k in STANDARD}
        c['alpha'] += c['upper'] + c['lower']
        c['xdigit'] += c['digit']
        c['space'] += c['blank']
        c['graph'] += c['alpha'] + c['digit'] + c['xdigit'] + c['punct']
        c['print'] += c['graph'] + [(0x20, 0x20, 1)]

    def local_classes(self, charmap):
        """(name, mask) of the locale-defined classes that get a bit: "full_width" (the charmap's
        double-width characters) first, then the locale's own in declaration order."""
        names = ([FULL_WIDTH] if charmap.wide else []) + [n for n in self.local_order]
        return [(n, 0x800 << b) for b, n in enumerate(names[:LOCAL_BITS])]

    def class_table(self, charmap):
        """bytes -> class mask for every character of the code set."""
        key = charmap.name
        if key in self._class_tables:
            return self._class_tables[key]
        members = {}
        for name, mask in STANDARD.items():
            for u in _in_charmap(self.classes[name], charmap):
                members[u] = members.get(u, 0) | mask
        for name, mask in self.local_classes(charmap):
            chars = charmap.wide if name == FULL_WIDTH else _in_charmap(self.classes.get(name, ()), charmap)
            for u in chars:
                members[u] = members.get(u, 0) | mask
        table = self._class_tables[key] = {b: members.get(u, 0) for b, u in charmap.by_bytes.items()}
        return table

    def case_table(self, charmap):
        """(bytes -> pair index, pairs, growth factor). A pair is (upper form, lower form) as wide
        characters of the code set; a character without a mapping in one direction maps to itself.
        Every character of the code set is keyed, those without a case counterpart by index 0: the
        reader takes a character the table lacks for an invalid one."""
        index, pairs = {}, []
        table = dict.fromkeys(charmap.by_bytes, 0)
        factor = 1.0
        for b, u in charmap.by_bytes.items():
            up, low = self.toupper.get(u), self.tolower.get(u)
            up_b = charmap.by_ucs.get(up) if up is not None else None
            low_b = charmap.by_ucs.get(low) if low is not None else None
            if up_b is None and low_b is None:
                continue
            pair = (int.from_bytes(up_b or b, 'big'), int.from_bytes(low_b or b, 'big'))
            i = index.get(pair)
            if i is None:
                pairs.append(pair)
                i = index[pair] = len(pairs)
            table[b] = i
            for mapped in (up_b, low_b):
                if mapped is not None and len(mapped) > len(b):
                    factor = max(factor, len(mapped) / len(b))
        return table, pairs, factor

    def encode(self, text, charmap):
        """A locale string in the code set: characters the code set lacks are replaced by the first
        transliteration it can hold, else by '?'."""
        out = bytearray()
        for ch in text:
            b = charmap.by_ucs.get(ord(ch))
            if b is None:
                b = self._translit(ord(ch), charmap, 0)
            out += b
        return bytes(out)

    def _translit(self, u, charmap, depth):
        for choice in self.translit.get(u, ()):
            enc = bytearray()
            for ch in choice:
                b = charmap.by_ucs.get(ord(ch))
                if b is None and depth < 3:
                    b = self._translit(ord(ch), charmap, depth + 1) or None
                if b is None:
                    break
                enc += b
            else:
                return bytes(enc)
        return b'?' if depth == 0 else b''
