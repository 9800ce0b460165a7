#!/usr/bin/env python3
"""Writes tests/data/roundtrip.kivq5r: a preset in which every host parameter and
every side record differs from its default, in the exact form the writer
produces (so a state written after loading it must match it)."""
import re, os

root = os.path.join(os.path.dirname(__file__), '..')
ids = dict(re.findall(r'const juce::String (param\w+) \{ "([^"]+)" \};', open(os.path.join(root, 'source/engine/shared/ParamIds.cpp')).read()))
src = open(os.path.join(root, 'source/core/Params.cpp')).read()
host = src[src.index('const ParameterRow hostParameters[]'):]
host = host[:host.index('};')]
rows = re.findall(r'\{ (param\w+), "[^"]*", (true|false), ([-\d.]+)f?, ([-\d.]+)f?, ([-\d.]+)f?,', host)
assert len(rows) == 92, len(rows)

def text(v):
    return "%.1f" % v if v == int(v) else repr(v)

attrs = [('sysexMidiChannel', '11'), ('programname', 'default')]
for name, is_float, lo, hi, default in rows:
    lo, hi, default = float(lo), float(hi), float(default)
    if is_float == 'true':
        value = lo + (hi - lo) * (0.625 if default - lo < 0.5 * (hi - lo) else 0.25)
    else:
        value = hi if default != hi else lo
    assert value != default
    attrs.append((ids[name], text(value)))

def element(tag, attributes, children=None, indent=0):
    pad = '  ' * indent
    head = pad + '<' + tag + ''.join(' %s="%s"' % a for a in attributes)
    if not children:
        return [head + '/>']
    return [head + '>'] + [l for c in children for l in c] + [pad + '</' + tag + '>']

sections = [
    element('tuningtable', [('name', 'Fixture tuning')],
            [element('entry', [('tuning', text(n + 0.5))], indent=4) for n in range(128)], indent=3),
    element('Chord', [('midiNote%d' % i, str(n)) for i, n in enumerate([60, 63, 67, 70, -1, 74])], indent=3),
    element('midimap', [], [element('map', [('param', 'VcfCutoff'), ('controllernumber', '1')], indent=4),
                            element('map', [('param', 'Volume'), ('controllernumber', '127')], indent=4)], indent=3),
    element('voicetunings', [],
            [element('voicetuning', [(k, text(0.125 * ((i + j) % 8))) for j, k in
                                     enumerate(['cutoff', 'detune1', 'detune2', 'attack', 'decay', 'release', 'pan'])], indent=4)
             for i in range(6)], indent=3),
    element('MpeSettings', [('crossfade1', '0.5'), ('crossfade2', '0.25'), ('rise', '0.375'), ('fall', '0.0'),
                            ('bipolarTimbre', '0'), ('pressureScale', '0.75')], indent=3),
    element('parametriceq', [('visibledecibelrange', '24.0')],
            [element('eq', [('type', '2'), ('q', '2.5'), ('gain', '0.0'), ('frequency', '8000.0'), ('dboctave', '3'),
                            ('mode', '0'), ('on', '1'), ('enabled', '1')], indent=4),
             element('eq', [], indent=4),
             element('eq', [('type', '0'), ('q', '0.5'), ('gain', '-6.5'), ('frequency', '440.0'), ('dboctave', '1'),
                            ('mode', '3'), ('on', '1'), ('enabled', '0')], indent=4),
             element('eq', [], indent=4), element('eq', [], indent=4), element('eq', [], indent=4)], indent=3),
]
doc = element('kiv', [('curprogram', '0'), ('version', '9'), ('author', 'Round Trip'), ('description', 'every value moved'),
                      ('soundbank', 'Tests'), ('tags', 'one two')],
              [element('programs', [], [element('program', attrs, sections, indent=2)], indent=1)])
with open(os.path.join(root, 'tests/data/roundtrip.kivq5r'), 'w', newline='') as f:
    f.write('\n'.join(doc) + '\n')
