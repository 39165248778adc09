#!/usr/bin/env python3
"""Generates the locale library's data files from glibc's locale sources and charmaps.

    localegen.py locales  --list LIST --job JOB --outdir DIR [--cache DIR]
    localegen.py lco      LOCALE CHARMAP CODESET OUTFILE [--cache DIR] [--thai]
    localegen.py cvo      --list LIST --outdir DIR
    localegen.py registry SOURCE OUTFILE
    localegen.py outputs  --list LIST --conversions LIST [--job JOB]

"locales" writes the locale files of one job of data/rir/locales.txt under DIR (lc11/ll_tt/XXXX.lco,
lc11/default.lco for the line marked "default", lc11/os/<name> for the operating-system locales of the
"os" lines); "lco" compiles any one glibc locale into one file;
"cvo" writes the conversion files of data/rir/conversions.txt (cv9/SSSSTTTT.cvo, each with a link
cv9/<source name>_<target name>.cvo for opening by code-set names); "registry" writes the
code-set registry; "outputs" prints the files the other commands write, one a line, relative to DIR.
The glibc sources are read from --locales and --charmaps (default /usr/share/i18n/...). The compiled
collation tables are cached in --cache by the hash of their source, the code set and this tool."""

import argparse
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import charmap as charmaps  # noqa: E402
import collate  # noqa: E402
import ctype  # noqa: E402
import cvo  # noqa: E402
import lco  # noqa: E402
import source  # noqa: E402

LOCALE_DIR = '/usr/share/i18n/locales'
CHARMAP_DIR = '/usr/share/i18n/charmaps'
REGISTRY_NAME_MAX = 21
CS_UNKNOWN = 0xE000
REGISTRY = os.path.join(HERE, '..', '..', 'data', 'rir', 'registry.txt')


def _tool_hash():
    h = hashlib.sha256()
    for name in sorted(os.listdir(HERE)):
        if name.endswith('.py'):
            with open(os.path.join(HERE, name), 'rb') as f:
                h.update(f.read())
    return h.hexdigest()


class Registry:
    def __init__(self, path):
        self.numbers = {}
        with open(path, encoding='ascii') as f:
            for line in f:
                word = line.split()
                if len(word) >= 2 and not word[0].startswith('#'):
                    self.numbers.setdefault(word[0].lower(), int(word[1]) & 0xFFFF)

    def number(self, name):
        try:
            return self.numbers[name.lower()]
        except KeyError:
            raise SystemExit('localegen: code set %r is not in the registry' % name)


def lco_path(locale, number):
    return os.path.join('lc11', locale[:5].lower(), '%04x.lco' % number)


def lco_os_path(name):
    """An operating-system locale's file: lc11/os/<name>, which a locale name "os/<name>" loads."""
    if not name or '/' in name or name.startswith('.'):
        raise ValueError('not an operating-system locale name: %r' % name)
    return os.path.join('lc11', 'os', name)


def cvo_path(src, tgt):
    return os.path.join('cv9', '%04x%04x.cvo' % (src, tgt))


def cvo_named_path(src_cs, tgt_cs):
    """The name under which the library opens a conversion by code-set names: source, '_', target."""
    return os.path.join('cv9', '%s_%s.cvo' % (src_cs, tgt_cs))


def _link(path, target):
    """path becomes a symbolic link to target, a file of the same folder."""
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    tmp = '%s.%d' % (path, os.getpid())
    if os.path.lexists(tmp):
        os.remove(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, path)


def cvo_outputs(reg, src_cs, tgt_cs):
    """The files of one line of the conversion list, each numbered file followed by its named link."""
    a, b = reg.number(src_cs), reg.number(tgt_cs)
    return [(cvo_path(a, b), cvo_named_path(src_cs, tgt_cs)), (cvo_path(b, a), cvo_named_path(tgt_cs, src_cs))]


def read_list(path):
    with open(path, encoding='ascii') as f:
        return [line.split() for line in f if line.strip() and not line.lstrip().startswith('#')]


class Generator:
    def __init__(self, args):
        self.locale_dir = args.locales
        self.charmap_dir = args.charmaps
        self.cache = args.cache
        self.tool = _tool_hash()
        self._ctypes = {}
        self._ctype_sections = {}
        self._collates = {}

    def charmap(self, name):
        return charmaps.load(name, self.charmap_dir)

    def ctype(self, locale):
        lines = source.category_lines(locale, 'LC_CTYPE', self.locale_dir)
        key = hashlib.sha256('\n'.join(line for line, _ in lines).encode()).hexdigest()
        if key not in self._ctypes:
            self._ctypes[key] = ctype.Ctype(locale, self.locale_dir)
        return self._ctypes[key]

    def collate_text(self, locale, cmap, thai):
        if thai:
            return lco.collate_section(None)
        lines = source.category_lines(locale, 'LC_COLLATE', self.locale_dir)
        h = hashlib.sha256()
        h.update(self.tool.encode())
        h.update(cmap.name.encode())
        for line, escape in lines:
            h.update(escape.encode() + line.encode() + b'\n')
        key = h.hexdigest()
        text = self._collates.get(key)
        path = os.path.join(self.cache, key + '.collate') if self.cache else None
        if text is None and path and os.path.exists(path):
            with open(path, encoding='ascii') as f:
                text = f.read()
        if text is None:
            text = lco.collate_section(collate.compile_rules(collate.rules_for(locale, self.locale_dir), cmap))
            if path:
                os.makedirs(self.cache, exist_ok=True)
                tmp = '%s.%d' % (path, os.getpid())
                with open(tmp, 'w', encoding='ascii') as f:
                    f.write(text)
                os.replace(tmp, path)
        self._collates[key] = text
        return text

    def ctype_text(self, locale, ct, cmap):
        """The LC_CTYPE section, shared by the locales whose classes and case mappings are the same
        (they differ only in transliterations, which the section does not hold)."""
        lines, depth = [], 0
        for line, _ in source.category_lines(locale, 'LC_CTYPE', self.locale_dir):
            word = line.split(None, 1)[0]
            depth += (word == 'translit_start') - (word == 'translit_end')
            if depth == 0 and word != 'translit_end':
                lines.append(line)
        key = (hashlib.sha256('\n'.join(lines).encode()).hexdigest(), cmap.name)
        if key not in self._ctype_sections:
            self._ctype_sections[key] = lco.ctype_section(ct, cmap)
        return self._ctype_sections[key]

    def lco(self, locale, charmap_name, codeset, thai=False):
        cmap = self.charmap(charmap_name)
        ct = self.ctype(locale)
        return lco.write(codeset, ct, cmap, self.ctype_text(locale, ct, cmap),
                         self.collate_text(locale, cmap, thai), locale, self.locale_dir)


def _write(path, text):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    tmp = '%s.%d' % (path, os.getpid())
    with open(tmp, 'w', encoding='ascii') as f:
        f.write(text)
    os.replace(tmp, path)


def _locale_files(rows, reg, job=None):
    """The locale files of a job: {(locale, charmap, code set, collation): [paths relative to DIR]}. A
    locale line gives lc11/ll_tt/XXXX.lco, and lc11/default.lco too for the locale the "default" line
    names; an "os" line gives lc11/os/<name>. Files of the same compilation share one text."""
    default = next(((row[1], row[2]) for row in rows if row[0] == 'default'), None)
    files = {}
    for row in rows:
        if row[0] == 'default':
            continue
        if row[0] == 'os':
            name, locale, cmap, codeset, coll, row_job = row[1:7]
            paths = [lco_os_path(name)]
        else:
            locale, cmap, codeset, coll, row_job = row[:5]
            paths = [lco_path(locale, reg.number(codeset))]
            if default == (locale, codeset):
                paths.append(os.path.join('lc11', 'default.lco'))
        if job is None or row_job == job:
            files.setdefault((locale, cmap, codeset, coll), []).extend(paths)
    return files


def cmd_locales(args):
    gen, reg = Generator(args), Registry(args.registry)
    for (locale, cmap, codeset, coll), paths in _locale_files(read_list(args.list), reg, args.job).items():
        reg.number(codeset)
        text = gen.lco(locale, cmap, codeset, coll == 'thai')
        for path in paths:
            _write(os.path.join(args.outdir, path), text)


def cmd_lco(args):
    Registry(args.registry).number(args.codeset)
    _write(args.outfile, Generator(args).lco(args.locale, args.charmap, args.codeset, args.thai))


def cmd_cvo(args):
    gen, reg = Generator(args), Registry(args.registry)
    for src, src_cs, tgt, tgt_cs in read_list(args.list):
        a, b = gen.charmap(src), gen.charmap(tgt)
        texts = (cvo.write(a, b), cvo.write(b, a))
        for (numbered, named), text in zip(cvo_outputs(reg, src_cs, tgt_cs), texts):
            _write(os.path.join(args.outdir, numbered), text)
            _link(os.path.join(args.outdir, named), os.path.basename(numbered))


def cmd_registry(args):
    """Copies the registry source after checking every entry against what the library's reader takes."""
    with open(args.source, encoding='ascii') as f:
        text = f.read()
    for n, line in enumerate(text.split('\n'), 1):
        word = line.split()
        if not word or word[0].startswith('#'):
            continue
        if len(word) < 2 or len(word[0]) > REGISTRY_NAME_MAX or not word[1].isdigit() \
                or not 0 <= int(word[1]) <= 0xFFFF or int(word[1]) == CS_UNKNOWN:
            raise ValueError('%s:%d: not a registry entry: %r' % (args.source, n, line))
    if not text.endswith('\n'):
        raise ValueError('%s: the last entry has no newline' % args.source)
    _write(args.outfile, text)


def cmd_outputs(args):
    reg = Registry(args.registry)
    out = []
    if args.list:
        for paths in _locale_files(read_list(args.list), reg, args.job).values():
            out += paths
    if args.conversions:
        for _, src_cs, _, tgt_cs in read_list(args.conversions):
            for pair in cvo_outputs(reg, src_cs, tgt_cs):
                out += pair
    print('\n'.join(out))


def main(argv):
    p = argparse.ArgumentParser(prog='localegen', description=__doc__.split('\n')[0])
    p.add_argument('--locales', default=LOCALE_DIR, help='glibc locale sources')
    p.add_argument('--charmaps', default=CHARMAP_DIR, help='glibc charmaps')
    p.add_argument('--registry', default=REGISTRY, help='code-set registry source')
    p.add_argument('--cache', default=None, help='cache of compiled collation tables')
    sub = p.add_subparsers(dest='command', required=True)
    s = sub.add_parser('locales')
    s.add_argument('--list', required=True)
    s.add_argument('--job', default=None)
    s.add_argument('--outdir', required=True)
    s.set_defaults(run=cmd_locales)
    s = sub.add_parser('lco')
    s.add_argument('locale')
    s.add_argument('charmap')
    s.add_argument('codeset')
    s.add_argument('outfile')
    s.add_argument('--thai', action='store_true', help="use the library's Thai collation rule")
    s.set_defaults(run=cmd_lco)
    s = sub.add_parser('cvo')
    s.add_argument('--list', required=True)
    s.add_argument('--outdir', required=True)
    s.set_defaults(run=cmd_cvo)
    s = sub.add_parser('registry')
    s.add_argument('source')
    s.add_argument('outfile')
    s.set_defaults(run=cmd_registry)
    s = sub.add_parser('outputs')
    s.add_argument('--list')
    s.add_argument('--conversions')
    s.add_argument('--job', default=None)
    s.set_defaults(run=cmd_outputs)
    args = p.parse_args(argv)
    try:
        args.run(args)
    except (source.SourceError, ValueError, OSError) as e:
        print('localegen: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
