#!/usr/bin/env python3
"""What a factory preset's words claim, held to its own settings and to its measured sound.

Every claim word of a name, its tags and its description maps to a fact of the
preset: the LFO's shape and targets, the arpeggio's direction and range, what
runs on the host's tempo and how fast, the voices, the effects, and, from the
bank report's figures (tools/bank_levels.tsv), brightness, onset, decay and
stereo width, measured as a keyboard player plays the preset (velocity 100, no
pressure, the mod wheel down). A claim whose fact does not hold is a fault, and
so are tags that contradict each other ("warm" and "bright", "mono" and "wide"),
and prose that says stereo twice, repeats a word at once ("chopping the chopped")
or stacks adjectives in its first sentence. The bank generator refuses a preset with a
fault; run over a bank file, this prints every fault and fails on any.

    python3 tools/bank_claims.py [BANK [LEVELS]]
"""
import math
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
BANK = os.path.join(ROOT, 'resources', 'bank', 'factory_KIVQ5R.kivq5rAll')
LEVELS = os.path.join(ROOT, 'tools', 'bank_levels.tsv')

LFO_SHAPES = ('sample-and-hold', 'square', 'triangle')
# Arpeggiator modes: off, up, down, up and down, random, up and down with the ends repeated.
UP, DOWN, RANDOM = 1, 2, 4
UP_AND_DOWN = (3, 5)
# Tempo divisions as the engine reads them (source/engine/shared/TempoDivisions.cpp, AudioUtils.cpp).
LFO_FACTORS = [1 / 256, 1 / 240, 1 / 224, 1 / 208, 1 / 192, 1 / 176, 1 / 160, 1 / 144, 1 / 128, 1 / 112, 1 / 96,
               1 / 80, 1 / 64, 1 / 48, 1 / 32, 1 / 24, 3 / 64, 1 / 16, 1 / 12, 3 / 32, 1 / 8, 1 / 6, 3 / 16, 1 / 4,
               1 / 3, 3 / 8, 1 / 2, 2 / 3, 3 / 4, 1.0, 4 / 3, 3 / 2]
ARP_FACTORS = [1 / 8, 1 / 6, 3 / 16, 1 / 4, 1 / 3, 3 / 8, 1 / 2, 2 / 3, 3 / 4, 1.0, 4 / 3, 3 / 2, 2.0, 8 / 3, 3.0,
               3.0, 4.0, 4.5]
DELAY_LENGTHS = [3.75, 2.5, 5.625, 7.5, 5.0, 11.25, 15.0, 10.0, 22.5, 30.0, 20.0, 45.0, 60.0, 40.0, 90.0, 120.0,
                 80.0, 180.0, 240.0, 160.0, 360.0]
BELL, LOW_SHELF, LOW_PASS, HIGH_SHELF, HIGH_PASS = 0, 1, 2, 3, 4

# Measured lines (the bank report's figures): brightness relative to the register the
# category's gesture plays in, dB of side against mid for width, seconds of rise for onset.
def tone_line(bass):
    return 700.0 if bass else 1800.0

def bright_line(bass):
    return 1000.0 if bass else 2600.0

WIDE_DB, SPREAD_DB, CENTRED_DB = -3.0, -12.0, -25.0


class Facts:
    """A preset's facts, from its parameters (name -> value), EQ bands
    ((type, q, gain, frequency), ...) and, when measured, its figures."""

    def __init__(self, params, eq=(), measure=None, category=''):
        g = lambda k: float(params.get(k, 0.0))
        on = lambda k: g(k) >= 0.5
        self.measure = measure
        self.bass = category == 'Bass'
        self.arp = int(round(g('arpmode')))
        self.octaves = int(round(g('arprange'))) + 1
        self.lfo_shape = LFO_SHAPES[min(2, max(0, int(round(g('LfoWaveform')))))]
        self.lfo_filter = g('VcfLfo') > 0.0
        self.lfo_pitch = g('Dco1Lfo') > 0.0 or g('Dco2Lfo') > 0.0
        self.lfo_sync = on('LfoSync')
        self.vibrato = self.lfo_pitch or g('ModWheelDcoLfo') >= 0.2 or int(round(g('AftertouchSelect'))) == 1
        self.wheel = g('ModWheelVcfRange') > 0.0 or g('ModWheelVcfLfo') > 0.0
        self.clocks = []  # (what, events a beat) of everything on the host's tempo
        if self.arp and on('arpsyncmode'):
            self.clocks.append(('arpeggio', 4.0 * ARP_FACTORS[int(math.floor(17 * g('arprate') + 0.5))]))
        if self.lfo_sync:
            cycles = 4.0 * LFO_FACTORS[int(math.floor(31 * g('LfoRate') + 0.5))]
            # A sample-and-hold steps four times a cycle.
            self.clocks.append(('LFO', 4.0 * cycles if self.lfo_shape == 'sample-and-hold' else cycles))
        self.delay = on('delayOn')
        self.delay_sync = on('delaySync')
        if self.delay and self.delay_sync:
            index = max(0, min(20, int(math.floor(g('delayTime') * 20.0 + 0.5))))
            self.clocks.append(('echo', 15.0 / DELAY_LENGTHS[index]))
        self.delay_seconds = 0.20842105 * math.exp(2.9957323 * g('delayTime')) - 0.16842106
        self.reverb = on('reverbOn')
        self.reverb_size = g('reverbSize')
        self.chorus = g('ChorusMode') >= 0.5
        self.bands = list(eq) if on('eqOn') else []
        self.high_pass = g('HpfCutoff') >= 1.5 or any(b[0] == HIGH_PASS for b in self.bands)
        self.voices = int(g('NumberOfVoices')) + 1
        assign = int(g('AssignModeSelect'))
        self.mono = self.voices == 1 or assign in (2, 5)
        self.unison = assign in (1, 4, 5)
        self.glide = on('PortamentoOn')
        self.cross_sync = int(g('Dco2CrossMod')) in (1, 2)
        self.pitch_envelope = g('Dco1Env') > 0.0 or g('Dco2Env') > 0.0
        self.gate = int(g('VcaEnvMode')) == 0
        self.amp_attack = 0.0 if self.gate else g('Env2Attack')
        self.amp_sustain = 1.0 if self.gate else g('Env2Sustain')
        self.mpe = on('mpeEnabled')
        self.pressure = min(3, max(0, int(round(g('AftertouchSelect')))))

    def lfo_targets_text(self):
        return ' and '.join([t for t, on in (('filter', self.lfo_filter), ('pitch', self.lfo_pitch)) if on]) or 'nothing'

    def clocks_text(self):
        return ', '.join('%s %.2f a beat' % c for c in self.clocks) or 'nothing on the tempo'

    def m(self, key):
        return None if self.measure is None else self.measure[key]


# Each rule: a phrase (a regular expression matched as whole words on lower-case
# text), its kind, and a test of the facts giving (holds, what the preset does).
def _rate(per_beat):
    return lambda f: (any(abs(c[1] - per_beat) < 1e-3 for c in f.clocks), f.clocks_text())

def _band(test):
    return lambda f: (any(test(b) for b in f.bands), '%d EQ band(s)' % len(f.bands))

def _measured(key, test, unit):
    def check(f):
        value = f.m(key)
        if value is None:
            return True, 'not measured'
        return test(value, f), '%s %.2f %s' % (key, value, unit)
    return check

def _lfo_shape(shape):
    return lambda f: (f.lfo_shape == shape and (f.lfo_filter or f.lfo_pitch),
                      'LFO %s on %s' % (f.lfo_shape, f.lfo_targets_text()))

def _arp(modes, named=True):
    """The arpeggio's direction; a word that does not name the arpeggio ("climbing")
    speaks of something else on a preset whose arpeggiator is off."""
    return lambda f: (f.arp in modes or (not named and not f.arp),
                      'arpeggiator off' if not f.arp else 'arpeggio mode %d' % f.arp)

def _flag(attr, otherwise):
    return lambda f: (bool(getattr(f, attr)), otherwise)

NUMBERS = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten', 'eleven', 'twelve']
SLOW_ONSET = lambda a, f: a >= 0.25 and not f.gate and f.amp_attack >= 0.3
RULES = []

def rule(phrase, kind, check):
    RULES.append((phrase, kind, check))

# The LFO: its shape, what it moves, and what no LFO here can do.
for phrase in ('square lfo', 'square-wave lfo', 'square-lfo', 'gates? the filter', 'gated filter'):
    rule(phrase, 'lfo', _lfo_shape('square'))
for phrase in ('sample-and-hold', 'sample and hold', 's&h', 'random (?:filter )?steps', 'hops at random'):
    rule(phrase, 'lfo', _lfo_shape('sample-and-hold'))
for phrase in ('triangle lfo', 'triangle-wave lfo', 'breathes? the filter', 'filter (?:rises|breathes|sways)'):
    rule(phrase, 'lfo', _lfo_shape('triangle'))
rule('lfo (?:on|to) the filter', 'lfo', lambda f: (f.lfo_filter, 'LFO on ' + f.lfo_targets_text()))
rule('lfo (?:on|to) (?:the )?pitch', 'lfo', lambda f: (f.lfo_pitch, 'LFO on ' + f.lfo_targets_text()))
rule('(?:on|to) pitch and filter', 'lfo', lambda f: (f.lfo_pitch and f.lfo_filter, 'LFO on ' + f.lfo_targets_text()))
for phrase in ('tremolo', 'lfo (?:on|to) the (?:level|volume|amplifier)'):
    rule(phrase, 'lfo', lambda f: (False, 'no LFO moves the level'))
for phrase in ('vibrato', 'trembl\\w*', 'waver\\w*', 'quaver\\w*', 'shak\\w*'):
    rule(phrase, 'lfo', lambda f: (f.vibrato, 'no LFO on pitch, by wheel or by pressure'))

# The arpeggio: direction and range.
for phrase in ('upward', 'climbing', 'climbs?', 'ascending', 'rising'):
    rule(phrase, 'arpeggio', _arp((UP,), named=False))
rule('(?:upward|climbing|ascending|rising) arpeggio', 'arpeggio', _arp((UP,)))
for phrase in ('downward', 'descending', 'falling', 'tumbl\\w*'):
    rule(phrase, 'arpeggio', _arp((DOWN,), named=False))
rule('(?:downward|descending|falling) arpeggio', 'arpeggio', _arp((DOWN,)))
for phrase in ('up-and-down', 'up and down', 'up-down'):
    rule(phrase, 'arpeggio', _arp(UP_AND_DOWN, named=False))
for phrase in ('random (?:step )?sequence', 'random arpeggio', 'random order'):
    rule(phrase, 'arpeggio', _arp((RANDOM,)))
for n in range(1, 5):
    rule('%s[ -]octaves?' % NUMBERS[n - 1], 'arpeggio',
         (lambda n: lambda f: (f.arp != 0 and f.octaves == n,
                               'arpeggio over %d octave(s)' % f.octaves if f.arp else 'arpeggiator off'))(n))

# What runs on the host's tempo, and how fast.
for phrase, per_beat in (('sixteenth triplets', 6.0), ('eighth triplets', 3.0), ('dotted[- ]eighths?', 4 / 3),
                         ('sixteenths', 4.0), ('sixteenth[- ]notes?', 4.0), ('eighths', 2.0), ('eighth[- ]notes?', 2.0),
                         ('four times a beat', 4.0), ('every beat', 1.0), ('(?:per|each|a) beat', 1.0),
                         ('two beats', 0.5), ('half notes?', 0.5)):
    rule(phrase, 'rate', _rate(per_beat))
for phrase in ('synced', 'tempo-synced', 'the tempo', 'host tempo', 'in time with'):
    rule(phrase, 'rate', lambda f: (bool(f.clocks), f.clocks_text()))

# Voices.
voices_text = lambda f: '%d voice(s)%s%s' % (f.voices, ', mono' if f.mono else '', ', unison' if f.unison else '')
rule('one voice', 'voices', lambda f: (f.mono, voices_text(f)))
rule('mono', 'voices', lambda f: (f.mono, voices_text(f)))
rule('polyphonic', 'voices', lambda f: (not f.mono, voices_text(f)))
for n in range(2, 13):
    rule('%s[ -]voices?' % NUMBERS[n - 1], 'voices', (lambda n: lambda f: (f.voices == n, voices_text(f)))(n))
for phrase in ('unison', 'stack(?:ed)? voices', 'voices stacked', 'detuned voices'):
    rule(phrase, 'voices', lambda f: (f.unison, voices_text(f)))
for phrase in ('glides?', 'gliding', 'portamento', 'legato'):
    rule(phrase, 'voices', _flag('glide', 'portamento off'))

# Effects and the oscillators' own sweeps.
reverb_text = lambda f: 'reverb size %.2f' % f.reverb_size if f.reverb else 'reverb off'
rule('reverb', 'effects', lambda f: (f.reverb, reverb_text(f)))
rule('hall', 'effects', lambda f: (f.reverb and f.reverb_size >= 0.6, reverb_text(f)))
rule('room', 'effects', lambda f: (f.reverb and f.reverb_size <= 0.5, reverb_text(f)))
for phrase in ('echo(?:es|ing)?', 'delay', 'repeats'):
    rule(phrase, 'effects', _flag('delay', 'delay off'))
for phrase in ('slapback', 'slap'):
    rule(phrase, 'effects', lambda f: (f.delay and not f.delay_sync and f.delay_seconds <= 0.2,
                                       'delay %.2f s%s' % (f.delay_seconds, ' synced' if f.delay_sync else '')
                                       if f.delay else 'delay off'))
for phrase in ('chorus', 'chorused'):
    rule(phrase, 'effects', _flag('chorus', 'chorus off'))
rule('eq', 'effects', lambda f: (bool(f.bands), '%d EQ band(s)' % len(f.bands)))
rule('presence', 'effects', _band(lambda b: b[0] == BELL and b[2] > 0 and 1500 <= b[3] <= 5000))
rule('low-pass eq', 'effects', _band(lambda b: b[0] == LOW_PASS))
rule('high[- ]shelf', 'effects', _band(lambda b: b[0] == HIGH_SHELF and b[2] > 0))
rule('low[- ]mids?', 'effects', _band(lambda b: b[0] == BELL and b[2] < 0 and 150 <= b[3] <= 800))
rule('high-pass', 'effects', lambda f: (f.high_pass, 'high-pass stage off, no high-pass band'))
for phrase in ('hard sync', 'sync sweep', 'sync saw'):
    rule(phrase, 'oscillators', _flag('cross_sync', 'no hard sync'))
for phrase in ('drops? into pitch', 'pitch envelope', 'pitch drop'):
    rule(phrase, 'oscillators', _flag('pitch_envelope', 'no pitch envelope'))

# What pressure does (aftertouch: 1 vibrato, 2 filter, 3 level).
pressure = lambda target: lambda f: (f.pressure == target, 'pressure on %s' % ('nothing', 'vibrato', 'the filter',
                                                                                 'the level')[f.pressure])
rule('vibrato follows pressure', 'pressure', pressure(1))
for phrase in ('filter opens with pressure', 'opens its filter with pressure', 'pressure opens the filter'):
    rule(phrase, 'pressure', pressure(2))
for phrase in ('level follows pressure', 'louder with pressure', 'pressure (?:sets|is) the (?:level|bow)'):
    rule(phrase, 'pressure', pressure(3))

# A stab or a percussive sound speaks at once; a choir is more than one voice; no preset is
# louder than its category, which the bank's levels keep together.
QUICK_ONSET = lambda a, f: a < 0.25
for phrase in ('stabs?', 'stabbing'):
    rule(phrase, 'onset', _measured('attack', QUICK_ONSET, 's rise'))
rule('choir', 'voices', lambda f: (not f.mono, voices_text(f)))
for phrase in ('ear-splitting', 'deafening', 'the loudest'):
    rule(phrase, 'level', lambda f: (False, 'levelled with its category'))

# The measured sound: brightness, onset, decay and width.
for phrase in ('bright', 'bright-edged', 'brilliant'):
    rule(phrase, 'tone', _measured('centroid', lambda c, f: c > tone_line(f.bass), 'Hz'))
for phrase in ('dark', 'dark-toned', 'muted', 'dull'):
    rule(phrase, 'tone', _measured('centroid', lambda c, f: c < tone_line(f.bass), 'Hz'))
for phrase in ('warm', 'warmth', 'mellow'):
    rule(phrase, 'tone', _measured('centroid', lambda c, f: c < bright_line(f.bass), 'Hz'))
for phrase in ('swell\\w*', 'slow to rise', 'slow to come in', 'rises? slowly', 'fades? in slowly', 'grows? in'):
    rule(phrase, 'onset', _measured('attack', SLOW_ONSET, 's rise'))
for phrase in ('soft onset', 'soft attack', 'easing in', 'eases in'):
    rule(phrase, 'onset', _measured('attack', lambda a, f: not f.gate and f.amp_attack >= 0.1, 's rise'))
for phrase in ('immediate', 'quick to speak', 'speaks? at once'):
    rule(phrase, 'onset', _measured('attack', lambda a, f: a < 0.05 and f.amp_attack < 0.05, 's rise'))
# A struck sound falls while held: by the measure, or by its envelope where the
# category's gesture is too short to show the fall.
FALLS = lambda d, f: (d > 6.0 or f.amp_sustain < 0.2) and QUICK_ONSET(f.m('attack'), f)
for phrase in ('percussive', 'falling away fast', 'dies away quickly', 'quick decay'):
    rule(phrase, 'decay', _measured('decay', FALLS, 'dB fall'))
for phrase in ('holding its level', 'steady while held'):
    rule(phrase, 'decay', _measured('decay', lambda d, f: d < 2.0 and f.amp_sustain > 0.8, 'dB fall'))
WIDTH_PHRASES = ('wide in stereo', 'spread wide', 'spread in stereo', 'with some stereo spread', 'gently spread',
                 'wide', 'stereo', 'spread', 'panorama')
for phrase in WIDTH_PHRASES:
    rule(phrase, 'width', _measured('side', lambda s, f: s > SPREAD_DB, 'dB side'))
for phrase in ('centred', 'solid in the middle'):
    rule(phrase, 'width', _measured('side', lambda s, f: s < CENTRED_DB, 'dB side'))

COMPILED = [(re.compile(r'(?<![\w-])(?:%s)(?![\w-])' % p), kind, check) for p, kind, check in RULES]

# Tags, by their words, where a tag claims a fact.
TAG_RULES = {
    'up': ('arpeggio', _arp((UP,))), 'down': ('arpeggio', _arp((DOWN,))),
    'updown': ('arpeggio', _arp(UP_AND_DOWN)),
    'square-lfo': ('lfo', _lfo_shape('square')), 'sample-and-hold': ('lfo', _lfo_shape('sample-and-hold')),
    'triangle-lfo': ('lfo', _lfo_shape('triangle')), 'gated': ('lfo', _lfo_shape('square')),
    'lfo': ('lfo', lambda f: (f.lfo_filter or f.lfo_pitch, 'no LFO route')),
    'synced': ('rate', lambda f: (bool(f.clocks), f.clocks_text())),
    'unison': ('voices', _flag('unison', 'no unison')), 'mono': ('voices', _flag('mono', 'polyphonic')),
    'glide': ('voices', _flag('glide', 'portamento off')), 'legato': ('voices', _flag('glide', 'portamento off')),
    'reverb': ('effects', _flag('reverb', 'reverb off')), 'delay': ('effects', _flag('delay', 'delay off')),
    'hard-sync': ('oscillators', _flag('cross_sync', 'no hard sync')),
    'pitch-envelope': ('oscillators', _flag('pitch_envelope', 'no pitch envelope')),
    'bright': ('tone', _measured('centroid', lambda c, f: c > bright_line(f.bass), 'Hz')),
    'warm': ('tone', _measured('centroid', lambda c, f: c < bright_line(f.bass), 'Hz')),
    'stab': ('onset', _measured('attack', QUICK_ONSET, 's rise')),
    'dark': ('tone', _measured('centroid', lambda c, f: c < tone_line(f.bass), 'Hz')),
    'wide': ('width', _measured('side', lambda s, f: s > SPREAD_DB, 'dB side')),
    'swelling': ('onset', _measured('attack', SLOW_ONSET, 's rise')),
    'percussive': ('decay', _measured('decay', FALLS, 'dB fall')),
}

# Words that describe the sound, for counting how many a first sentence stacks.
ADJECTIVES = set('''bright bright-edged dark dark-toned warm mellow clear present immediate percussive wide centred
soft round gentle gently slow quick short long detuned hollow singing resonant snappy punchy lush narrow tight fat
thick big glassy airy ringing woody tinny dry small full low high fast biting bold clean closed open heavy light
thin twangy reedy brassy vocal inharmonic clanging metallic moving noisy plucked quiet loud steady slowly quickly
stereo spread beating damped muted dull'''.split())
DESCRIBING_PHRASES = sorted(WIDTH_PHRASES[:5] + (
    'swelling in slowly', 'slow to rise', 'slow to come in', 'bright in tone', 'with a bright edge', 'bright in colour', 'dark in colour', 'warm in colour', 'quick to speak', 'with a soft onset', 'easing in', 'falling away fast',
    'holding its level', 'steady while held', 'solid in the middle', 'dies away quickly'), key=len, reverse=True)
FUNCTION_WORDS = set('the a an of and or in on to with its their it they as at by for from into'.split())


def claims(text, facts, field):
    """Every claim of a text: (field, kind, phrase, holds, what the preset does).
    The longest match wins a place in the text: "four times a beat" is not also "a beat"."""
    matches = sorted(((m.start(), m.end(), kind, check) for pattern, kind, check in COMPILED
                      for m in pattern.finditer(text)), key=lambda x: (x[0] - x[1], x[0]))
    found, taken = [], [False] * (len(text) + 1)
    for start, end, kind, check in matches:
        if any(taken[start:end]):
            continue
        taken[start:end] = [True] * (end - start)
        holds, setting = check(facts)
        found.append((start, field, kind, text[start:end], holds, setting))
    return [c[1:] for c in sorted(found)]


def describing_words(sentence):
    """The words and phrases of a lower-case sentence that describe the sound."""
    for phrase in DESCRIBING_PHRASES:  # a phrase such as "wide in stereo" is one describing word
        sentence = sentence.replace(phrase, phrase.replace(' ', '_'))
    return [w.replace('_', ' ') for w in re.findall(r"[a-z][a-z_-]*", sentence) if w in ADJECTIVES or '_' in w]


def prose_faults(description):
    """Prose no claim table sees: stereo said twice, a word repeated at once, a first
    sentence that stacks four or more describing words."""
    faults = []
    text = description.lower()
    width = [c for c in claims(text, Facts({}), 'description') if c[1] == 'width']
    if len(width) > 1:
        faults.append('stereo said %d times: %s' % (len(width), ', '.join('"%s"' % c[2] for c in width)))
    for sentence in re.split(r'(?<=[.!?])\s', text):
        content = [w for w in re.findall(r"[a-z][a-z'-]*", sentence) if w not in FUNCTION_WORDS]
        for i, w in enumerate(content):
            for u in content[i + 1:i + 3]:
                if len(w) >= 5 and len(u) >= 5 and w[:5] == u[:5] and w != u:
                    faults.append('"%s ... %s" close together' % (w, u))
    stacked = describing_words(re.split(r'(?<=[.!?])\s', text, maxsplit=1)[0])
    if len(stacked) >= 4:
        faults.append('first sentence stacks %d describing words (%s)' % (len(stacked), ', '.join(stacked)))
    return faults


# Tags that cannot both be true of one sound as a player reads them: "mono" says one
# voice (not one channel), so a mono patch spread wide or sounding a chord reads wrong.
CONTRADICTING_TAGS = [('warm', 'bright'), ('dark', 'bright'), ('mono', 'wide'), ('mono', 'stereo'),
                      ('mono', 'chord'), ('swelling', 'percussive'), ('swelling', 'stab')]


def tag_faults(tags):
    words = set(tags.lower().split())
    return ['tags "%s" and "%s" contradict' % pair for pair in CONTRADICTING_TAGS if set(pair) <= words]


def check_preset(name, tags, description, params, eq=(), measure=None, category=''):
    """Faults of one preset: claims its facts contradict, and prose faults. Also
    returns how many claims were checked."""
    facts = Facts(params, eq, measure, category)
    # A name may set a scene ("Kick Room Blip"); its effects are the description's to state.
    found = [c for c in claims(name.lower(), facts, 'name') if c[1] != 'effects']
    found += claims(description.lower(), facts, 'description')
    tag_words = tags.lower().split()
    for tag in tag_words:
        if tag in TAG_RULES and (tag not in ('up', 'down', 'updown') or 'arpeggio' in tag_words):
            kind, check = TAG_RULES[tag]
            found.append(('tags', kind, tag) + tuple(check(facts)))
    faults = ['%s "%s" (%s), but %s' % (field, phrase, kind, setting)
              for field, kind, phrase, holds, setting in found if not holds]
    width = [c[2] for c in found if c[0] == 'description' and c[1] == 'width']
    if 'mono' in tag_words and width:
        faults.append('tags "mono" and description "%s" contradict' % width[0])
    return faults + tag_faults(tags) + prose_faults(description), len(found)


def read_measures(path=LEVELS):
    """The bank report's figures by preset path."""
    measures = {}
    if os.path.exists(path):
        keys = ('loudness', 'peak', 'volume', 'centroid', 'side', 'attack', 'decay')
        for line in open(path, encoding='utf-8'):
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 8:
                measures[parts[0]] = dict(zip(keys, (float(x) if x else 0.0 for x in parts[1:])))
    return measures


def category_of(path):
    parts = path.split('/')
    return parts[-2] if len(parts) >= 2 else '(top)'


def check_bank(bank=BANK, levels=LEVELS):
    """(path, fault) of every preset of a bank file, and how many claims were checked."""
    import xml.etree.ElementTree as ET
    measures = read_measures(levels)
    faults, checked = [], 0
    for element in ET.parse(bank).getroot():
        program = element.find('programs/program')
        params = {k: float(v) for k, v in program.attrib.items() if re.match(r'^-?[\d.]+(e-?\d+)?$', v)}
        eq = [(int(b.get('type')), float(b.get('q')), float(b.get('gain')), float(b.get('frequency')))
              for b in program.iter('eq') if b.get('type') is not None and b.get('on') == '1']
        path = element.get('path')
        found, n = check_preset(element.get('presetName'), element.get('tags', ''), element.get('description', ''),
                                params, eq, measures.get(path), category_of(path))
        faults += [(path, f) for f in found]
        checked += n
    return faults, checked


def main(argv):
    bank = argv[1] if len(argv) > 1 else BANK
    levels = argv[2] if len(argv) > 2 else LEVELS
    faults, checked = check_bank(bank, levels)
    for path, fault in faults:
        print('%s: %s' % (path, fault))
    print('%d claims checked, %d faults' % (checked, len(faults)))
    return 1 if faults or checked == 0 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
