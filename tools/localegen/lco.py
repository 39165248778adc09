"""Writes a locale object file (.lco): the header, the code-set name and the six category sections, in
the layout the locale library's reader reads (zodado/locale/lcoformat.h)."""

import collate
import multitable
import source

FILE_TYPE = 'FILE_TYPE=locale_object'
COMPILER_VERSION = 'COMPILER_VERSION=11'
CSNAME_MAX = 21
GROUP_MAX = 15
STRING_MAX = 4096
LIST_MAX = 256
UNSET = 2147483647
MONETARY_INTS = ('int_frac_digits', 'frac_digits', 'p_cs_precedes', 'p_sep_by_space', 'n_cs_precedes',
                 'n_sep_by_space', 'p_sign_posn', 'n_sign_posn')


def string(b):
    if len(b) > STRING_MAX:
        raise ValueError('string of %d bytes' % len(b))
    return '%d %s\n' % (len(b), b.hex()) if b else '0\n'


def group(values):
    """Group sizes; a list that starts with -1 (no grouping at all) is written empty."""
    values = [v for v in values if isinstance(v, int)][:GROUP_MAX]
    if values and values[0] == -1:
        values = []
    return ' '.join(str(v) for v in [len(values)] + values) + '\n'


def string_list(items):
    items = items[:LIST_MAX]
    return '%d\n' % len(items) + ''.join(string(b) for b in items)


def ctype_section(ct, charmap):
    out = ['### LC_CTYPE\n']
    out.append(multitable.U16.write(ct.class_table(charmap), 0, shape=charmap.name))
    classes = ct.local_classes(charmap)
    out.append('%d\n' % len(classes))
    out.extend('%d %s\n' % (mask, name) for name, mask in classes)
    table, pairs, factor = ct.case_table(charmap)
    out.append(multitable.U16.write(table, 0, shape=charmap.name))
    out.append('%d' % len(pairs))
    out.extend('\n%08x %08x' % p for p in pairs)
    # The rest of the line after the last pair is the case growth factor.
    out.append(' %g\n' % factor)
    return ''.join(out)


def collate_section(compiled):
    """compiled: a collate.Compiled, or None for the Thai rule."""
    if compiled is None:
        return '### LC_COLLATE\nthai_smo\n'
    c = compiled
    out = ['### LC_COLLATE\nas_specified\n']
    out.append(multitable.U16.write(c.table, 0, shape=c.shape))
    out.append('0 %d %d %d %d %d\n' % (len(c.rows) - 1, len(c.directions), len(c.elements),
                                       len(c.expansions), c.max_weight))
    out.append(''.join('%04x' % d for d in c.directions) + '\n')
    for row, chars in c.elements:
        out.append('%x%04x%s\n' % (len(chars), row, ''.join(' %08x' % w for w in chars)))
    for chars in c.expansions:
        out.append('%x%s\n' % (len(chars), ''.join(' %08x' % w for w in chars)))
    for words in c.rows:
        out.append(' '.join('%04x' % w for w in words) + '\n')
    return ''.join(out)


def _first(kw, key, default=None):
    v = kw.get(key)
    return v[0] if v else default


def numeric_section(kw, enc):
    return ''.join(['### LC_NUMERIC\n', string(enc(_first(kw, 'decimal_point', '.'))),
                    string(enc(_first(kw, 'thousands_sep', ''))), group(kw.get('grouping', [])),
                    string(b''), string(b'-')])


def monetary_section(kw, enc):
    out = ['### LC_MONETARY\n']
    for key in ('int_curr_symbol', 'currency_symbol', 'mon_decimal_point', 'mon_thousands_sep'):
        out.append(string(enc(_first(kw, key, ''))))
    out.append(group(kw.get('mon_grouping', [])))
    out.append(string(enc(_first(kw, 'positive_sign', ''))))
    out.append(string(enc(_first(kw, 'negative_sign', ''))))
    ints = []
    for key in MONETARY_INTS:
        v = _first(kw, key)
        ints.append(v if isinstance(v, int) and v != -1 else UNSET)
    out.append(' '.join(str(v) for v in ints) + '\n')
    return ''.join(out)


def era_string(era):
    """glibc's "direction:offset:start:end:name:format" with the library's second era name (empty)
    put between the name and the year format."""
    parts = era.split(':')
    if len(parts) < 6:
        return era
    return ':'.join(parts[:5] + [''] + [':'.join(parts[5:])])


def time_section(kw, enc):
    out = ['### LC_TIME\n', 'gregorian\n']
    strings = lambda key, n=None: [enc(s) for s in kw.get(key, [])][:n]
    for key in ('abday', 'day'):
        items = strings(key, 7)
        items += [b''] * (7 - len(items))
        out.extend(string(b) for b in items)
    out.append(string_list(strings('abmon')))
    out.append(string_list(strings('mon')))
    am_pm = kw.get('am_pm', ['', ''])
    for value in (_first(kw, 'd_t_fmt', ''), _first(kw, 'd_fmt', ''), _first(kw, 't_fmt', ''),
                  am_pm[0] if am_pm else '', am_pm[1] if len(am_pm) > 1 else '',
                  _first(kw, 't_fmt_ampm', '')):
        out.append(string(enc(value)))
    out.append(string_list([enc(era_string(e)) for e in kw.get('era', []) if isinstance(e, str)]))
    for key in ('era_d_fmt', 'era_t_fmt', 'era_d_t_fmt'):
        out.append(string(enc(_first(kw, key, ''))))
    out.append(string_list(strings('alt_digits')))
    return ''.join(out)


def messages_section(kw, enc):
    return '### LC_MESSAGES\n' + ''.join(
        string(enc(_first(kw, key, ''))) for key in ('yesexpr', 'noexpr', 'yesstr', 'nostr'))


def header(csname, origin):
    """Four header lines (the fourth says where the data came from), then the code-set name."""
    if not 0 < len(csname) <= CSNAME_MAX:
        raise ValueError('code-set name %r' % csname)
    return '%s\n%s\nHEADER_LINES=4\nSOURCE=%s\n%s\n' % (FILE_TYPE, COMPILER_VERSION, origin, csname)


def write(csname, ct, charmap, ctype_text, collate_text, locale, locale_dir):
    """The whole file; ctype_text and collate_text are the first two sections (ctype_section,
    collate_section)."""
    enc = lambda text: ct.encode(str(text), charmap)
    kw = {c: source.keywords(source.category_lines(locale, c, locale_dir))
          for c in ('LC_NUMERIC', 'LC_MONETARY', 'LC_TIME', 'LC_MESSAGES')}
    origin = 'glibc %s %s' % (locale, charmap.name)
    return ''.join([header(csname, origin), ctype_text, collate_text,
                    numeric_section(kw['LC_NUMERIC'], enc), monetary_section(kw['LC_MONETARY'], enc),
                    time_section(kw['LC_TIME'], enc), messages_section(kw['LC_MESSAGES'], enc)])
