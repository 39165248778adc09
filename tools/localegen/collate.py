"""LC_COLLATE of a glibc locale source (the ISO 14651 table included) compiled into the weight tables of
the library's locale files for one code set.

glibc orders collating symbols, characters and collating elements in one list; the weight of a level
names entries of that list, and an entry's place in the list is its weight value. Here the weights of
the characters of one code set are ranked per pass into 14-bit values (2 and up; 1 marks an ignorable,
0x4000 an expansion, 0x8000 a weight shared by characters whose ties the character codes break), and
equal weight vectors share one row."""

import re

import source

IGNORE_WEIGHT = 1
EXPANSION = 0x4000
TIEBREAK = 0x8000
WEIGHT_MAX = 0x3FFF
EXPANSIONS_MAX = 0x4000
ROWS_MAX = 65536
ELEMENT_CHARS_MAX = 15
PASSES_MAX = 8
_NAME = re.compile(r'<[^>]*>')
_UCS = re.compile(r'^<U([0-9A-Fa-f]{4,8})>$')
_ELLIPSIS = ('..', '...', '....')


def _ucs(name):
    m = _UCS.match(name)
    return int(m.group(1), 16) if m else None


class _Order:
    """The ordered list of entries, as a doubly linked list so that reordering is cheap."""

    def __init__(self):
        self.next, self.prev = {}, {}
        self.head = self.tail = None

    def remove(self, name):
        if name not in self.next:
            return
        p, n = self.prev.pop(name), self.next.pop(name)
        if p is None:
            self.head = n
        else:
            self.next[p] = n
        if n is None:
            self.tail = p
        else:
            self.prev[n] = p

    def insert_after(self, anchor, name):
        self.remove(name)
        if anchor is None:
            n = self.head
            self.head = name
        else:
            n = self.next[anchor]
            self.next[anchor] = name
        self.prev[name], self.next[name] = anchor, n
        if n is None:
            self.tail = name
        else:
            self.prev[n] = name

    def __contains__(self, name):
        return name in self.next

    def ordinals(self):
        out, name, i = {}, self.head, 0
        while name is not None:
            out[name] = i
            name = self.next[name]
            i += 1
        return out


_parsed = {}


def rules_for(locale, locale_dir):
    """The parsed LC_COLLATE of a locale. A category that starts by copying another one starts from a
    copy of that one's parsed rules, so a table that many locales copy is parsed once per process."""
    key = (locale, locale_dir)
    if key in _parsed:
        return _parsed[key]
    src = source.load(locale, locale_dir)
    own = src.categories.get('LC_COLLATE')
    if own is None:
        raise source.SourceError('%s has no LC_COLLATE' % locale)
    rules = None
    first = own[0].split(None, 1) if own else []
    if first and first[0] == 'copy' and len(first) > 1:
        base = rules_for(first[1].strip().strip('"'), locale_dir)
        own = own[1:]
        if not own:
            _parsed[key] = base
            return base
        rules = base.copy()
    if rules is None:
        rules = Rules()
    lines = []
    for line in own:
        word = line.split(None, 1)
        if word[0] in ('copy', 'include') and len(word) > 1:
            lines.extend(source.category_lines(word[1].split(';')[0].strip().strip('"'), 'LC_COLLATE',
                                               locale_dir))
        else:
            lines.append((line, src.escape))
    rules.read(lines)
    _parsed[key] = rules
    return rules


class Rules:
    """The parsed LC_COLLATE: order, per-entry weights, collating elements and pass directions."""

    def __init__(self):
        self.order = _Order()
        self.weights = {}      # entry name -> list of per-level lists of names, or None for IGNORE
        self.elements = {}     # element name -> text
        self.directions = None
        self.direction_votes = {}

    def copy(self):
        other = Rules()
        other.order.next, other.order.prev = dict(self.order.next), dict(self.order.prev)
        other.order.head, other.order.tail = self.order.head, self.order.tail
        other.weights = dict(self.weights)
        other.elements = dict(self.elements)
        other.directions = list(self.directions) if self.directions else None
        other.direction_votes = dict(self.direction_votes)
        return other

    def read(self, lines):
        self._read(lines)
        self._ordinals = None

    def ordinals(self):
        if getattr(self, '_ordinals', None) is None:
            self._ordinals = self.order.ordinals()
        return self._ordinals

    def _read(self, lines):
        cursor = self.order.tail  # where the next entry goes
        skipping = []          # ifdef stack: True while a branch is skipped
        pending_ellipsis = None
        for line, escape in lines:
            word = line.split(None, 1)
            key, rest = word[0], (word[1] if len(word) > 1 else '')
            if key == 'ifdef' or key == 'ifndef':
                # No symbol is defined: "ifdef" branches are skipped, "ifndef" branches taken.
                skipping.append(key == 'ifdef')
                continue
            if key == 'else' and skipping:
                skipping[-1] = not skipping[-1]
                continue
            if key == 'endif' and skipping:
                skipping.pop()
                continue
            if any(skipping):
                continue
            if key in ('collating-symbol', 'script', 'define', 'symbol-equivalence',
                       'reorder-sections-after', 'reorder-sections-end', 'order_end', 'reorder-end'):
                continue
            if key == 'collating-element':
                m = re.match(r'(<[^>]+>)\s+from\s+"(.*)"', rest)
                if m:
                    self.elements[m.group(1)] = source.decode_string(m.group(2), escape)
                continue
            if key == 'order_start':
                dirs = [d.strip() for d in source.split_values(rest, escape)]
                if dirs and dirs[0].startswith('<'):
                    dirs = dirs[1:]
                if dirs:
                    # One direction per pass serves every section: the most common one wins.
                    key = tuple(2 if d.split(',')[0] == 'backward' else 1 for d in dirs)
                    self.direction_votes[key] = self.direction_votes.get(key, 0) + 1
                    self.directions = list(max(self.direction_votes, key=self.direction_votes.get))
                cursor = self.order.tail
                continue
            if key == 'reorder-after':
                anchor = rest.split()[0]
                anchor = _canonical(anchor) if anchor.startswith('<U') else anchor
                cursor = anchor if anchor in self.order else self.order.tail
                continue
            if key == 'UNDEFINED':
                continue
            if key in _ELLIPSIS:
                pending_ellipsis = (cursor, rest)
                continue
            if not key.startswith('<'):
                continue
            name = _canonical(key) if key.startswith('<U') else key
            weights = self._parse_weights(name, rest, escape)
            if pending_ellipsis is not None:
                self._fill_ellipsis(pending_ellipsis, name, escape)
                cursor = self.order.tail if cursor is None else cursor
                pending_ellipsis = None
            self.order.insert_after(cursor, name)
            cursor = name
            self.weights[name] = weights

    def _parse_weights(self, name, rest, escape):
        if not rest:
            return None  # the entry weighs itself on every level
        levels = []
        for token in source.split_values(rest, escape):
            if token == 'IGNORE':
                levels.append([])
            elif token in _ELLIPSIS:
                levels.append(['SELF'])
            else:
                names = [_canonical(n) if n.startswith('<U') else n for n in _NAME.findall(token)]
                levels.append(names if names else [name])
        return levels

    def _fill_ellipsis(self, pending, last_name, escape):
        cursor, rest = pending
        first, last = _ucs(cursor or ''), _ucs(last_name)
        if first is None or last is None or last <= first:
            return
        template = self._parse_weights('..', rest, escape)
        for u in range(first + 1, last):
            name = '<U%04X>' % u if u <= 0xFFFF else '<U%08X>' % u
            self.order.insert_after(cursor, name)
            cursor = name
            if template is not None:
                self.weights[name] = [[name if n == 'SELF' else n for n in level] for level in template]
            else:
                self.weights[name] = None


def _canonical(name):
    u = _ucs(name)
    if u is None:
        return name
    return '<U%04X>' % u if u <= 0xFFFF else '<U%08X>' % u


class Compiled:
    """What the locale file's LC_COLLATE section holds."""

    def __init__(self):
        self.table = {}        # character bytes -> row
        self.rows = []         # per row: tuple of pass weights
        self.directions = []
        self.elements = []     # (row, [wide characters])
        self.expansions = []   # [wide characters]
        self.max_weight = 0
        self.shape = None      # the code set whose characters key the table


def compile_rules(rules, charmap):
    ordinals = rules.ordinals()
    weights = rules.weights
    passes = min(len(rules.directions or [1]), PASSES_MAX)
    unknown = len(ordinals) + 1

    def ordinal(n):
        return ordinals.get(n, unknown)

    def level_values(name):
        """Per pass: a tuple of ordinals (more than one: an expansion; none: ignorable)."""
        w = weights.get(name)
        if w is None:
            return [(ordinals[name],)] * passes
        return [tuple(ordinal(n) for n in w[p]) if p < len(w) else () for p in range(passes)]

    # The collatable units of the code set that the rules list: its characters and the collating
    # elements it can spell. Characters the rules do not list sort after every listed one.
    units = {}   # key (bytes, or the element's name) -> (wide characters, entry name)
    for b, name in charmap.names().items():
        if name in ordinals:
            units[b] = ([int.from_bytes(b, 'big')], name)
    for ename, text in rules.elements.items():
        if ename not in ordinals or len(text) < 2 or len(text) > ELEMENT_CHARS_MAX:
            continue
        chars = [charmap.wchar(ord(c)) for c in text]
        if None not in chars:
            units[ename] = (chars, ename)
    values = {key: level_values(name) for key, (_, name) in units.items()}

    # Representatives of a primary weight: the characters that carry it alone, in list order; they
    # spell out expansions.
    reps = {}
    for _, key in sorted((ordinals[name], key) for key, (_, name) in units.items() if isinstance(key, bytes)):
        v = values[key]
        if v[0] and all(len(x) <= 1 for x in v):
            reps.setdefault(v[0][0], []).append((key, _case_name(weights.get(units[key][1]))))

    compiled = Compiled()
    expansion_index = {}
    unit_words = {}
    for key, v in values.items():
        if len(v[0]) > 1 and len(v[0]) <= ELEMENT_CHARS_MAX:
            chars = _spell(v[0], weights.get(units[key][1]), reps, units)
            if chars is not None:
                t = tuple(chars)
                idx = expansion_index.get(t)
                if idx is None and len(compiled.expansions) < EXPANSIONS_MAX:
                    idx = expansion_index[t] = len(compiled.expansions)
                    compiled.expansions.append(list(t))
                if idx is not None:
                    unit_words[key] = tuple(EXPANSION | idx for _ in range(passes))

    # Rank the weights of each pass over the units that do not expand. A multi-ordinal weight that
    # could not be spelled out ranks as one composite value.
    ranks = []
    for p in range(passes):
        ranked = [k for k in values if k not in unit_words and values[k][p]]
        distinct = sorted({values[k][p] for k in ranked})
        ideographic = {values[k][p] for k in ranked
                       if isinstance(k, bytes) and _ideograph(charmap.by_bytes[k])}
        ranks.append(_rank(distinct, ideographic))

    def word(p, val):
        return ranks[p][val] if val else IGNORE_WEIGHT

    unlisted = tuple(TIEBREAK | WEIGHT_MAX for _ in range(passes))
    row_index = {}

    def row_of(words):
        row = row_index.get(words)
        if row is None:
            row = row_index[words] = len(compiled.rows)
            compiled.rows.append(words)
        return row

    for key, (chars, _) in units.items():
        words = unit_words.get(key) or tuple(word(p, values[key][p]) for p in range(passes))
        row = row_of(words)
        if isinstance(key, bytes):
            compiled.table[key] = row
        else:
            compiled.elements.append((row, chars))
    other = None
    for b in charmap.by_bytes:
        if b not in compiled.table:
            if other is None:
                other = row_of(unlisted)
            compiled.table[b] = other
    if len(compiled.rows) > ROWS_MAX:
        raise ValueError('%d weight rows exceed %d' % (len(compiled.rows), ROWS_MAX))
    compiled.shape = charmap.name
    compiled.directions = (rules.directions or [1])[:passes]
    compiled.max_weight = max((w & WEIGHT_MAX for r in compiled.rows for w in r
                               if not w & EXPANSION), default=0)
    return compiled


def _ideograph(u):
    return 0x3400 <= u <= 0x9FFF or 0xF900 <= u <= 0xFAFF or 0x20000 <= u <= 0x3FFFF


def _rank(distinct, ideographic):
    """Weight words for the sorted distinct values of a pass: 2, 3, ... in order. When there are more
    values than 14 bits hold, one run of consecutive values shares a weight whose ties the character
    codes break; the run is the one with the most ideographs, whose code order is closest to their
    collation order. The largest weight stays free for the characters the rules do not list."""
    room = WEIGHT_MAX - 2                 # weights 2 .. WEIGHT_MAX - 1
    n = len(distinct)
    if n <= room:
        return {val: i + 2 for i, val in enumerate(distinct)}
    run = n - room + 1
    count = best = 0
    start = 0
    for i, val in enumerate(distinct):
        count += val in ideographic
        if i >= run:
            count -= distinct[i - run] in ideographic
        if i >= run - 1 and count > best:
            best, start = count, i - run + 1
    out = {}
    for i, val in enumerate(distinct):
        if i < start:
            out[val] = i + 2
        elif i < start + run:
            out[val] = TIEBREAK | (start + 2)
        else:
            out[val] = i - run + 3
    return out


def _case_name(levels):
    """Whether an entry's third level names a capital form."""
    if not levels or len(levels) < 3 or not levels[2]:
        return False
    return 'CAP' in levels[2][0]


def _spell(primaries, levels, reps, units):
    """The characters whose primaries make up an expanding weight, keeping capitals for capitals."""
    third = levels[2] if levels and len(levels) > 2 else []
    chars = []
    for i, primary in enumerate(primaries):
        cands = reps.get(primary)
        if not cands:
            return None
        want_cap = 'CAP' in (third[i] if i < len(third) else (third[0] if third else ''))
        key = next((k for k, cap in cands if cap == want_cap), cands[0][0])
        chars.append(units[key][0][0])
    return chars
