"""Tests of the locale data generator: the files it writes read back in the library's formats, hold
every character of their charmaps, convert as glibc's charmaps say, and carry the strings and the
collation order that glibc's own compiler (localedef) makes of the same sources."""

import functools
import gzip
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get('TSN_SOURCE_DIR', os.path.join(HERE, '..', '..'))
STAGE = os.environ.get('TSN_STAGE_DIR', os.path.join(SOURCE, 'build', 'test', 'stage'))
RIR = os.path.join(STAGE, 'rir')
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'localegen'))

import lcoread  # noqa: E402
import multitable  # noqa: E402

CHARMAPS = '/usr/share/i18n/charmaps'


def read_rows(name):
    with open(os.path.join(SOURCE, 'data', 'rir', name), encoding='ascii') as f:
        return [line.split() for line in f if line.strip() and not line.startswith('#')]


def registry():
    return {row[0]: int(row[1]) for row in read_rows('registry.txt')}


def installed_locales():
    reg = registry()
    return [(row[0], row[1], row[2], reg[row[2]], row[3]) for row in read_rows('locales.txt')
            if row[0] not in ('default', 'os')]


def os_locales():
    """The operating-system locales: (name, code set) of each "os" line."""
    return [(row[1], row[4]) for row in read_rows('locales.txt') if row[0] == 'os']


def lco_file(locale, number):
    return os.path.join(RIR, 'lc11', locale.lower(), '%04x.lco' % number)


_loaded = {}


def load_lco(locale, number):
    key = (locale, number)
    if key not in _loaded:
        with open(lco_file(locale, number), encoding='ascii') as f:
            _loaded[key] = lcoread.Locale(f.read())
    return _loaded[key]


@functools.lru_cache(maxsize=None)
def charmap(name):
    """bytes -> UCS of a glibc charmap, read here on its own (ranges included)."""
    out = {}
    with gzip.open(os.path.join(CHARMAPS, name + '.gz'), 'rt', encoding='ascii', errors='replace') as f:
        inside = False
        for line in f:
            if line.startswith('CHARMAP'):
                inside = True
            elif line.startswith('END CHARMAP'):
                break
            elif inside and line.startswith('<U'):
                names, seq = line.split()[:2]
                codes = [int(n, 16) for n in names.replace('<U', '').replace('>', '').split('..')]
                raw = bytes(int(h, 16) for h in seq.split('/x')[1:])
                value = int.from_bytes(raw, 'big')
                for i, u in enumerate(range(codes[0], codes[-1] + 1)):
                    out.setdefault((value + i).to_bytes(len(raw), 'big'), u)
    return out


class CodeTableText(unittest.TestCase):
    def roundtrip(self, entries, default, compress):
        text = multitable.U16.write(entries, default, compress)
        return lcoread.Table(lcoread.Stream(text), lcoread.u16)

    def test_random_tables_read_back_compressed_and_not(self):
        rng = random.Random(7)
        for trial in range(20):
            entries = {}
            for _ in range(rng.randrange(1, 400)):
                n = rng.randrange(1, 5)
                key = bytes([rng.randrange(0x80, 0x84)] * (n - 1) + [rng.randrange(256)])
                key = bytes([0x80 + n]) + key[1:] if n > 1 else bytes([rng.randrange(0x00, 0x80)])
                entries[key] = rng.choice([0, 1, 2, 0x8000 | trial, rng.randrange(65536)])
            for compress in (False, True):
                table = self.roundtrip(entries, 0, compress)
                self.assertEqual(table.elements, entries)
                self.assertEqual(table.longest, max(map(len, entries)))
                self.assertEqual(table.shortest, min(map(len, entries)))

    def test_single_byte_table_makes_every_byte_a_character(self):
        table = self.roundtrip({b'A': 5}, 0, False)
        self.assertEqual(len(table.elements), 256)
        self.assertEqual(table.elements[b'A'], 5)

    def test_run_of_equal_flags_is_one_repeat_run(self):
        flags = [0] * 256
        flags[0x20:0x25] = [4] * 5
        self.assertEqual(multitable._runs(flags, 0, multitable._hex2), '2000100504\n0000000\n')

    def test_colliding_keys_fail_in_both_orders(self):
        for entries in ({b'A': 1, b'AB': 2}, {b'AB': 2, b'A': 1}):
            with self.assertRaises(ValueError):
                multitable.build(entries, 0)


class GeneratedFiles(unittest.TestCase):
    def test_every_charmap_character_is_in_the_class_and_collation_trees(self):
        # One locale of each code set: the trees of a code set are the same in all its locales.
        seen = set()
        for locale, cmap, codeset, number, _ in installed_locales():
            if cmap in seen:
                continue
            seen.add(cmap)
            with self.subTest(locale=locale, codeset=codeset):
                loc = load_lco(locale, number)
                self.assertEqual(loc.codeset, codeset)
                chars = charmap(cmap)
                classes = loc.classes.elements
                for b in chars:
                    self.assertIn(b, classes, b.hex())
                longest = max(map(len, chars))
                self.assertEqual(loc.classes.longest, longest)
                if longest > 1:
                    # A multibyte tree holds the charmap's characters and nothing more.
                    self.assertEqual(set(classes), set(chars))
                if not loc.thai:
                    self.assertTrue(set(chars) <= set(loc.collation.elements))
                    self.assertLess(loc.max_row, 65536)
                    self.assertLessEqual(loc.passes, 8)
                    self.assertLessEqual(len(loc.expansions), 16384)
                    for row in loc.weights:
                        for w in row:
                            if w & 0x4000:
                                self.assertLess(w & 0x3FFF, len(loc.expansions))

    def test_classes_and_case_pairs_follow_glibc(self):
        loc = load_lco('tr_TR', registry()['8859-9'])
        cls = loc.classes.elements
        self.assertEqual(cls[b'A'] & 0x7, 0x5)          # upper, alpha
        self.assertEqual(cls[b'7'] & 0x208, 0x208)      # digit, xdigit
        self.assertEqual(cls[b' '] & 0x510, 0x510)      # space, blank, print
        pair = lambda b: loc.pairs[loc.case.elements[b]]
        self.assertEqual(pair(b'i'), (0xDD, ord('i')))  # i upper-cases to dotted capital I
        self.assertEqual(pair(b'I'), (ord('I'), 0xFD))  # I lower-cases to dotless i
        ja = load_lco('ja_JP', registry()['ujis'])
        names = dict((n, m) for m, n in ja.class_names)
        self.assertEqual(names['full_width'], 0x800)
        self.assertTrue(ja.classes.elements['あ'.encode('euc_jp')] & 0x800)
        self.assertFalse(ja.classes.elements[b'a'] & 0x800)
        # The case table keys every character of the code set; one without a counterpart has index 0.
        for l in (loc, ja):
            self.assertEqual(set(l.case.elements), set(l.classes.elements))
        self.assertEqual(loc.case.elements[b'7'], 0)
        self.assertEqual(ja.case.elements['あ'.encode('euc_jp')], 0)

    def test_registry_and_default_locale(self):
        with open(os.path.join(RIR, 'cm3', 'registry'), encoding='ascii') as f:
            text = f.read()
        self.assertIn('\nutf8 57372\n', text)
        self.assertTrue(text.endswith('\n'))
        with open(os.path.join(RIR, 'lc11', 'default.lco'), encoding='ascii') as a, \
                open(lco_file('en_US', 819), encoding='ascii') as b:
            self.assertEqual(a.read(), b.read())

    def test_operating_system_locales_are_written_under_os(self):
        for name, codeset in os_locales():
            with self.subTest(name=name):
                with open(os.path.join(RIR, 'lc11', 'os', name), encoding='ascii') as f:
                    self.assertEqual(lcoread.Locale(f.read()).codeset, codeset)


class Conversions(unittest.TestCase):
    def test_conversion_files_map_what_the_charmaps_share(self):
        reg = registry()
        for src, src_cs, tgt, tgt_cs in read_rows('conversions.txt'):
            for a, a_cs, b, b_cs in ((src, src_cs, tgt, tgt_cs), (tgt, tgt_cs, src, src_cs)):
                with self.subTest(source=a, target=b):
                    path = os.path.join(RIR, 'cv9', '%04x%04x.cvo' % (reg[a_cs], reg[b_cs]))
                    named = os.path.join(RIR, 'cv9', '%s_%s.cvo' % (a_cs, b_cs))
                    self.assertEqual(os.path.realpath(named), os.path.realpath(path))
                    with open(path, encoding='ascii') as f:
                        cv = lcoread.Conversion(f.read())
                    ca, cb = charmap(a), charmap(b)
                    back = {}
                    for bytes_b, u in cb.items():
                        back.setdefault(u, bytes_b)
                    self.assertEqual(cv.source_max, max(map(len, ca)))
                    self.assertEqual(cv.target_max, max(map(len, cb)))
                    worst = 1.0
                    for bytes_a, u in ca.items():
                        flags, out = cv.table.elements[bytes_a]
                        if u in back:
                            self.assertEqual(out, back[u], bytes_a.hex())
                            self.assertTrue(flags & 0x10)
                            self.assertEqual(bool(flags & 0x08), u == 0)
                            worst = max(worst, len(out) / len(bytes_a))
                        else:
                            self.assertLess(flags, 8, bytes_a.hex())
                    self.assertAlmostEqual(cv.factor, worst, places=5)


# --- comparison with glibc's own compiler --------------------------------------------------------

GLIBC_ITEMS = {
    # nl_langinfo item of Python's locale module -> where the generated file keeps it
    'D_T_FMT': ('time', 'd_t_fmt'), 'D_FMT': ('time', 'd_fmt'), 'T_FMT': ('time', 't_fmt'),
    'T_FMT_AMPM': ('time', 't_fmt_ampm'), 'AM_STR': ('time', 'am'), 'PM_STR': ('time', 'pm'),
    'ERA_D_FMT': ('time', 'era_d_fmt'), 'ERA_D_T_FMT': ('time', 'era_d_t_fmt'),
    'ERA_T_FMT': ('time', 'era_t_fmt'), 'RADIXCHAR': ('numeric', 'decimal_point'),
    'THOUSEP': ('numeric', 'thousands_sep'), 'YESEXPR': ('messages', 0), 'NOEXPR': ('messages', 1),
}
GLIBC_CONV = ('int_curr_symbol', 'currency_symbol', 'mon_decimal_point', 'mon_thousands_sep',
              'positive_sign', 'negative_sign', 'int_frac_digits', 'frac_digits', 'p_cs_precedes',
              'p_sep_by_space', 'n_cs_precedes', 'n_sep_by_space', 'p_sign_posn', 'n_sign_posn')

_GLIBC_DUMP = r'''
import functools, json, locale, sys
name, codec = sys.argv[1], sys.argv[2]
locale.setlocale(locale.LC_ALL, name)
raw = lambda s: s.encode(codec, 'surrogateescape').hex()
items = {k: raw(locale.nl_langinfo(getattr(locale, k))) for k in json.loads(sys.argv[3])}
for i in range(1, 8):
    items['DAY_%d' % i] = raw(locale.nl_langinfo(getattr(locale, 'DAY_%d' % i)))
    items['ABDAY_%d' % i] = raw(locale.nl_langinfo(getattr(locale, 'ABDAY_%d' % i)))
for i in range(1, 13):
    items['MON_%d' % i] = raw(locale.nl_langinfo(getattr(locale, 'MON_%d' % i)))
    items['ABMON_%d' % i] = raw(locale.nl_langinfo(getattr(locale, 'ABMON_%d' % i)))
conv = locale.localeconv()
conv = {k: (raw(v) if isinstance(v, str) else v) for k, v in conv.items()}
words = [w for w in json.loads(sys.argv[4])]
order = sorted(words, key=functools.cmp_to_key(locale.strcoll))
print(json.dumps({'items': items, 'conv': conv, 'order': order}))
'''

# Words whose order shows passes, case, accents, expansions, ignorables and the locales' reorderings.
WORDS = {
    'latin': ['a', 'A', 'b', 'B', 'ab', 'Ab', 'aB', 'äb', 'Äb', 'ac', 'ae', 'AE', 'co-op', 'coop', 'co op',
              'côte', 'cote', 'Côte', 'coté', '10', '9', '1', 'resume', 'résumé', 'Resume', 'x', 'é', 'e',
              'E', 'É', 'zebra', 'Zebra', 'n', 'ñ', 'o', 'ña', 'nz'],
    'es': ['n', 'ñ', 'o', 'ña', 'nz', 'oa', 'N', 'Ñ', 'ch', 'cz', 'd'],
    'pl': ['l', 'ł', 'm', 'lz', 'ła', 'ma', 'z', 'ź', 'ż', 'za', 'źa', 'Ł', 'L'],
    'tr': ['i', 'ı', 'I', 'İ', 'h', 'j', 'ia', 'ıa', 'ib', 'ıb', 'c', 'ç', 'd'],
    'ru': ['а', 'б', 'я', 'А', 'Я', 'ё', 'е', 'ж', 'a', 'z'],
    'utf8': ['a', 'B', 'α', 'β', 'я', 'а', 'ä', 'z', '中', '日', 'あ', 'ア', '1', '-'],
    'ja': ['あ', 'い', 'ア', 'イ', 'a', 'A', '漢', '字', '1', '１', 'ａ'],
    'zh': ['中', '国', '人', '啊', '阿', '一', 'b', 'A'],
    'ko': ['가', '나', '각', '다', 'a', '하'],
}
GLIBC_CASES = [  # locale, glibc charmap, code set, Python codec, words
    ('en_US', 'ISO-8859-1', '8859-1', 'latin-1', 'latin'),
    ('de_DE', 'ISO-8859-1', '8859-1', 'latin-1', 'latin'),
    ('es_ES', 'ISO-8859-1', '8859-1', 'latin-1', 'es'),
    ('pl_PL', 'ISO-8859-2', '8859-2', 'iso8859-2', 'pl'),
    ('tr_TR', 'ISO-8859-9', '8859-9', 'iso8859-9', 'tr'),
    ('ru_RU', 'ISO-8859-5', '8859-5', 'iso8859-5', 'ru'),
    ('ja_JP', 'EUC-JP', 'ujis', 'euc_jp', 'ja'),
    ('zh_CN', 'GB2312', 'gb', 'gb2312', 'zh'),
    ('ko_KR', 'UTF-8', 'utf8', 'utf-8', 'ko'),
    ('en_US', 'UTF-8', 'utf8', 'utf-8', 'utf8'),
]


def weight_sequence(loc, data, p):
    """The weights of one pass of a string, as the library's collation engine delivers them:
    elements matched first, expansions in place of their character, ignorables skipped."""
    table, rows = loc.collation.elements, loc.weights
    units, i = [], 0
    chars = []
    while i < len(data):
        for n in range(1, 5):
            if data[i:i + n] in table:
                chars.append((data[i:i + n], int.from_bytes(data[i:i + n], 'big')))
                i += n
                break
        else:
            raise ValueError('not a character at %d' % i)
    j = 0
    while j < len(chars):
        for row, element in loc.elements:
            if [c for _, c in chars[j:j + len(element)]] == element:
                units.append((row, 1))
                j += len(element)
                break
        else:
            units.append((table[chars[j][0]], chars[j][1]))
            j += 1
    out = []
    for row, tie in units:
        w = rows[row][p]
        if w & 0x4000:
            for c in loc.expansions[w & 0x3FFF]:
                b = c.to_bytes(4, 'big').lstrip(b'\0') or b'\0'
                w2 = rows[table[b]][p]
                if w2 != 1:
                    out.append((w2, c))
        elif w != 1:
            out.append((w, tie))
    return out[::-1] if loc.directions[p] == 2 else out


def collate(loc, a, b):
    for p in range(loc.passes):
        sa, sb = weight_sequence(loc, a, p), weight_sequence(loc, b, p)
        for (wa, ta), (wb, tb) in zip(sa, sb):
            if wa & 0x3FFF != wb & 0x3FFF:
                return -1 if wa & 0x3FFF < wb & 0x3FFF else 1
            if wa & 0x8000 and ta != tb:
                return -1 if ta < tb else 1
        if len(sa) != len(sb):
            return -1 if len(sa) < len(sb) else 1
    return 0


@unittest.skipUnless(subprocess.run(['which', 'localedef'], capture_output=True).returncode == 0,
                     'glibc localedef is not installed')
class SameAsGlibc(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def glibc(self, locale, cmap, codec, words):
        name = '%s.%s' % (locale, cmap)
        subprocess.run(['localedef', '-c', '-i', locale, '-f', cmap, os.path.join(self.tmp.name, name)],
                       capture_output=True)
        env = dict(os.environ, LOCPATH=self.tmp.name)
        out = subprocess.run([sys.executable, '-c', _GLIBC_DUMP, name, codec, json.dumps(list(GLIBC_ITEMS)),
                              json.dumps(words)], env=env, capture_output=True, text=True, check=True)
        return json.loads(out.stdout)

    def test_strings_and_order_equal_glibcs(self):
        reg = registry()
        for locale, cmap, codeset, codec, words in GLIBC_CASES:
            with self.subTest(locale=locale, codeset=codeset):
                loc = load_lco(locale, reg[codeset])
                words = WORDS[words]
                g = self.glibc(locale, cmap, codec, words)
                sections = {'time': loc.time, 'numeric': loc.numeric, 'messages': loc.messages}
                for item, (section, key) in GLIBC_ITEMS.items():
                    self.assertEqual(sections[section][key].hex(), g['items'][item], item)
                for i in range(7):
                    self.assertEqual(loc.time['day'][i].hex(), g['items']['DAY_%d' % (i + 1)])
                    self.assertEqual(loc.time['abday'][i].hex(), g['items']['ABDAY_%d' % (i + 1)])
                for i in range(12):
                    self.assertEqual(loc.time['mon'][i].hex(), g['items']['MON_%d' % (i + 1)])
                    self.assertEqual(loc.time['abmon'][i].hex(), g['items']['ABMON_%d' % (i + 1)])
                for key in GLIBC_CONV:
                    ours = loc.monetary[key]
                    ours = ours.hex() if isinstance(ours, bytes) else (127 if ours == 2147483647 else ours)
                    self.assertEqual(ours, g['conv'][key], key)
                self.assertEqual(loc.numeric['grouping'], g['conv']['grouping'][:len(loc.numeric['grouping'])])
                self.assertEqual(loc.monetary['mon_grouping'],
                                 g['conv']['mon_grouping'][:len(loc.monetary['mon_grouping'])])
                encoded = {w.encode(codec): w for w in words}
                ours = sorted(encoded, key=functools.cmp_to_key(lambda a, b: collate(loc, a, b)))
                self.assertEqual([encoded[w] for w in ours], g['order'])


if __name__ == '__main__':
    unittest.main()
