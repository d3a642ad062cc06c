#!/usr/bin/env python3
"""Writes src/unicode_tables.cc from the Unicode Character Database, or,
with --check, fails where the file there is not what the data gives.

  tests/unicode_tables.py [--check] [UCD folder, /usr/share/unicode]

Debian's unicode-data package puts the database in /usr/share/unicode."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, '..', 'src', 'unicode_tables.cc')


def records(path):
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(';')]


def code_points(field):
    if '..' in field:
        first, last = field.split('..')
        return range(int(first, 16), int(last, 16) + 1)
    return [int(field, 16)]


def version(ucd):
    with open(os.path.join(ucd, 'DerivedCoreProperties.txt'), encoding='utf-8') as f:
        first = f.readline()
    # "# DerivedCoreProperties-15.0.0.txt"
    return first.split('-', 1)[1].rsplit('.txt', 1)[0]


def property_set(path, name):
    found = set()
    for fields in records(path):
        if fields[1] == name:
            found.update(code_points(fields[0]))
    return found


def unicode_data(ucd):
    """Each code point's general category and simple uppercase mapping;
    ranges given by their first and last lines."""
    category, upper = {}, {}
    first = None
    for fields in records(os.path.join(ucd, 'UnicodeData.txt')):
        c = int(fields[0], 16)
        if fields[1].endswith(', First>'):
            first = c
            continue
        for point in (range(first, c + 1) if fields[1].endswith(', Last>') else [c]):
            category[point] = fields[2]
        if fields[12]:
            upper[c] = int(fields[12], 16)
    return category, upper


def ranges(points):
    out = []
    for c in sorted(points):
        if out and c == out[-1][1] + 1:
            out[-1][1] = c
        else:
            out.append([c, c])
    return out


def case_runs(upper):
    """Runs of code points, every step-th from first to last, whose
    uppercase is delta away."""
    runs = []
    for c in sorted(upper):
        delta = upper[c] - c
        if runs:
            first, last, d, step = runs[-1]
            if d == delta and ((step == 0 and c - last in (1, 2)) or (step and c == last + step)):
                runs[-1] = [first, c, d, step or c - last]
                continue
        runs.append([c, c, delta, 0])
    return [[first, last, d, step or 1] for first, last, d, step in runs]


def table(name, kind, rows, per_line):
    lines = ['const %s %s[] = {' % (kind, name)]
    cells = ['{%s}' % ', '.join(cell) for cell in rows]
    for i in range(0, len(cells), per_line):
        lines.append('\t' + ', '.join(cells[i:i + per_line]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def hexed(c):
    return '0x%04X' % c


def generate(ucd):
    category, upper = unicode_data(ucd)
    ignorable = property_set(os.path.join(ucd, 'DerivedCoreProperties.txt'),
                             'Default_Ignorable_Code_Point')
    bidi_controls = property_set(os.path.join(ucd, 'PropList.txt'), 'Bidi_Control')
    separators = {c for c, cat in category.items() if cat in ('Zl', 'Zp')}
    spaces = {c for c, cat in category.items() if cat == 'Zs'} - {0x20}
    unseen = ignorable | bidi_controls | separators | spaces

    bases = set(property_set(os.path.join(ucd, 'PropList.txt'), 'Ideographic'))
    for fields in records(os.path.join(ucd, 'StandardizedVariants.txt')):
        bases.add(int(fields[0].split()[0], 16))
    for fields in records(os.path.join(ucd, 'emoji', 'emoji-variation-sequences.txt')):
        bases.add(int(fields[0].split()[0], 16))

    unseen_rows = [(hexed(a), hexed(b)) for a, b in ranges(unseen)]
    base_rows = [(hexed(a), hexed(b)) for a, b in ranges(bases)]
    case_rows = [(hexed(a), hexed(b), str(d), str(s)) for a, b, d, s in case_runs(upper)]
    return '''// Written by tests/unicode_tables.py from the Unicode Character Database
// %(version)s: do not edit by hand, run that script again.

#include "unicode_tables.h"

#include <algorithm>
#include <iterator>

namespace {

struct code_range {
	std::uint32_t first, last;
};

// Default_Ignorable_Code_Point, Bidi_Control, the line and paragraph
// separators (Zl, Zp), and the spaces (Zs) but U+0020.
%(unseen)s

// What a variation selector can follow: the first characters of the
// standardized and the emoji variation sequences, and the ideographs.
%(bases)s

struct case_run {
	std::uint32_t first, last;
	int delta, step;
};

// The simple uppercase mappings: every step-th code point from first to
// last has its uppercase delta away.
%(cases)s

template <class Row, std::size_t n>
const Row *row_of(const Row (&rows)[n], std::uint32_t c)
{
	const Row *row = std::upper_bound(std::begin(rows), std::end(rows), c,
	    [](std::uint32_t x, const Row &r) { return x < r.first; });
	if (row == std::begin(rows) || c > row[-1].last)
		return nullptr;
	return row - 1;
}

} // namespace

const char unicode_version[] = "%(version)s";

bool is_unseen_character(std::uint32_t c)
{
	return row_of(unseen, c) != nullptr;
}

bool takes_variation(std::uint32_t c)
{
	return row_of(variation_bases, c) != nullptr;
}

std::uint32_t upper_case_beyond_ascii(std::uint32_t c)
{
	const case_run *run = row_of(upper_cases, c);
	if (run == nullptr || (c - run->first) %% static_cast<std::uint32_t>(run->step) != 0)
		return c;
	return static_cast<std::uint32_t>(static_cast<std::int64_t>(c) + run->delta);
}
''' % {
        'version': version(ucd),
        'unseen': table('unseen', 'code_range', unseen_rows, 4),
        'bases': table('variation_bases', 'code_range', base_rows, 4),
        'cases': table('upper_cases', 'case_run', case_rows, 3),
    }


def main(args):
    check = '--check' in args
    args = [a for a in args if a != '--check']
    ucd = args[0] if args else '/usr/share/unicode'
    text = generate(ucd)
    if check:
        with open(TARGET, encoding='utf-8') as f:
            if f.read() != text:
                sys.exit('src/unicode_tables.cc is not what %s gives: run tests/unicode_tables.py' % ucd)
        return
    with open(TARGET, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main(sys.argv[1:])
