#!/usr/bin/env python3
"""Writes resources/bank/factory_KIVQ5R.kivq5rAll: the 710 factory presets.

The bank is described as sound design, not as a list of numbers:
  - VOICINGS: per category a handful of core patches (the noun of a name),
  - CHARACTERS: adjectives that each change the patch in one audible way,
  - BANKS: three collections with their own flavour applied last.
A preset is one voicing x one character x one bank; its name, tags and
description are built from the same three parts, so the name says what
the patch does. Run it after changing the description and commit its output.

    python3 tools/make_factory_bank.py
"""
import os
import random
import re
import struct
from xml.sax.saxutils import quoteattr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
OUT = os.path.join(ROOT, 'resources', 'bank', 'factory_KIVQ5R.kivq5rAll')
LEVELS = os.path.join(ROOT, 'tools', 'bank_levels.tsv')
AUTHOR = 'Wembrook Sound Team'
# Level trim: every preset's held chord is brought towards this RMS level,
# keeping its peak below PEAK_CEILING (dBFS).
TARGET_DB = -18.0
PEAK_CEILING = -4.5
TOTAL = 710


def read_parameters():
    """Host parameters in host order with (min, max, default, is_float), read from the code."""
    ids = dict(re.findall(r'const juce::String (param\w+) \{ "([^"]+)" \};',
                          open(os.path.join(ROOT, 'source/core/ParamIds.cpp')).read()))
    src = open(os.path.join(ROOT, 'source/core/Params.cpp')).read()
    host = src[src.index('const ParameterRow hostParameters[]'):]
    host = host[:host.index('};')]
    rows = re.findall(r'\{ (param\w+), "[^"]*", (true|false), ([-\d.]+)f?, ([-\d.]+)f?, ([-\d.]+)f?,', host)
    assert len(rows) == 92, len(rows)
    return [(ids[c], float(lo), float(hi), float(d), f == 'true') for c, f, lo, hi, d in rows]


PARAMS = read_parameters()
RANGES = {p[0]: p for p in PARAMS}

# ---------------------------------------------------------------------------
# Starting point shared by every preset: one saw at 8', open filter, the
# amplifier on envelope 2, twelve voices, effects off.
INIT = dict(
    Volume=0.5, NumberOfVoices=11, Dco1Range=1, Dco1Waveform=3, Dco2Range=1, Dco2Waveform=3,
    MixerDco1=0.8, MixerDco2=0.0, HpfCutoff=1, VcfCutoff=0.8, VcfResonance=0.0, VcfEnv=0.0,
    VcfKeyFollow=0.5, VcaEnvMode=1, Env1Attack=0.0, Env1Decay=0.5, Env1Sustain=0.5, Env1Release=0.3,
    Env2Attack=0.0, Env2Decay=0.4, Env2Sustain=1.0, Env2Release=0.3, LfoWaveform=2, LfoRate=0.4,
    ModWheelDcoLfo=0.1, BendRange=2, UnisonDetune=0.3, VcaDynamics=1, arprate=0.55, arprange=1,
    reverbDryWet=0.2, reverbSize=0.4, delayDryWet=0.2, delayTime=0.35, delaySync=0, delayFeedback=0.3,
)


def clamp(name, value):
    _, lo, hi, _, is_float = RANGES[name]
    value = min(hi, max(lo, value))
    return value if is_float else float(int(round(value)))


class Patch:
    """A preset under construction: parameters plus the side records."""

    def __init__(self):
        self.p = {name: default for name, _, _, default, _ in PARAMS}
        self.p.update(INIT)
        self.chord = [-1] * 6
        self.mpe = None
        self.eq = []  # (type, q, gain, frequency)

    def set(self, **kw):
        for k, v in kw.items():
            assert k in RANGES, k
            self.p[k] = clamp(k, v)
        return self

    def add(self, **kw):
        for k, v in kw.items():
            self.set(**{k: self.p[k] + v})
        return self

    def scale(self, **kw):
        for k, v in kw.items():
            self.set(**{k: self.p[k] * v})
        return self

    def band(self, kind, frequency, gain=0.0, q=0.707):
        if len(self.eq) < 6:
            self.eq.append((kind, q, gain, frequency))
            self.p['eqOn'] = 1.0
        return self

    def reverb(self, wet, size, tone=0.5, predelay=0.0):
        return self.set(reverbOn=1, reverbDryWet=wet, reverbSize=size, reverbTone=tone, reverbDelay=predelay)

    def delay(self, wet, time, feedback, spread=0.5, tone=0.5):
        return self.set(delayOn=1, delayDryWet=wet, delayTime=time, delayFeedback=feedback,
                        delaySpread=spread, delayTone=tone)


BELL, LOW_SHELF, LOW_PASS, HIGH_SHELF, HIGH_PASS = 0, 1, 2, 3, 4

# Envelope and voice helpers used by the voicings.
def amp(p, a, d, s, r):
    return p.set(VcaEnvMode=1, Env2Attack=a, Env2Decay=d, Env2Sustain=s, Env2Release=r)

def fenv(p, a, d, s, r, depth):
    return p.set(Env1Attack=a, Env1Decay=d, Env1Sustain=s, Env1Release=r, VcfEnv=depth)

def mono(p, glide=0.0, legato=False):
    p.set(AssignModeSelect=2, NumberOfVoices=0)
    if glide > 0:
        p.set(PortamentoOn=1, PortamentoTime=glide, portamentoOffWhenNotOverlap=1 if legato else 0)
    return p

def two(p, w1, w2, mix1, mix2, tune2=0, fine=0.0, range2=None):
    p.set(Dco1Waveform=w1, Dco2Waveform=w2, MixerDco1=mix1, MixerDco2=mix2, Dco2Tune=tune2, Dco2FineTune=fine)
    if range2 is not None:
        p.set(Dco2Range=range2)
    return p

NOISE, SQUARE, PULSE, SAW = 0, 1, 2, 3

# ---------------------------------------------------------------------------
# Voicings: (noun, what it is, tags, build function). Levels are set so a
# chord sits around -12 dBFS; the render test checks every preset.

def v(noun, text, tags, fn):
    return (noun, text, tags, fn)

VOICINGS = {
    'Bass': [
        v('Sub', 'a round square-wave sub with a short filter pluck', 'sub mono',
          lambda p: (mono(p), p.set(Dco1Range=0, Dco1Waveform=SQUARE, VcfCutoff=0.5, Volume=0.55),
                     fenv(p, 0, 0.35, 0.2, 0.2, 0.25), amp(p, 0, 0.5, 0.9, 0.15))),
        v('Bass', 'two saws an octave apart through a snappy filter', 'classic mono',
          lambda p: (mono(p), two(p, SAW, SAW, 0.7, 0.5, range2=0), p.set(Dco1Range=0, VcfCutoff=0.45,
                     VcfResonance=0.3, Volume=0.5), fenv(p, 0, 0.3, 0.15, 0.2, 0.4), amp(p, 0, 0.5, 0.85, 0.12))),
        v('Pulse Bass', 'a narrow pulse with a tight decay', 'pulse mono',
          lambda p: (mono(p), p.set(Dco1Range=0, Dco1Waveform=PULSE, VcfCutoff=0.5, VcfResonance=0.2, Volume=0.55),
                     fenv(p, 0, 0.28, 0.1, 0.15, 0.35), amp(p, 0, 0.45, 0.7, 0.1))),
        v('Rubber', 'a resonant squelch that snaps open on every note', 'acid resonant mono',
          lambda p: (mono(p, 0.15, legato=True), p.set(Dco1Range=0, VcfCutoff=0.42, VcfResonance=0.65, Volume=0.45),
                     fenv(p, 0, 0.3, 0.05, 0.2, 0.5), amp(p, 0, 0.5, 0.9, 0.1))),
        v('Low Pluck', 'a short plucked bass that leaves room for the kick', 'pluck short',
          lambda p: (p.set(Dco1Range=0, Dco1Waveform=SAW, VcfCutoff=0.48, NumberOfVoices=3, Volume=0.55),
                     fenv(p, 0, 0.22, 0.0, 0.2, 0.45), amp(p, 0, 0.35, 0.0, 0.25))),
        v('Reese', 'two slowly beating saws for long low notes', 'detuned dark mono',
          lambda p: (mono(p), two(p, SAW, SAW, 0.6, 0.6, fine=0.08), p.set(Dco1Range=0, Dco2Range=0,
                     VcfCutoff=0.52, Volume=0.45), amp(p, 0.05, 0.5, 1.0, 0.2))),
        v('Growl', 'a cross-modulated bass with a biting edge', 'crossmod aggressive mono',
          lambda p: (mono(p), two(p, SAW, SQUARE, 0.6, 0.5, tune2=7), p.set(Dco1Range=0, Dco2Range=0,
                     Dco2CrossMod=3, VcfCutoff=0.5, VcfResonance=0.25, Volume=0.4),
                     fenv(p, 0, 0.35, 0.3, 0.2, 0.3), amp(p, 0, 0.5, 0.9, 0.15))),
    ],
    'Lead': [
        v('Lead', 'a singing saw lead with delayed vibrato', 'saw mono',
          lambda p: (mono(p, 0.2, legato=True), p.set(VcfCutoff=0.66, VcfResonance=0.2, Dco1Lfo=0.08,
                     LfoDelayTime=0.5, LfoRate=0.45, Volume=0.45), fenv(p, 0, 0.45, 0.6, 0.3, 0.2),
                     amp(p, 0.02, 0.5, 1.0, 0.25))),
        v('Square Lead', 'a hollow square lead for melodies', 'square mono',
          lambda p: (mono(p, 0.15), p.set(Dco1Waveform=SQUARE, VcfCutoff=0.7, Dco1Lfo=0.06, LfoDelayTime=0.45,
                     LfoRate=0.45, Volume=0.5), amp(p, 0.0, 0.5, 1.0, 0.25))),
        v('Whistle', 'a soft sine-like lead from a closed filter', 'soft mono',
          lambda p: (mono(p, 0.25, legato=True), p.set(Dco1Waveform=SQUARE, Dco1Range=2, VcfCutoff=0.55,
                     VcfKeyFollow=1.0, Dco1Lfo=0.07, LfoRate=0.5, LfoDelayTime=0.3, Volume=0.55),
                     amp(p, 0.1, 0.5, 1.0, 0.3))),
        v('Fifths', 'two oscillators a fifth apart for bold lines', 'fifth mono',
          lambda p: (mono(p, 0.1), two(p, SAW, SAW, 0.6, 0.5, tune2=7), p.set(VcfCutoff=0.64,
                     VcfResonance=0.15, Volume=0.4), fenv(p, 0, 0.4, 0.5, 0.3, 0.25), amp(p, 0, 0.5, 1.0, 0.2))),
        v('Scream', 'a resonant lead that bites when played hard', 'resonant aggressive mono',
          lambda p: (mono(p, 0.12), p.set(VcfCutoff=0.58, VcfResonance=0.6, VcfDynamics=2, Volume=0.4),
                     fenv(p, 0, 0.5, 0.5, 0.3, 0.35), amp(p, 0, 0.5, 1.0, 0.2))),
        v('Solo Brass', 'a brassy lead with a swelling filter', 'brassy mono',
          lambda p: (mono(p, 0.1), two(p, SAW, PULSE, 0.6, 0.4, fine=0.04), p.set(VcfCutoff=0.55,
                     Volume=0.45), fenv(p, 0.25, 0.5, 0.6, 0.3, 0.35), amp(p, 0.05, 0.5, 1.0, 0.25))),
    ],
    'Pad': [
        v('Pad', 'two detuned saws with a slow swell', 'warm slow',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.06), p.set(VcfCutoff=0.62, Volume=0.4, ChorusMode=1),
                     fenv(p, 0.5, 0.6, 0.6, 0.6, 0.15), amp(p, 0.55, 0.6, 0.9, 0.6))),
        v('Haze', 'a dark pad with noise in the air', 'dark airy slow',
          lambda p: (two(p, SAW, NOISE, 0.55, 0.15), p.set(VcfCutoff=0.55, VcfResonance=0.2, Volume=0.45,
                     ChorusMode=2), fenv(p, 0.6, 0.7, 0.5, 0.6, 0.2), amp(p, 0.6, 0.6, 0.9, 0.65))),
        v('Glass Pad', 'a bright square pad with a ringing filter', 'bright glassy',
          lambda p: (two(p, SQUARE, SAW, 0.5, 0.35, tune2=12, fine=0.03), p.set(VcfCutoff=0.7,
                     VcfResonance=0.4, Volume=0.4, ChorusMode=1), amp(p, 0.4, 0.6, 0.85, 0.55))),
        v('Choir', 'a vocal pulse pad with a formant-like peak', 'vocal slow',
          lambda p: (two(p, PULSE, SAW, 0.55, 0.4, fine=0.05), p.set(VcfCutoff=0.6, VcfResonance=0.35,
                     Volume=0.42, ChorusMode=2, Dco1Lfo=0.03, LfoRate=0.35),
                     amp(p, 0.5, 0.6, 0.9, 0.55), p.band(BELL, 900, 4.0, 1.2))),
        v('Drift Pad', 'a moving pad whose filter breathes with the LFO', 'evolving slow',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.1), p.set(VcfCutoff=0.56, VcfLfo=0.2, LfoRate=0.25,
                     Volume=0.42, ChorusMode=1), amp(p, 0.6, 0.6, 0.9, 0.7))),
        v('Halo', 'an octave-stacked pad that shimmers above the chord', 'bright shimmer',
          lambda p: (two(p, SAW, SAW, 0.5, 0.35, range2=2, fine=0.04), p.set(VcfCutoff=0.72, Volume=0.38,
                     ChorusMode=2), amp(p, 0.5, 0.6, 0.9, 0.65))),
        v('Velvet Bed', 'a soft low-passed bed for under a mix', 'soft warm',
          lambda p: (two(p, PULSE, PULSE, 0.5, 0.5, fine=0.07), p.set(VcfCutoff=0.5, Volume=0.5,
                     ChorusMode=1), amp(p, 0.45, 0.6, 0.95, 0.6))),
    ],
    'Strings': [
        v('Strings', 'an ensemble of saws with a gentle bow', 'ensemble',
          lambda p: (two(p, SAW, SAW, 0.55, 0.45, fine=0.07), p.set(VcfCutoff=0.68, Volume=0.4, ChorusMode=2),
                     amp(p, 0.35, 0.6, 0.9, 0.5))),
        v('Violins', 'an octave-up string section with vibrato', 'high ensemble',
          lambda p: (two(p, SAW, SAW, 0.55, 0.3, range2=2, fine=0.05), p.set(VcfCutoff=0.72, Dco1Lfo=0.04,
                     Dco2Lfo=0.04, LfoRate=0.5, LfoDelayTime=0.4, Volume=0.38, ChorusMode=1),
                     amp(p, 0.3, 0.6, 0.9, 0.45))),
        v('Cellos', 'a low string section with a rosin edge', 'low ensemble',
          lambda p: (two(p, SAW, PULSE, 0.6, 0.35, fine=0.04), p.set(Dco1Range=0, Dco2Range=0, VcfCutoff=0.6,
                     Volume=0.45, ChorusMode=1), amp(p, 0.3, 0.6, 0.9, 0.45))),
        v('Chamber', 'a small string group with a dry bow', 'small',
          lambda p: (two(p, SAW, SAW, 0.55, 0.4, fine=0.03), p.set(VcfCutoff=0.64, HpfCutoff=2, Volume=0.45),
                     amp(p, 0.25, 0.6, 0.85, 0.35))),
        v('Pizzicato', 'plucked strings with a quick decay', 'plucked short',
          lambda p: (two(p, SAW, SAW, 0.55, 0.4, fine=0.05), p.set(VcfCutoff=0.55, Volume=0.55, ChorusMode=1),
                     fenv(p, 0, 0.28, 0.0, 0.25, 0.35), amp(p, 0, 0.35, 0.0, 0.3))),
    ],
    'Brass': [
        v('Brass', 'a punchy section with a filter swell on each note', 'section',
          lambda p: (two(p, SAW, SAW, 0.55, 0.5, fine=0.05), p.set(VcfCutoff=0.5, Volume=0.42, ChorusMode=1),
                     fenv(p, 0.25, 0.45, 0.55, 0.3, 0.35), amp(p, 0.05, 0.5, 0.9, 0.25))),
        v('Horns', 'soft French-horn-like swells', 'soft section',
          lambda p: (two(p, SAW, PULSE, 0.5, 0.5, fine=0.04), p.set(VcfCutoff=0.47, Volume=0.5),
                     fenv(p, 0.35, 0.5, 0.45, 0.35, 0.25), amp(p, 0.15, 0.5, 0.9, 0.3))),
        v('Stabs', 'short bright brass hits for riffs', 'stab short',
          lambda p: (two(p, SAW, SAW, 0.55, 0.5, fine=0.06), p.set(VcfCutoff=0.52, Volume=0.42),
                     fenv(p, 0.1, 0.3, 0.2, 0.25, 0.45), amp(p, 0, 0.35, 0.3, 0.2))),
        v('Trumpets', 'an octave-up brass line with a fast rise', 'bright section',
          lambda p: (two(p, SAW, SAW, 0.6, 0.3, range2=2, fine=0.03), p.set(VcfCutoff=0.55, Volume=0.4,
                     VcfDynamics=1), fenv(p, 0.15, 0.45, 0.5, 0.3, 0.4), amp(p, 0.03, 0.5, 0.9, 0.2))),
        v('Low Brass', 'a low trombone-like section', 'low section',
          lambda p: (two(p, SAW, SAW, 0.6, 0.5, fine=0.04), p.set(Dco1Range=0, Dco2Range=0, VcfCutoff=0.48,
                     Volume=0.45), fenv(p, 0.3, 0.5, 0.5, 0.3, 0.3), amp(p, 0.08, 0.5, 0.9, 0.25))),
    ],
    'Keys': [
        v('Keys', 'an electric-piano-like tone that fades while held', 'epiano',
          lambda p: (two(p, SQUARE, SAW, 0.6, 0.2, tune2=12), p.set(VcfCutoff=0.58, VcaDynamics=2, VcfDynamics=1,
                     Volume=0.55, ChorusMode=1), fenv(p, 0, 0.5, 0.1, 0.4, 0.25), amp(p, 0, 0.62, 0.15, 0.4))),
        v('Clav', 'a bright pulse clavinet with a quick filter snap', 'clav funky',
          lambda p: (p.set(Dco1Waveform=PULSE, VcfCutoff=0.55, VcfResonance=0.3, HpfCutoff=2, Volume=0.55,
                     VcaDynamics=2), fenv(p, 0, 0.25, 0.1, 0.15, 0.35), amp(p, 0, 0.4, 0.2, 0.12))),
        v('Piano', 'a synthetic piano with a long natural decay', 'piano',
          lambda p: (two(p, SAW, SQUARE, 0.5, 0.3, fine=0.02), p.set(VcfCutoff=0.55, VcaDynamics=2,
                     VcfDynamics=2, Volume=0.5), fenv(p, 0, 0.55, 0.0, 0.45, 0.3), amp(p, 0, 0.68, 0.0, 0.45))),
        v('Mallets', 'a woody mallet tone with an octave partial', 'mallet',
          lambda p: (two(p, SQUARE, SQUARE, 0.6, 0.3, range2=3), p.set(VcfCutoff=0.6, Volume=0.55,
                     VcaDynamics=2), fenv(p, 0, 0.3, 0.0, 0.3, 0.3), amp(p, 0, 0.5, 0.0, 0.4))),
        v('Bells', 'a cross-modulated bell with a long ring', 'bell metallic',
          lambda p: (two(p, SQUARE, SAW, 0.4, 0.5, tune2=5, range2=2), p.set(Dco2CrossMod=3, VcfCutoff=0.7,
                     Volume=0.42), amp(p, 0, 0.72, 0.0, 0.6))),
        v('Toy Piano', 'a small bright piano with a tinny edge', 'bright small',
          lambda p: (two(p, PULSE, SQUARE, 0.5, 0.3, range2=3), p.set(Dco1Range=2, VcfCutoff=0.7, HpfCutoff=2,
                     Volume=0.55), amp(p, 0, 0.45, 0.0, 0.3))),
    ],
    'Organ': [
        v('Organ', 'a drawbar-style square organ with an octave', 'drawbar',
          lambda p: (two(p, SQUARE, SQUARE, 0.55, 0.4, range2=2), p.set(VcfCutoff=0.75, VcaEnvMode=0,
                     Volume=0.45, ChorusMode=1))),
        v('Church', 'a full pipe-like organ with a soft attack', 'pipe',
          lambda p: (two(p, SQUARE, SAW, 0.55, 0.35, range2=0), p.set(VcfCutoff=0.68, Volume=0.4),
                     amp(p, 0.15, 0.5, 1.0, 0.45))),
        v('Combo', 'a reedy combo organ for garage tunes', 'reedy vintage',
          lambda p: (two(p, PULSE, SQUARE, 0.55, 0.35, range2=2), p.set(VcfCutoff=0.72, HpfCutoff=2,
                     VcaEnvMode=0, Volume=0.45, Dco1Lfo=0.05, Dco2Lfo=0.05, LfoRate=0.55))),
        v('Percussive Organ', 'an organ with a clicking percussive overtone', 'percussive',
          lambda p: (two(p, SQUARE, SQUARE, 0.55, 0.35, range2=3), p.set(VcfCutoff=0.62, Volume=0.45,
                     ChorusMode=1), fenv(p, 0, 0.3, 0.2, 0.2, 0.3), amp(p, 0, 0.5, 0.85, 0.15))),
    ],
    'Pluck': [
        v('Pluck', 'a bright pluck that dies away quickly', 'short',
          lambda p: (p.set(VcfCutoff=0.5, VcfResonance=0.25, Volume=0.55), fenv(p, 0, 0.25, 0.0, 0.25, 0.45),
                     amp(p, 0, 0.4, 0.0, 0.35))),
        v('Harp', 'a soft harp-like pluck with a long tail', 'soft',
          lambda p: (two(p, SQUARE, SAW, 0.55, 0.2, tune2=12), p.set(VcfCutoff=0.55, Volume=0.55),
                     fenv(p, 0, 0.4, 0.0, 0.45, 0.3), amp(p, 0, 0.58, 0.0, 0.5))),
        v('Koto', 'a twangy pulse pluck with a bent attack', 'twang',
          lambda p: (p.set(Dco1Waveform=PULSE, Dco1Env=0.04, VcfCutoff=0.55, VcfResonance=0.3, Volume=0.55),
                     fenv(p, 0, 0.3, 0.0, 0.3, 0.35), amp(p, 0, 0.45, 0.0, 0.35))),
        v('Kalimba', 'a dull thumb-piano pluck', 'mallet soft',
          lambda p: (two(p, SQUARE, SQUARE, 0.6, 0.2, range2=3), p.set(VcfCutoff=0.5, Volume=0.6),
                     fenv(p, 0, 0.25, 0.0, 0.25, 0.25), amp(p, 0, 0.4, 0.0, 0.35))),
        v('Guitar', 'a muted synthetic guitar pluck', 'guitar',
          lambda p: (two(p, SAW, PULSE, 0.5, 0.4, fine=0.03), p.set(VcfCutoff=0.5, VcfResonance=0.15,
                     HpfCutoff=2, Volume=0.55), fenv(p, 0, 0.3, 0.05, 0.25, 0.4), amp(p, 0, 0.45, 0.05, 0.3))),
    ],
    'Arp': [
        v('Arp', 'an upward arpeggio over two octaves', 'arpeggio up',
          lambda p: (p.set(arpmode=1, arprange=1, arprate=0.55, VcfCutoff=0.55, VcfResonance=0.3, Volume=0.5),
                     fenv(p, 0, 0.25, 0.1, 0.2, 0.35), amp(p, 0, 0.35, 0.2, 0.25))),
        v('Cascade', 'a falling arpeggio over three octaves', 'arpeggio down',
          lambda p: (p.set(arpmode=2, arprange=2, arprate=0.6, Dco1Waveform=SQUARE, VcfCutoff=0.6, Volume=0.5),
                     fenv(p, 0, 0.25, 0.1, 0.2, 0.3), amp(p, 0, 0.35, 0.2, 0.25))),
        v('Seesaw', 'an up-and-down pattern of pulses', 'arpeggio updown',
          lambda p: (p.set(arpmode=3, arprange=1, arprate=0.58, Dco1Waveform=PULSE, VcfCutoff=0.58, Volume=0.5),
                     fenv(p, 0, 0.25, 0.1, 0.2, 0.3), amp(p, 0, 0.35, 0.2, 0.25))),
        v('Dice', 'a random step sequence', 'arpeggio random',
          lambda p: (p.set(arpmode=4, arprange=2, arprate=0.62, VcfCutoff=0.55, VcfResonance=0.4, Volume=0.5),
                     fenv(p, 0, 0.22, 0.05, 0.2, 0.4), amp(p, 0, 0.3, 0.1, 0.25))),
        v('Sequence', 'a bass sequence that pumps in one octave', 'sequence bass',
          lambda p: (p.set(arpmode=5, arprange=0, arprate=0.6, Dco1Range=0, VcfCutoff=0.48, VcfResonance=0.35,
                     Volume=0.5), fenv(p, 0, 0.25, 0.05, 0.2, 0.4), amp(p, 0, 0.3, 0.3, 0.15))),
        v('Ripple', 'a fast four-octave sweep of bell-like notes', 'arpeggio fast',
          lambda p: (two(p, SQUARE, SAW, 0.5, 0.3, range2=2), p.set(arpmode=1, arprange=3, arprate=0.72,
                     VcfCutoff=0.65, Volume=0.45), amp(p, 0, 0.35, 0.0, 0.3))),
    ],
    'Chord': [
        v('Minor Stab', 'a minor seventh on every key', 'minor stab',
          lambda p: (p.__setattr__('chord', [60, 63, 67, 70, -1, -1]), p.set(VcfCutoff=0.55, Volume=0.35),
                     fenv(p, 0, 0.3, 0.1, 0.25, 0.35), amp(p, 0, 0.4, 0.3, 0.25))),
        v('Major Nine', 'a lush major ninth under one finger', 'major lush',
          lambda p: (p.__setattr__('chord', [60, 64, 67, 71, 74, -1]), two(p, SAW, SAW, 0.5, 0.4, fine=0.05),
                     p.set(VcfCutoff=0.6, Volume=0.3, ChorusMode=1), amp(p, 0.3, 0.6, 0.9, 0.5))),
        v('Power Chord', 'root, fifth and octave for heavy riffs', 'power',
          lambda p: (p.__setattr__('chord', [48, 55, 60, -1, -1, -1]), p.set(VcfCutoff=0.58, VcfResonance=0.2,
                     Volume=0.4), fenv(p, 0, 0.4, 0.4, 0.25, 0.3), amp(p, 0, 0.5, 0.9, 0.2))),
        v('Sus Chord', 'a suspended fourth that never resolves', 'sus',
          lambda p: (p.__setattr__('chord', [60, 65, 67, 72, -1, -1]), two(p, PULSE, SAW, 0.5, 0.35),
                     p.set(VcfCutoff=0.6, Volume=0.35), fenv(p, 0, 0.35, 0.2, 0.3, 0.3), amp(p, 0, 0.5, 0.5, 0.3))),
        v('Quartal', 'stacked fourths with an open modern colour', 'quartal',
          lambda p: (p.__setattr__('chord', [60, 65, 70, 75, -1, -1]), two(p, SQUARE, SAW, 0.5, 0.3),
                     p.set(VcfCutoff=0.62, Volume=0.35), amp(p, 0, 0.55, 0.4, 0.35))),
        v('Mono Chord', 'a gliding minor chord on one voice group', 'minor mono glide',
          lambda p: (p.__setattr__('chord', [60, 63, 67, -1, -1, -1]), mono(p, 0.25), p.set(NumberOfVoices=11,
                     AssignModeSelect=2, VcfCutoff=0.55, Volume=0.38), fenv(p, 0, 0.4, 0.3, 0.25, 0.3),
                     amp(p, 0, 0.5, 0.9, 0.2))),
    ],
    'Sync': [
        v('Sync Lead', 'a hard-synced saw whose tone sweeps with the envelope', 'sync mono',
          lambda p: (mono(p, 0.1), two(p, SAW, SAW, 0.0, 0.7, tune2=5), p.set(Dco2CrossMod=1, Dco2Env=0.35,
                     DcoEnvMode=3, VcfCutoff=0.7, Volume=0.4), fenv(p, 0, 0.5, 0.2, 0.3, 0.0),
                     amp(p, 0, 0.5, 1.0, 0.2))),
        v('Sync Keys', 'a polyphonic sync sweep for chords', 'sync',
          lambda p: (two(p, SAW, SAW, 0.2, 0.6, tune2=7), p.set(Dco2CrossMod=1, Dco2Env=0.3, VcfCutoff=0.65,
                     Volume=0.35), fenv(p, 0, 0.4, 0.1, 0.3, 0.0), amp(p, 0, 0.55, 0.3, 0.35))),
        v('Metal', 'cross modulation with sync for clanging tones', 'crossmod metallic',
          lambda p: (two(p, SQUARE, SAW, 0.3, 0.6, tune2=11), p.set(Dco2CrossMod=2, VcfCutoff=0.66, Volume=0.35),
                     amp(p, 0, 0.55, 0.4, 0.35))),
        v('Ring', 'a free cross-modulated tone with inharmonic partials', 'crossmod inharmonic',
          lambda p: (two(p, SQUARE, SQUARE, 0.4, 0.5, tune2=-5), p.set(Dco2CrossMod=3, VcfCutoff=0.62,
                     Volume=0.38), amp(p, 0, 0.5, 0.7, 0.3))),
        v('Sync Sweep', 'a sync tone swept by a slow LFO', 'sync moving',
          lambda p: (two(p, SAW, SAW, 0.0, 0.7, tune2=3), p.set(Dco2CrossMod=1, Dco2Lfo=0.35, LfoRate=0.3,
                     VcfCutoff=0.68, Volume=0.38), amp(p, 0.05, 0.5, 0.9, 0.3))),
    ],
    'Unison': [
        v('Unison Lead', 'a stack of detuned voices as one fat lead', 'unison fat mono',
          lambda p: (mono(p, 0.1), p.set(AssignModeSelect=5, UnisonDetune=0.55, UnisonoSpread=0.6, VcfCutoff=0.62,
                     Volume=0.32), fenv(p, 0, 0.45, 0.5, 0.25, 0.25), amp(p, 0, 0.5, 1.0, 0.2))),
        v('Supersaw', 'a wide detuned saw stack for chords', 'unison wide',
          lambda p: (p.set(AssignModeSelect=1, UnisonDetune=0.6, UnisonoSpread=0.8, VcfCutoff=0.68, Volume=0.3),
                     amp(p, 0.02, 0.5, 0.9, 0.35))),
        v('Octave Stack', 'unison with a sub-octave layer under it', 'unison sub',
          lambda p: (p.set(AssignModeSelect=4, UnisonDetune=0.5, UnisonoSpread=0.5, VcfCutoff=0.6, Volume=0.32),
                     amp(p, 0.02, 0.5, 0.9, 0.3))),
        v('Unison Bass', 'a thick mono bass of stacked voices', 'unison bass mono',
          lambda p: (mono(p), p.set(AssignModeSelect=5, Dco1Range=0, UnisonDetune=0.45, UnisonoSpread=0.3,
                     VcfCutoff=0.5, VcfResonance=0.2, Volume=0.32), fenv(p, 0, 0.35, 0.2, 0.2, 0.35),
                     amp(p, 0, 0.5, 0.9, 0.15))),
        v('Anthem', 'a bright unison chord for big moments', 'unison bright',
          lambda p: (two(p, SAW, PULSE, 0.5, 0.3), p.set(AssignModeSelect=1, UnisonDetune=0.65, UnisonoSpread=1.0,
                     VcfCutoff=0.72, Volume=0.28), amp(p, 0.05, 0.5, 0.9, 0.4))),
    ],
    'Texture': [
        v('Wind', 'filtered noise that rises and falls', 'noise ambient',
          lambda p: (p.set(Dco1Waveform=NOISE, VcfCutoff=0.6, VcfResonance=0.55, VcfLfo=0.3, LfoRate=0.2,
                     Volume=0.5), amp(p, 0.5, 0.6, 0.9, 0.6))),
        v('Drone', 'a slowly beating drone for long notes', 'drone dark',
          lambda p: (two(p, SAW, SQUARE, 0.5, 0.4, tune2=-12, fine=0.12), p.set(VcfCutoff=0.5, VcfLfo=0.15,
                     LfoRate=0.15, Volume=0.42), amp(p, 0.6, 0.6, 1.0, 0.7))),
        v('Pulse Field', 'a square-wave LFO chopping a pad', 'rhythmic gated',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.06), p.set(LfoWaveform=1, LfoRate=0.6, VcfLfo=0.35,
                     VcfCutoff=0.5, Volume=0.42), amp(p, 0.1, 0.5, 0.9, 0.4))),
        v('Random Bleeps', 'sample-and-hold jumps on pitch and filter', 'random bleep',
          lambda p: (p.set(Dco1Waveform=SQUARE, LfoWaveform=0, LfoRate=0.65, Dco1Lfo=0.3, VcfLfo=0.25,
                     VcfCutoff=0.6, VcfResonance=0.4, Volume=0.42), amp(p, 0, 0.5, 0.8, 0.3))),
        v('Sweep', 'a long filter sweep over a noise-edged saw', 'sweep riser',
          lambda p: (two(p, SAW, NOISE, 0.55, 0.2), p.set(VcfCutoff=0.42, VcfResonance=0.5, Volume=0.42),
                     fenv(p, 0.7, 0.7, 0.8, 0.6, 0.45), amp(p, 0.4, 0.6, 0.9, 0.6))),
        v('Metallic Air', 'an inharmonic cross-mod shimmer', 'metallic ambient',
          lambda p: (two(p, SQUARE, SAW, 0.3, 0.45, tune2=9, range2=2), p.set(Dco2CrossMod=3, VcfCutoff=0.68,
                     HpfCutoff=3, Volume=0.42), amp(p, 0.5, 0.6, 0.8, 0.6))),
    ],
    'MPE': [
        v('Breath Lead', 'a lead that opens its filter with pressure', 'mpe pressure',
          lambda p: (p.set(mpeEnabled=1, AftertouchSelect=2, AftertouchIntensity=0.7, VcfCutoff=0.5,
                     VcfResonance=0.2, BendRange=12, Volume=0.5), amp(p, 0.05, 0.5, 1.0, 0.3))),
        v('Touch Pad', 'a pad that swells with pressure on each note', 'mpe pad pressure',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.06), p.set(mpeEnabled=1, AftertouchSelect=3,
                     AftertouchIntensity=0.6, VcfCutoff=0.6, Volume=0.45, ChorusMode=1), amp(p, 0.3, 0.6, 0.9, 0.5))),
        v('Pressure Vibrato', 'a singing tone whose vibrato follows pressure', 'mpe vibrato',
          lambda p: (p.set(mpeEnabled=1, AftertouchSelect=1, AftertouchIntensity=0.5, Dco1Waveform=PULSE,
                     VcfCutoff=0.62, LfoRate=0.5, Volume=0.5), amp(p, 0.05, 0.5, 1.0, 0.3))),
        v('Slide Bass', 'a bass for sliding between notes on the surface', 'mpe bass',
          lambda p: (p.set(mpeEnabled=1, AftertouchSelect=2, AftertouchIntensity=0.5, Dco1Range=0, VcfCutoff=0.45,
                     VcfResonance=0.3, BendRange=12, Volume=0.5), fenv(p, 0, 0.35, 0.3, 0.2, 0.25),
                     amp(p, 0, 0.5, 0.9, 0.2))),
        v('Bowed', 'a bowed tone: pressure is the bow, slide the timbre', 'mpe bowed',
          lambda p: (two(p, SAW, PULSE, 0.55, 0.4, fine=0.03), p.set(mpeEnabled=1, AftertouchSelect=3,
                     AftertouchIntensity=0.8, VcfCutoff=0.58, Volume=0.48), amp(p, 0.25, 0.6, 0.95, 0.45))),
    ],
}

MPE_STYLES = {  # crossfade1, crossfade2, rise, fall, bipolar, pressure scale
    'mpe': (1.0, 0.0, 0.1, 0.1, 1, 1.0),
}

# ---------------------------------------------------------------------------
# Characters: (adjective, how it changes the sound, tags, change).
def c(word, text, tags, fn, only=None):
    return (word, text, tags, fn, only)

CHARACTERS = [
    c('Bright', 'opened up for cutting through a mix', 'bright', lambda p: p.add(VcfCutoff=0.1, VcfEnv=0.05)),
    c('Dark', 'with the top end rolled off', 'dark', lambda p: (p.add(VcfCutoff=-0.1), p.band(HIGH_SHELF, 4000, -5.0))),
    c('Warm', 'thickened with chorus and a touch of detune', 'warm chorus',
      lambda p: (p.add(VcfCutoff=-0.04, Dco2FineTune=0.04), p.set(ChorusMode=max(1, p.p['ChorusMode'])))),
    c('Wide', 'spread across the stereo field', 'wide stereo',
      lambda p: (p.set(ChorusMode=2, UnisonoSpread=0.8), p.delay(0.15, 0.25, 0.2, spread=0.9))),
    c('Soft', 'with a gentler attack and softer velocity response', 'soft',
      lambda p: p.add(Env2Attack=0.12, Env1Attack=0.1, VcfCutoff=-0.05).set(VcaDynamics=1)),
    c('Punchy', 'with a fast, hard-hitting envelope', 'punchy',
      lambda p: p.add(VcfEnv=0.12, Env1Decay=-0.08).set(Env2Attack=0, Env1Attack=0, VcaDynamics=2)),
    c('Glassy', 'with a ringing resonant peak', 'resonant glassy',
      lambda p: p.add(VcfResonance=0.25, VcfKeyFollow=0.3)),
    c('Vintage', 'with gentle pitch drift and a boxy midrange', 'vintage',
      lambda p: (p.set(Dco1Lfo=max(p.p['Dco1Lfo'], 0.02), LfoRate=0.2), p.band(BELL, 700, 3.0, 0.8),
                 p.band(HIGH_SHELF, 6000, -3.0))),
    c('Echo', 'repeated through a stereo delay', 'delay',
      lambda p: p.delay(0.3, 0.4, 0.4, spread=0.8)),
    c('Hall', 'placed in a large reverberant hall', 'reverb spacious',
      lambda p: p.reverb(0.35, 0.75, predelay=0.3)),
    c('Room', 'in a small, close room', 'reverb',
      lambda p: p.reverb(0.25, 0.25, tone=0.6)),
    c('Hollow', 'with a square-wave core and scooped mids', 'hollow',
      lambda p: (p.set(Dco1Waveform=SQUARE if p.p['Dco1Waveform'] == SAW else p.p['Dco1Waveform']),
                 p.band(BELL, 1200, -5.0, 1.0))),
    c('Gritty', 'with boosted resonance and a raw edge', 'gritty dirty',
      lambda p: (p.set(paramVcfResoBoost=1), p.add(VcfResonance=0.15), p.band(BELL, 2500, 4.0, 1.5))),
    c('Breathing', 'with a slow LFO moving the filter', 'moving lfo',
      lambda p: p.set(VcfLfo=max(p.p['VcfLfo'], 0.15), LfoRate=0.25)),
    c('Shimmer', 'with a bright octave layer and airy reverb', 'bright airy reverb',
      lambda p: (p.set(Dco2Range=min(3, p.p['Dco1Range'] + 1), MixerDco2=max(p.p['MixerDco2'], 0.3)),
                 p.band(HIGH_SHELF, 8000, 4.0), p.reverb(0.3, 0.6, tone=0.7))),
    c('Heavy', 'with a sub-octave and extra low end', 'heavy low',
      lambda p: (p.set(Dco2Range=max(0, p.p['Dco1Range'] - 1), MixerDco2=max(p.p['MixerDco2'], 0.4),
                       HpfCutoff=0), p.scale(Volume=0.85))),
    c('Thin', 'high-passed to sit above other parts', 'thin',
      lambda p: (p.set(HpfCutoff=3), p.band(HIGH_PASS, 250, 0.0))),
    c('Swell', 'fading in slowly under the fingers', 'slow swell',
      lambda p: p.set(Env2Attack=max(p.p['Env2Attack'], 0.45), Env1Attack=max(p.p['Env1Attack'], 0.45)).add(Env2Release=0.1)),
    c('Snappy', 'trimmed to a short percussive envelope', 'short',
      lambda p: p.set(Env2Attack=0, Env2Decay=min(p.p['Env2Decay'], 0.35), Env2Sustain=0.2,
                      Env2Release=min(p.p['Env2Release'], 0.2))),
    c('Glide', 'with a slow portamento between notes', 'glide portamento',
      lambda p: p.set(PortamentoOn=1, PortamentoTime=0.35)),
    c('Vibrato', 'with a delayed vibrato on held notes', 'vibrato',
      lambda p: p.set(Dco1Lfo=0.06, Dco2Lfo=0.06, LfoRate=0.5, LfoDelayTime=0.5, LfoWaveform=2)),
    c('Cross', 'with cross modulation roughening the second oscillator', 'crossmod',
      lambda p: p.set(Dco2CrossMod=3, MixerDco2=max(p.p['MixerDco2'], 0.35), Dco2Tune=p.p['Dco2Tune'] or 7)),
    c('Tape', 'through a short dark slapback and a soft top', 'delay lofi',
      lambda p: (p.delay(0.25, 0.15, 0.2, tone=0.25), p.band(LOW_PASS, 7000, 0.0))),
    c('Deep', 'with a fuller low end and a darker filter', 'deep',
      lambda p: (p.add(VcfCutoff=-0.05), p.band(LOW_SHELF, 120, 4.0))),
]

# ---------------------------------------------------------------------------
# Banks: a folder each, with a flavour applied after the character.
def flavour_foundry(p):
    pass  # the plain, dry voicings

def flavour_harbour(p):
    p.add(VcfCutoff=0.04, VcfResonance=0.05)
    if not p.p['delayOn']:
        p.delay(0.18, 0.3, 0.25, spread=0.7, tone=0.6)
    p.band(BELL, 3000, 2.0, 0.7)

def flavour_weather(p):
    p.add(Env2Release=0.12, Env1Release=0.1)
    if not p.p['reverbOn']:
        p.reverb(0.3, 0.65, tone=0.45, predelay=0.2)
    p.set(LfoRate=min(p.p['LfoRate'], 0.3))

BANKS = [
    ('Foundry', 'the voicings as they are, dry and direct', 'classic', flavour_foundry),
    ('Neon Harbour', 'brighter, with a light stereo echo and presence', 'modern', flavour_harbour),
    ('Slow Weather', 'longer tails and a reverb around every sound', 'ambient', flavour_weather),
]

# Presets per bank and category (sums to 233 a bank).
COUNTS = dict(Bass=22, Lead=20, Pad=22, Strings=14, Brass=14, Keys=18, Organ=10, Pluck=18, Arp=20,
              Chord=14, Sync=14, Unison=14, Texture=17, MPE=16)

# Characters that make no sense for a category.
SKIP = {
    'Organ': {'Swell', 'Snappy', 'Glide'},
    'Pluck': {'Swell', 'Glide'},
    'Arp': {'Glide', 'Swell'},
    'Bass': {'Shimmer', 'Thin', 'Hall', 'Swell'},
    'Pad': {'Snappy', 'Punchy', 'Swell'},
    'Strings': {'Snappy'},
    'Texture': {'Snappy', 'Swell'},
}

# A few starting points in their own folder.
TEMPLATES = [
    ('Init Poly', 'A plain saw on twelve voices to start from.', 'init poly', lambda p: None),
    ('Init Mono', 'One voice with legato glide.', 'init mono', lambda p: mono(p, 0.2, legato=True)),
    ('Init Unison', 'All voices stacked on one note.', 'init unison',
     lambda p: (mono(p), p.set(AssignModeSelect=5, Volume=0.35))),
    ('Init Arp', 'The arpeggiator running upwards.', 'init arpeggio', lambda p: p.set(arpmode=1)),
    ('Init Chord', 'A major triad on every key.', 'init chord',
     lambda p: (p.__setattr__('chord', [60, 64, 67, -1, -1, -1]), p.set(Volume=0.4))),
    ('Init MPE', 'MPE on, pressure opening the filter.', 'init mpe',
     lambda p: p.set(mpeEnabled=1, AftertouchSelect=2, AftertouchIntensity=0.6, VcfCutoff=0.6, BendRange=12)),
    ('Init Pad', 'A slow envelope and chorus to build pads.', 'init pad',
     lambda p: (amp(p, 0.5, 0.6, 0.9, 0.6), p.set(ChorusMode=2))),
    ('Init FX', 'Delay, reverb and EQ switched on, ready to shape.', 'init effects',
     lambda p: (p.delay(0.2, 0.35, 0.3), p.reverb(0.25, 0.5), p.band(LOW_SHELF, 120, 0.0), p.band(BELL, 1000, 0.0),
                p.band(HIGH_SHELF, 8000, 0.0))),
    ('Init Sync', 'Hard sync with the envelope on the second oscillator.', 'init sync',
     lambda p: (two(p, SAW, SAW, 0.0, 0.7, tune2=5), p.set(Dco2CrossMod=1, Dco2Env=0.3))),
    ('Init Gate', 'Organ-style gate on the amplifier.', 'init organ', lambda p: p.set(VcaEnvMode=0)),
]


def build(base_fn, *fns):
    p = Patch()
    base_fn(p)
    for fn in fns:
        fn(p)
    if p.p['mpeEnabled']:
        p.mpe = MPE_STYLES['mpe']
    return p


def real(x):
    x = struct.unpack('f', struct.pack('f', x))[0]
    return '%.1f' % x if x == int(x) else repr(x)


def element(name, path, tags, description, p):
    root = [('curprogram', '0'), ('version', '9'), ('author', AUTHOR), ('description', description),
            ('tags', ' '.join(dict.fromkeys(t for t in tags.split() if t)))]
    root += [('presetName', name), ('path', path)]
    prog = [('sysexMidiChannel', '1'), ('programname', name)]
    prog += [(pid, real(p.p[pid])) for pid, *_ in PARAMS]
    attrs = lambda items: ''.join(' %s=%s' % (k, quoteattr(v)) for k, v in items)
    out = ['  <kiv%s>' % attrs(root), '    <programs>', '      <program%s>' % attrs(prog)]
    out.append('        <Chord%s/>' % attrs(('midiNote%d' % i, str(n)) for i, n in enumerate(p.chord)))
    out.append('        <midimap/>')
    # No calibration records: absent records load as the neutral setting.
    m = p.mpe or (1.0, 0.0, 0.1, 0.1, 1, 1.0)
    out.append('        <MpeSettings crossfade1="%s" crossfade2="%s" rise="%s" fall="%s" bipolarTimbre="%d" '
               'pressureScale="%s"/>' % (real(m[0]), real(m[1]), real(m[2]), real(m[3]), m[4], real(m[5])))
    out.append('        <parametriceq visibledecibelrange="34.0">')
    for i in range(6):
        if i < len(p.eq):
            kind, q, gain, freq = p.eq[i]
            out.append('          <eq type="%d" q="%s" gain="%s" frequency="%s" dboctave="0" mode="0" on="1" '
                       'enabled="1"/>' % (kind, real(q), real(gain), real(freq)))
        else:
            out.append('          <eq/>')
    out.append('        </parametriceq>')
    out += ['      </program>', '    </programs>', '  </kiv>']
    return out


def read_levels():
    """Measured levels by preset path: written by `BankReport 1 0.3 --levels tools/bank_levels.tsv`."""
    levels = {}
    if os.path.exists(LEVELS):
        for line in open(LEVELS, encoding='utf-8'):
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 4:
                levels[parts[0]] = tuple(float(x) for x in parts[1:])
    return levels


def trim(patch, measured):
    """Sets "Volume" (gain 2v^2) so the measured chord lands on the target level."""
    chord_db, peak_db, volume = measured
    change = max(-12.0, min(12.0, TARGET_DB - chord_db, PEAK_CEILING - peak_db))
    patch.set(Volume=min(1.0, volume * 10 ** (change / 40.0)))


def main():
    levels = read_levels()
    presets = []  # (name, path, tags, description, patch)
    names = set()

    def add(name, path, tags, description, patch):
        assert name.lower() not in names, name
        names.add(name.lower())
        presets.append((name, path, tags, description, patch))

    add('default', 'default.kivq5r', 'init poly',
        'The initial patch: a saw over a square an octave down, a gentle filter envelope and light chorus.',
        build(lambda p: (two(p, SAW, SQUARE, 0.7, 0.45, range2=0), p.set(VcfCutoff=0.66, ChorusMode=1),
                         fenv(p, 0, 0.5, 0.4, 0.3, 0.15))))
    for name, text, tags, fn in TEMPLATES:
        add(name, 'Templates/%s.kivq5r' % name, tags, text, build(fn))

    for bank_index, (bank, bank_text, bank_tag, flavour) in enumerate(BANKS):
        for category, count in COUNTS.items():
            voicings = VOICINGS[category]
            chars = [ch for ch in CHARACTERS if ch[0] not in SKIP.get(category, ())]
            combos = [(vi, ci) for ci in range(len(chars)) for vi in range(len(voicings))]
            random.Random('%s' % category).shuffle(combos)
            # Each bank takes its own slice, so no two banks share a voicing-character pair.
            taken = 0
            for vi, ci in combos[bank_index::len(BANKS)]:
                noun, vtext, vtags, vfn = voicings[vi]
                word, ctext, ctags, cfn, _ = chars[ci]
                name = '%s %s' % (word, noun)
                if name.lower() in names:
                    continue
                tags = ' '.join([category.lower(), vtags, ctags, bank_tag])
                description = '%s, %s.' % (vtext, ctext)
                description = description[0].upper() + description[1:]
                add(name, '%s/%s/%s.kivq5r' % (bank, category, name), tags, description,
                    build(vfn, cfn, flavour))
                taken += 1
                if taken == count:
                    break
            assert taken == count, (bank, category, taken)

    assert len(presets) == TOTAL, len(presets)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '', '<programs>']
    for name, path, tags, description, patch in presets:
        if path in levels:
            trim(patch, levels[path])
        lines += element(name, path, tags, description, patch)
    lines.append('</programs>')
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w', newline='\n', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print('%d presets written to %s' % (len(presets), os.path.relpath(OUT, ROOT)))


if __name__ == '__main__':
    main()
