"""A reader of the locale library's file formats for the tests of the generator, written from the
formats' description and independent of the generator's own code: code tables in their text form,
locale object files and conversion object files."""

import re


class Stream:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def line(self):
        end = self.text.find('\n', self.pos)
        end = len(self.text) if end < 0 else end + 1
        s = self.text[self.pos:end]
        self.pos = end
        return s

    def ws(self):
        while self.pos < len(self.text) and self.text[self.pos] in ' \t\n\r\v\f':
            self.pos += 1

    def int(self):
        self.ws()
        m = re.compile(r'[-+]?\d+').match(self.text, self.pos)
        if not m:
            raise ValueError('no number at %d' % self.pos)
        self.pos = m.end()
        return int(m.group())

    def hex(self, n):
        s = self.text[self.pos:self.pos + n]
        if len(s) != n:
            raise ValueError('file ends inside a field')
        self.pos += n
        return int(s, 16)

    def string(self):
        n = self.int()
        data = b''
        if n > 0:
            if self.text[self.pos] != ' ':
                raise ValueError('no blank after a string length')
            self.pos += 1
            data = bytes(self.hex(2) for _ in range(n))
        self.ws()
        return data

    def group(self):
        n = self.int()
        return [self.int() for _ in range(n)]

    def strings(self):
        return [self.string() for _ in range(self.int())]


class Table:
    """A code table read back: element of each complete key, and the key lengths."""

    def __init__(self, stream, read_element):
        self.longest = stream.int()
        self.shortest = stream.int()
        self.flags = stream.int()
        stream.ws()
        self.default = read_element(stream)
        stream.ws()
        self.elements = {}
        if self.flags & 2:
            nf, nd = stream.int(), stream.int()
            stream.ws()
            shared_flags = [self._array(stream, lambda s: s.hex(2), 0) for _ in range(nf)]
            shared_data = [self._array(stream, read_element, self.default) for _ in range(nd)]
            self._node(stream, b'', lambda: self._shared(stream, shared_flags, shared_data))
        else:
            self._node(stream, b'', lambda: self._plain(stream, read_element))

    def _array(self, stream, read, empty):
        values = [empty] * 256
        while True:
            first, count, repeat = stream.hex(2), stream.hex(3), stream.hex(3)
            if count == 0:
                stream.ws()
                return values
            block = [read(stream) for _ in range(count)]
            stream.ws()
            for r in range(repeat):
                for i, v in enumerate(block):
                    values[first + r * count + i] = v

    def _plain(self, stream, read_element):
        has_flags, has_data = stream.int(), stream.int()
        stream.ws()
        flags = self._array(stream, lambda s: s.hex(2), 0) if has_flags else [0] * 256
        data = self._array(stream, read_element, self.default) if has_data else None
        return flags, data

    def _shared(self, stream, shared_flags, shared_data):
        has_flags, has_data, fi, di = stream.int(), stream.int(), stream.int(), stream.int()
        stream.ws()
        return (shared_flags[fi] if has_flags else [0] * 256), (shared_data[di] if has_data else None)

    def _node(self, stream, prefix, read_node):
        flags, data = read_node()
        for b in range(256):
            if flags[b] == 4:
                self.elements[prefix + bytes([b])] = data[b] if data else self.default
        for b in range(256):
            if flags[b] == 1:
                self._node(stream, prefix + bytes([b]), read_node)


def u16(stream):
    return stream.hex(4)


def conversion_element(stream):
    flags = stream.hex(2)
    return flags, bytes(stream.hex(2) for _ in range(flags & 7))


def _header(stream, file_type, version):
    if stream.line() != file_type + '\n' or stream.line() != version + '\n':
        raise ValueError('not a %s file' % file_type)
    n = int(stream.line().split('=', 1)[1])
    for _ in range(n - 3):
        stream.line()


class Locale:
    def __init__(self, text):
        s = Stream(text)
        _header(s, 'FILE_TYPE=locale_object', 'COMPILER_VERSION=11')
        s.ws()
        self.codeset = s.line().rstrip('\n')
        self._expect(s, '### LC_CTYPE\n')
        self.classes = Table(s, u16)
        self.class_names = [(s.int(), (s.ws(), s.line().strip())[1]) for _ in range(s.int())]
        self.case = Table(s, u16)
        self.pairs = [None] + [(s.ws() or s.hex(8), s.ws() or s.hex(8)) for _ in range(s.int())]
        self.case_factor = float(s.line().strip() or 4.0)
        self._expect(s, '### LC_COLLATE\n')
        kind = s.line()
        self.thai = kind == 'thai_smo\n'
        if not self.thai:
            assert kind == 'as_specified\n', kind
            self.collation = Table(s, u16)
            (self.codepoint_order, self.max_row, self.passes, n_elements, n_expansions,
             self.max_weight) = [s.int() for _ in range(6)]
            s.ws()
            self.directions = [s.hex(4) for _ in range(self.passes)]
            self.elements = []
            for _ in range(n_elements):
                s.ws()
                k, row = s.hex(1), s.hex(4)
                self.elements.append((row, [s.ws() or s.hex(8) for _ in range(k)]))
            self.expansions = []
            for _ in range(n_expansions):
                s.ws()
                k = s.hex(1)
                self.expansions.append([s.ws() or s.hex(8) for _ in range(k)])
            self.weights = [[s.ws() or s.hex(4) for _ in range(self.passes)] for _ in range(self.max_row + 1)]
        self._expect(s, '### LC_NUMERIC\n')
        self.numeric = dict(decimal_point=s.string(), thousands_sep=s.string(), grouping=s.group(),
                            num_positive_sign=s.string(), num_negative_sign=s.string())
        self._expect(s, '### LC_MONETARY\n')
        m = {}
        for key in ('int_curr_symbol', 'currency_symbol', 'mon_decimal_point', 'mon_thousands_sep'):
            m[key] = s.string()
        m['mon_grouping'] = s.group()
        m['positive_sign'], m['negative_sign'] = s.string(), s.string()
        for key in ('int_frac_digits', 'frac_digits', 'p_cs_precedes', 'p_sep_by_space', 'n_cs_precedes',
                    'n_sep_by_space', 'p_sign_posn', 'n_sign_posn'):
            m[key] = s.int()
        self.monetary = m
        self._expect(s, '### LC_TIME\n')
        t = {'calendar': s.line().strip()}
        t['abday'] = [s.string() for _ in range(7)]
        t['day'] = [s.string() for _ in range(7)]
        t['abmon'], t['mon'] = s.strings(), s.strings()
        for key in ('d_t_fmt', 'd_fmt', 't_fmt', 'am', 'pm', 't_fmt_ampm'):
            t[key] = s.string()
        t['era'] = s.strings()
        for key in ('era_d_fmt', 'era_t_fmt', 'era_d_t_fmt'):
            t[key] = s.string()
        t['alt_digits'] = s.strings()
        self.time = t
        self._expect(s, '### LC_MESSAGES\n')
        self.messages = [s.string() for _ in range(4)]

    @staticmethod
    def _expect(s, marker):
        s.ws()
        line = s.line()
        if line != marker:
            raise ValueError('expected %r, found %r' % (marker, line))


class Conversion:
    def __init__(self, text):
        s = Stream(text)
        _header(s, 'FILE_TYPE=codeset_conversion_object', 'COMPILER_VERSION=9')
        self.source_stateful, self.target_stateful = s.int(), s.int()
        s.ws()
        for _ in range(4):
            n = s.hex(1)
            for _ in range(n):
                s.hex(2)
            s.ws()
        (self.target_min, self.target_max, _, _, self.source_min, self.source_max,
         self.no_table) = [s.int() for _ in range(7)]
        s.ws()
        self.factor = float(re.compile(r'\S+').match(s.text, s.pos).group())
        s.pos += len(str(s.text[s.pos:].split()[0]))
        self.table = Table(s, conversion_element)
