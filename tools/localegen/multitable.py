"""Writes the text form of the locale library's byte-keyed code tables (multi tables): a tree keyed by
the bytes of a character, one level per byte, at most four levels, holding one element per character.

Elements are ints; the caller's element writer turns one into its text. Identical flag and data arrays
are shared in the compressed form, and the text of each distinct array is made once per process."""

INVALID, MORE, COMPLETE = 0, 1, 4
MARK_COMPLETE, COMPRESSED = 0x1, 0x2


class _Node:
    __slots__ = ('flags', 'data', 'children')

    def __init__(self):
        self.flags = [INVALID] * 256
        self.data = None
        self.children = {}


_shapes = {}


def build(entries, default, shape=None):
    """The tree of a mapping bytes -> element. Keys must be 1..4 bytes and prefix-free.

    Tables keyed by the same characters (every character of one code set) share their byte tree: with
    a shape name, the tree of flags is made once and each further table only gets its data."""
    if shape is not None and shape in _shapes:
        nodes, longest, shortest = _shapes[shape]
        copies = {prefix: _Node() for prefix in nodes}
        for prefix, node in nodes.items():
            copy = copies[prefix]
            copy.flags = node.flags
            copy.children = {b: copies[prefix + bytes([b])] for b in node.children}
        for key, element in entries.items():
            if element != default:
                node = copies[key[:-1]]
                if node.data is None:
                    node.data = [default] * 256
                node.data[key[-1]] = element
        return copies[b''], longest, shortest
    root = _Node()
    nodes = {b'': root}   # node of each key prefix

    def node_of(prefix):
        node = nodes.get(prefix)
        if node is None:
            parent = node_of(prefix[:-1])
            b = prefix[-1]
            if parent.flags[b] == COMPLETE:
                raise ValueError('key %s.. collides with a shorter one' % prefix.hex())
            node = nodes[prefix] = parent.children[b] = _Node()
            parent.flags[b] = MORE
        return node

    for key, element in entries.items():
        if not 1 <= len(key) <= 4:
            raise ValueError('key of %d bytes' % len(key))
        node = node_of(key[:-1])
        last = key[-1]
        if node.flags[last] == MORE:
            raise ValueError('key %s collides with a longer one' % key.hex())
        node.flags[last] = COMPLETE
        if element != default:
            if node.data is None:
                node.data = [default] * 256
            node.data[last] = element
    lengths = {len(k) for k in entries}
    longest, shortest = (max(lengths), min(lengths)) if lengths else (0, 4)
    if longest <= 1 and shortest == 1:
        # A single-byte code set: every byte value is a character.
        root.flags = [COMPLETE] * 256
    if shape is not None:
        _shapes[shape] = (nodes, longest, shortest)
    return root, longest, shortest


def _runs(values, empty, put):
    """The run text of one 256-entry array (see the library's code-table reader)."""
    out = []
    i = 0
    while i < 256:
        if values[i] == empty:
            i += 1
            continue
        s = i
        v = values[s]
        if s + 3 < 256 and values[s + 1] == v and values[s + 2] == v and values[s + 3] == v:
            j = s + 4
            while j < 256 and values[j] == v:
                j += 1
            out.append('%02x%03x%03x%s\n' % (s, 1, j - s, put(v)))
            i = j
            continue
        # A literal run: up to the last non-empty entry before four equal entries or the end.
        j = s + 1
        last = s
        while j < 256:
            w = values[j]
            if j + 3 < 256 and values[j + 1] == w and values[j + 2] == w and values[j + 3] == w:
                break
            if w != empty:
                last = j
            j += 1
        out.append('%02x%03x%03x%s\n' % (s, last - s + 1, 1, ''.join(put(x) for x in values[s:last + 1])))
        i = last + 1
    out.append('0000000\n')
    return ''.join(out)


def _hex2(v):
    return '%02x' % v


class Writer:
    """Writes tables whose elements the given function turns into text; arrays met before are not
    encoded again."""

    def __init__(self, put_element):
        self.put = put_element
        self._flag_text = {}
        self._data_text = {}

    def flag_text(self, flags):
        key = bytes(flags)
        text = self._flag_text.get(key)
        if text is None:
            text = self._flag_text[key] = _runs(flags, INVALID, _hex2)
        return text

    def data_text(self, data, default):
        key = (tuple(data), default)
        text = self._data_text.get(key)
        if text is None:
            text = self._data_text[key] = _runs(data, default, self.put)
        return text

    def write(self, entries, default, compress=True, shape=None):
        root, longest, shortest = build(entries, default, shape)
        flags = MARK_COMPLETE | (COMPRESSED if compress else 0)
        out = ['%d %d %d %s\n' % (longest, shortest, flags, self.put(default))]
        if compress:
            self._compressed(root, default, out)
        else:
            self._plain(root, default, out)
        return ''.join(out)

    def _plain(self, node, default, out):
        out.append('1 %d\n' % (node.data is not None))
        out.append(self.flag_text(node.flags))
        if node.data is not None:
            out.append(self.data_text(node.data, default))
        for b in sorted(node.children):
            self._plain(node.children[b], default, out)

    def _compressed(self, root, default, out):
        flag_index, data_index = {}, {}
        flag_list, data_list = [], []
        lines = []

        def visit(node):
            fkey = bytes(node.flags)
            fi = flag_index.get(fkey)
            if fi is None:
                fi = flag_index[fkey] = len(flag_list)
                flag_list.append(node.flags)
            di = 0
            if node.data is not None:
                dkey = tuple(node.data)
                di = data_index.get(dkey)
                if di is None:
                    di = data_index[dkey] = len(data_list)
                    data_list.append(node.data)
            lines.append('1 %d %u %u\n' % (node.data is not None, fi, di))
            for b in sorted(node.children):
                visit(node.children[b])

        visit(root)
        out.append('%d %d\n' % (len(flag_list), len(data_list)))
        out.extend(self.flag_text(f) for f in flag_list)
        out.extend(self.data_text(d, default) for d in data_list)
        out.extend(lines)


def put_u16(v):
    return '%04x' % v


U16 = Writer(put_u16)
