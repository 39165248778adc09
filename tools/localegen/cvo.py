"""Writes a code-set conversion object (.cvo): the characters of a source charmap joined on their UCS
values with those of a target charmap, as a code table from source bytes to target bytes."""

import multitable

FILE_TYPE = 'FILE_TYPE=codeset_conversion_object'
COMPILER_VERSION = 'COMPILER_VERSION=9'
MAPPED = 0x10
TERMINATOR = 0x08


def _element_text(element):
    flags, target = element
    return '%02x%s' % (flags, target.hex())


_WRITER = multitable.Writer(_element_text)
_UNMAPPED = (0, b'')


def table(src, tgt):
    """source bytes -> (flags, target bytes) for every source character; characters the target
    lacks stay unmapped (the converter refuses them)."""
    out = {}
    for b, u in src.by_bytes.items():
        t = tgt.by_ucs.get(u)
        if t is None:
            out[b] = _UNMAPPED
        else:
            out[b] = (MAPPED | (TERMINATOR if u == 0 else 0) | len(t), t)
    return out


def write(src, tgt):
    mapping = table(src, tgt)
    factor = max((len(t) / len(b) for b, (f, t) in mapping.items() if f), default=1.0)
    body = ['%s\n%s\nHEADER_LINES=4\nSOURCE=glibc %s to %s\n' % (FILE_TYPE, COMPILER_VERSION, src.name, tgt.name),
            # stateful source and target, the four shift sequences (none), target lengths, two
            # reserved values, source lengths, the no-table flag, the expansion factor
            '0 0\n0 0 0 0\n%d %d 0 0 %d %d 0 %g\n' % (tgt.min_len, tgt.max_len, src.min_len, src.max_len, factor),
            _WRITER.write(mapping, _UNMAPPED, compress=src.max_len > 1, shape=src.name)]
    return ''.join(body)
