#!/usr/bin/env python3
"""Writes resources/bank/factory_KIVQ5R.kivq5rAll: the 710 factory presets.

The bank is described as sound design, not as a list of numbers:
  - VOICINGS: per category a handful of core patches,
  - VARIATIONS: changes that each show one part of the instrument on a voicing,
  - NAMES: every preset's own name, by category, voicing and variation,
  - VOICE_WORDS, PLAYING, OPENINGS: the words its description is made of,
    joined with the character the bank report measured (tools/bank_levels.tsv).
Run it after changing the design and commit its output.

    python3 tools/make_factory_bank.py
    python3 tools/make_factory_bank.py --unpack BANK FOLDER   # writes a bank's presets as files
"""
import functools
import math
import os
import random
import re
import struct
import sys
from xml.sax.saxutils import quoteattr

import bank_claims

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
OUT = os.path.join(ROOT, 'resources', 'bank', 'factory_KIVQ5R.kivq5rAll')
LEVELS = os.path.join(ROOT, 'tools', 'bank_levels.tsv')
AUTHOR = 'Wembrook Sound Team'
# Level trim: every preset's gesture is brought to its category's loudness
# target, keeping its true peak, the loudest of its peak checks struck at several
# moments (`BankReport --strikes`), at or below PEAK_CEILING (dBFS, a margin under
# the test's; read from tests/unit/FactoryBankRules.h).
PEAK_CEILING = float(re.search(r'levelledPeakDb = (-?[\d.]+)f;',
                               open(os.path.join(ROOT, 'tests', 'unit', 'FactoryBankRules.h')).read()).group(1))
TOTAL = 710


def read_parameters():
    """Host parameters in host order with (min, max, default, is_float), read from the code."""
    src = open(os.path.join(ROOT, 'source/engine/shared/ParamIds.cpp')).read()
    ids = dict(re.findall(r'const juce::String (param\w+) \{ "([^"]+)" \};', src))
    host = src[src.index('const ParameterRow hostParameterRows['):]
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
        v('Pulse Bass', 'a narrow pulse over a square sub with a tight filter decay', 'pulse mono',
          lambda p: (mono(p), two(p, PULSE, SQUARE, 1.0, 0.8, range2=0), p.set(Dco1Range=0, VcfCutoff=0.62,
                     VcfResonance=0.2, Volume=0.55), fenv(p, 0, 0.28, 0.15, 0.15, 0.35), amp(p, 0, 0.45, 0.8, 0.1))),
        v('Rubber', 'a resonant squelch that snaps open on every note', 'acid resonant mono',
          lambda p: (mono(p, 0.15, legato=True), p.set(Dco1Range=0, MixerDco1=1.0, VcfCutoff=0.46, VcfResonance=0.6, Volume=0.45),
                     fenv(p, 0, 0.3, 0.05, 0.2, 0.5), amp(p, 0, 0.5, 0.9, 0.1))),
        v('Low Pluck', 'a short plucked bass over a square sub that leaves space for the kick', 'pluck short',
          lambda p: (two(p, SAW, SQUARE, 1.0, 0.7, range2=0), p.set(Dco1Range=0, VcfCutoff=0.54, NumberOfVoices=3,
                     Volume=0.55), fenv(p, 0, 0.25, 0.0, 0.2, 0.45), amp(p, 0, 0.45, 0.4, 0.25))),
        v('Reese', 'two saws beating slowly against each other', 'detuned mono',
          lambda p: (mono(p), two(p, SAW, SAW, 0.6, 0.6, fine=0.08), p.set(Dco1Range=0, Dco2Range=0,
                     VcfCutoff=0.52, Volume=0.45), amp(p, 0.05, 0.5, 1.0, 0.2))),
        v('Growl', 'a cross-modulated bass with a biting edge', 'crossmod aggressive mono',
          lambda p: (mono(p), two(p, SAW, SQUARE, 0.8, 0.6, tune2=7), p.set(Dco1Range=0, Dco2Range=0,
                     Dco2CrossMod=3, VcfCutoff=0.54, VcfResonance=0.25, Volume=0.4),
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
        v('Solo Brass', 'a brassy lead whose filter opens after the attack', 'brassy mono',
          lambda p: (mono(p, 0.1), two(p, SAW, PULSE, 0.6, 0.4, fine=0.04), p.set(VcfCutoff=0.55,
                     Volume=0.45), fenv(p, 0.25, 0.5, 0.6, 0.3, 0.35), amp(p, 0.05, 0.5, 1.0, 0.25))),
    ],
    'Pad': [
        v('Pad', 'two detuned saws that fade in slowly', 'warm slow',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.06), p.set(VcfCutoff=0.62, Volume=0.4, ChorusMode=1),
                     fenv(p, 0.5, 0.6, 0.6, 0.6, 0.15), amp(p, 0.55, 0.6, 0.9, 0.6))),
        v('Haze', 'a low-passed pad with noise in the air', 'airy slow',
          lambda p: (two(p, SAW, NOISE, 0.55, 0.15), p.set(VcfCutoff=0.55, VcfResonance=0.2, Volume=0.45,
                     ChorusMode=2), fenv(p, 0.6, 0.7, 0.5, 0.6, 0.2), amp(p, 0.6, 0.6, 0.9, 0.65))),
        v('Glass Pad', 'a square pad with a ringing filter', 'glassy',
          lambda p: (two(p, SQUARE, SAW, 0.5, 0.35, tune2=12, fine=0.03), p.set(VcfCutoff=0.7,
                     VcfResonance=0.4, Volume=0.4, ChorusMode=1), amp(p, 0.4, 0.6, 0.85, 0.55))),
        v('Choir', 'a vocal pulse pad with a formant-like peak', 'vocal slow',
          lambda p: (two(p, PULSE, SAW, 0.55, 0.4, fine=0.05), p.set(VcfCutoff=0.6, VcfResonance=0.35,
                     Volume=0.42, ChorusMode=2, Dco1Lfo=0.03, LfoRate=0.35),
                     amp(p, 0.5, 0.6, 0.9, 0.55), p.band(BELL, 900, 4.0, 1.2))),
        v('Drift Pad', 'a pad of two saws drifting apart{lfo}', 'evolving slow',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.1), p.set(VcfCutoff=0.56, VcfLfo=0.2, LfoRate=0.25,
                     Volume=0.42, ChorusMode=1), amp(p, 0.6, 0.6, 0.9, 0.7))),
        v('Halo', 'an octave-stacked pad that shimmers above the chord', 'shimmer',
          lambda p: (two(p, SAW, SAW, 0.5, 0.35, range2=2, fine=0.04), p.set(VcfCutoff=0.72, Volume=0.38,
                     ChorusMode=2), amp(p, 0.5, 0.6, 0.9, 0.65))),
        v('Velvet Bed', 'a soft low-passed bed for under a mix', 'soft warm',
          lambda p: (two(p, PULSE, PULSE, 0.7, 0.7, fine=0.07), p.set(VcfCutoff=0.54, Volume=0.5,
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
    ],
    'Brass': [
        v('Brass', 'a punchy section whose filter opens on each note', 'section',
          lambda p: (two(p, SAW, SAW, 0.55, 0.5, fine=0.05), p.set(VcfCutoff=0.5, Volume=0.42, ChorusMode=1),
                     fenv(p, 0.25, 0.45, 0.55, 0.3, 0.35), amp(p, 0.05, 0.5, 0.9, 0.25))),
        v('Horns', 'soft French-horn-like tones', 'soft section',
          lambda p: (two(p, SAW, PULSE, 0.5, 0.5, fine=0.04), p.set(VcfCutoff=0.47, Volume=0.5),
                     fenv(p, 0.35, 0.5, 0.45, 0.35, 0.25), amp(p, 0.15, 0.5, 0.9, 0.3))),
        v('Stabs', 'an eight-voice brass section for riffs, bitten open on each hit', 'stab',
          lambda p: (two(p, SAW, SAW, 0.6, 0.5, fine=0.06), p.set(VcfCutoff=0.55, NumberOfVoices=7, Volume=0.42),
                     fenv(p, 0.1, 0.4, 0.4, 0.25, 0.3), amp(p, 0, 0.5, 0.6, 0.2))),
        v('Trumpets', 'an octave-up brass line with a fast rise', 'section',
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
        v('Clav', 'a pulse clavinet with a quick filter snap', 'clav funky',
          lambda p: (two(p, PULSE, SQUARE, 1.0, 0.4, range2=2), p.set(VcfCutoff=0.58, VcfResonance=0.25,
                     HpfCutoff=2, NumberOfVoices=5, Volume=0.55, VcaDynamics=2), fenv(p, 0, 0.3, 0.2, 0.15, 0.3),
                     amp(p, 0, 0.5, 0.45, 0.12))),
        v('Piano', 'a synthetic piano with a long natural decay', 'piano',
          lambda p: (two(p, SAW, SQUARE, 0.5, 0.3, fine=0.02), p.set(VcfCutoff=0.55, VcaDynamics=2,
                     VcfDynamics=2, Volume=0.5), fenv(p, 0, 0.55, 0.0, 0.45, 0.3), amp(p, 0, 0.68, 0.0, 0.45))),
        v('Mallets', 'a woody mallet tone with an octave partial', 'mallet',
          lambda p: (two(p, SQUARE, SQUARE, 0.6, 0.3, range2=3), p.set(VcfCutoff=0.6, Volume=0.55,
                     VcaDynamics=2), fenv(p, 0, 0.3, 0.0, 0.3, 0.3), amp(p, 0, 0.5, 0.0, 0.4))),
        v('Bells', 'a cross-modulated bell with a long ring', 'bell metallic',
          lambda p: (two(p, SQUARE, SAW, 0.4, 0.5, tune2=5, range2=2), p.set(Dco2CrossMod=3, VcfCutoff=0.7,
                     Volume=0.42), amp(p, 0, 0.72, 0.0, 0.6))),
        v('Toy Piano', 'a small piano with a tinny edge', 'small',
          lambda p: (two(p, PULSE, SQUARE, 1.0, 0.45, range2=3), p.set(Dco1Range=2, VcfCutoff=0.72, HpfCutoff=1,
                     NumberOfVoices=7, Volume=0.55), amp(p, 0, 0.56, 0.12, 0.3))),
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
        v('Click Organ', 'an organ with a clicking overtone on each key', 'click',
          lambda p: (two(p, SQUARE, SQUARE, 0.55, 0.35, range2=3), p.set(VcfCutoff=0.62, Volume=0.45,
                     ChorusMode=1), fenv(p, 0, 0.3, 0.2, 0.2, 0.3), amp(p, 0, 0.5, 0.85, 0.15))),
    ],
    'Pluck': [
        v('Pizzicato', 'plucked strings with a quick decay', 'strings plucked',
          lambda p: (two(p, SAW, SAW, 0.8, 0.55, fine=0.05), p.set(VcfCutoff=0.57, Volume=0.55, ChorusMode=1),
                     fenv(p, 0, 0.3, 0.0, 0.25, 0.35), amp(p, 0, 0.42, 0.0, 0.3))),
        v('Pluck', 'a resonant pluck that dies away quickly', 'short',
          lambda p: (p.set(VcfCutoff=0.5, VcfResonance=0.25, Volume=0.55), fenv(p, 0, 0.25, 0.0, 0.25, 0.45),
                     amp(p, 0, 0.4, 0.0, 0.35))),
        v('Harp', 'a soft harp-like pluck with a long tail', 'soft',
          lambda p: (two(p, SQUARE, SAW, 0.55, 0.2, tune2=12), p.set(VcfCutoff=0.55, Volume=0.55),
                     fenv(p, 0, 0.4, 0.0, 0.45, 0.3), amp(p, 0, 0.58, 0.0, 0.5))),
        v('Koto', 'a twangy pulse pluck with a bent attack', 'twang',
          lambda p: (p.set(Dco1Waveform=PULSE, MixerDco1=1.0, Dco1Env=0.04, VcfCutoff=0.58, VcfResonance=0.3, Volume=0.55),
                     fenv(p, 0, 0.3, 0.0, 0.3, 0.35), amp(p, 0, 0.45, 0.0, 0.35))),
        v('Kalimba', 'a soft thumb-piano pluck', 'mallet soft',
          lambda p: (two(p, SQUARE, SQUARE, 0.6, 0.2, range2=3), p.set(VcfCutoff=0.5, Volume=0.6),
                     fenv(p, 0, 0.25, 0.0, 0.25, 0.25), amp(p, 0, 0.4, 0.0, 0.35))),
        v('Guitar', 'a palm-damped synthetic guitar pluck', 'guitar',
          lambda p: (two(p, SAW, PULSE, 0.9, 0.6, fine=0.03), p.set(VcfCutoff=0.54, VcfResonance=0.15,
                     HpfCutoff=1, Volume=0.55), fenv(p, 0, 0.3, 0.05, 0.25, 0.4), amp(p, 0, 0.45, 0.05, 0.3))),
    ],
    'Arp': [
        v('Arp', '{arp} arpeggio of resonant saws over {octaves}', 'arpeggio {arp_tag}',
          lambda p: (p.set(arpmode=1, arprange=1, arprate=0.55, VcfCutoff=0.55, VcfResonance=0.3, Volume=0.5),
                     fenv(p, 0, 0.25, 0.1, 0.2, 0.35), amp(p, 0, 0.35, 0.2, 0.25))),
        v('Cascade', '{arp} arpeggio of hollow squares over {octaves}', 'arpeggio {arp_tag}',
          lambda p: (p.set(arpmode=2, arprange=2, arprate=0.6, Dco1Waveform=SQUARE, VcfCutoff=0.6, Volume=0.5),
                     fenv(p, 0, 0.25, 0.1, 0.2, 0.3), amp(p, 0, 0.35, 0.2, 0.25))),
        v('Seesaw', 'an up-and-down pattern of pulses', 'arpeggio updown',
          lambda p: (p.set(arpmode=3, arprange=1, arprate=0.58, Dco1Waveform=PULSE, VcfCutoff=0.58, Volume=0.5),
                     fenv(p, 0, 0.25, 0.1, 0.2, 0.3), amp(p, 0, 0.35, 0.2, 0.25))),
        v('Dice', 'a random step sequence', 'arpeggio random',
          lambda p: (p.set(arpmode=4, arprange=2, arprate=0.62, MixerDco1=1.0, VcfCutoff=0.57, VcfResonance=0.4, Volume=0.5),
                     fenv(p, 0, 0.22, 0.05, 0.2, 0.4), amp(p, 0, 0.3, 0.1, 0.25))),
        v('Sequence', 'a bass sequence that pumps within {octaves}', 'sequence bass',
          lambda p: (p.set(arpmode=5, arprange=0, arprate=0.6, Dco1Range=0, MixerDco1=1.0, VcfCutoff=0.52, VcfResonance=0.35,
                     Volume=0.5), fenv(p, 0, 0.25, 0.05, 0.2, 0.4), amp(p, 0, 0.3, 0.3, 0.15))),
        v('Ripple', 'a fast sweep of bell-like notes over {octaves}', 'arpeggio fast',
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
        v('Sync Lead', 'a hard sync saw whose tone sweeps with the envelope', 'hard-sync mono',
          lambda p: (mono(p, 0.1), two(p, SAW, SAW, 0.0, 0.7, tune2=5), p.set(Dco2CrossMod=1, Dco2Env=0.35,
                     DcoEnvMode=3, VcfCutoff=0.7, Volume=0.4), fenv(p, 0, 0.5, 0.2, 0.3, 0.0),
                     amp(p, 0, 0.5, 1.0, 0.2))),
        v('Sync Keys', 'a sync sweep that zaps open on each note', 'sync',
          lambda p: (two(p, SAW, SAW, 0.2, 0.6, tune2=7), p.set(Dco2CrossMod=1, Dco2Env=0.3, VcfCutoff=0.65,
                     Volume=0.35), fenv(p, 0, 0.4, 0.1, 0.3, 0.0), amp(p, 0, 0.55, 0.3, 0.35))),
        v('Metal', 'cross modulation with sync for clanging tones', 'crossmod metallic',
          lambda p: (two(p, SQUARE, SAW, 0.3, 0.6, tune2=11), p.set(Dco2CrossMod=2, VcfCutoff=0.66, Volume=0.35),
                     amp(p, 0, 0.55, 0.4, 0.35))),
        v('Ring', 'a free cross-modulated tone with inharmonic partials', 'crossmod inharmonic',
          lambda p: (two(p, SQUARE, SQUARE, 0.4, 0.5, tune2=-5), p.set(Dco2CrossMod=3, VcfCutoff=0.62,
                     Volume=0.38), amp(p, 0, 0.5, 0.7, 0.3))),
        v('Sync Sweep', 'a saw in hard sync{lfo}', 'sync moving',
          lambda p: (two(p, SAW, SAW, 0.0, 0.7, tune2=3), p.set(Dco2CrossMod=1, Dco2Lfo=0.35, LfoRate=0.3,
                     VcfCutoff=0.68, Volume=0.38), amp(p, 0.05, 0.5, 0.9, 0.3))),
    ],
    'Unison': [
        v('Unison Lead', 'a stack of detuned voices as one fat lead', 'unison fat mono',
          lambda p: (mono(p, 0.1), p.set(AssignModeSelect=5, UnisonDetune=0.55, UnisonoSpread=0.6, VcfCutoff=0.62,
                     Volume=0.32), fenv(p, 0, 0.45, 0.5, 0.25, 0.25), amp(p, 0, 0.5, 1.0, 0.2))),
        v('Supersaw', 'a detuned saw stack for chords, spread in stereo', 'unison stereo',
          lambda p: (p.set(AssignModeSelect=1, UnisonDetune=0.6, UnisonoSpread=0.8, VcfCutoff=0.68, Volume=0.3),
                     amp(p, 0.02, 0.5, 0.9, 0.35))),
        v('Octave Stack', 'unison with a sub-octave layer under it', 'unison sub',
          lambda p: (p.set(AssignModeSelect=4, UnisonDetune=0.5, UnisonoSpread=0.5, VcfCutoff=0.6, Volume=0.32),
                     amp(p, 0.02, 0.5, 0.9, 0.3))),
        v('Unison Bass', 'a thick mono bass of stacked voices', 'unison bass mono',
          lambda p: (mono(p), p.set(AssignModeSelect=5, Dco1Range=0, UnisonDetune=0.45, UnisonoSpread=0.3,
                     VcfCutoff=0.5, VcfResonance=0.2, Volume=0.32), fenv(p, 0, 0.35, 0.2, 0.2, 0.35),
                     amp(p, 0, 0.5, 0.9, 0.15))),
        v('Anthem', 'a unison chord for big moments', 'unison',
          lambda p: (two(p, SAW, PULSE, 0.5, 0.3), p.set(AssignModeSelect=1, UnisonDetune=0.65, UnisonoSpread=1.0,
                     VcfCutoff=0.72, Volume=0.28), amp(p, 0.05, 0.5, 0.9, 0.4))),
    ],
    'Texture': [
        v('Wind', 'resonant noise{lfo}', 'noise ambient',
          lambda p: (p.set(Dco1Waveform=NOISE, MixerDco1=1.0, VcfCutoff=0.66, VcfResonance=0.55, VcfLfo=0.3, LfoRate=0.2,
                     Volume=0.5), amp(p, 0.5, 0.6, 0.9, 0.6))),
        v('Drone', 'a slowly beating drone for long notes', 'drone',
          lambda p: (two(p, SAW, SQUARE, 0.5, 0.4, tune2=-12, fine=0.12), p.set(VcfCutoff=0.5, VcfLfo=0.15,
                     LfoRate=0.15, Volume=0.42), amp(p, 0.6, 0.6, 1.0, 0.7))),
        v('Pulse Field', 'a pad of two saws{lfo}', 'rhythmic {lfo_tag}',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.06), p.set(LfoWaveform=1, LfoRate=0.6, VcfLfo=0.35,
                     VcfCutoff=0.5, Volume=0.42), amp(p, 0.1, 0.5, 0.9, 0.4))),
        v('Random Bleeps', 'bleeps of a resonant square wave{lfo}', 'bleep {lfo_tag}',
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
        v('Breath Lead', 'a saw lead{pressure}', 'mpe pressure',
          lambda p: (p.set(mpeEnabled=1, AftertouchSelect=2, AftertouchIntensity=0.7, VcfCutoff=0.5,
                     VcfResonance=0.2, BendRange=12, Volume=0.5), amp(p, 0.05, 0.5, 1.0, 0.3))),
        v('Touch Pad', 'a pad of two saws{pressure}', 'mpe pad pressure',
          lambda p: (two(p, SAW, SAW, 0.5, 0.5, fine=0.06), p.set(mpeEnabled=1, AftertouchSelect=3,
                     AftertouchIntensity=0.6, VcfCutoff=0.6, Volume=0.45, ChorusMode=1), amp(p, 0.3, 0.6, 0.9, 0.5))),
        v('Pressure Vibrato', 'a singing pulse tone{pressure}', 'mpe {pressure_tag}',
          lambda p: (p.set(mpeEnabled=1, AftertouchSelect=1, AftertouchIntensity=0.5, Dco1Waveform=PULSE,
                     VcfCutoff=0.62, LfoRate=0.5, Volume=0.5), amp(p, 0.05, 0.5, 1.0, 0.3))),
        v('Slide Bass', 'a bass for sliding between notes on the surface', 'mpe bass',
          lambda p: (p.set(mpeEnabled=1, AftertouchSelect=2, AftertouchIntensity=0.5, Dco1Range=0, VcfCutoff=0.45,
                     VcfResonance=0.3, BendRange=12, Volume=0.5), fenv(p, 0, 0.35, 0.3, 0.2, 0.25),
                     amp(p, 0, 0.5, 0.9, 0.2))),
        v('Bowed', 'a bowed tone from a saw and a pulse{pressure}', 'mpe bowed',
          lambda p: (two(p, SAW, PULSE, 0.55, 0.4, fine=0.03), p.set(mpeEnabled=1, AftertouchSelect=3,
                     AftertouchIntensity=0.8, VcfCutoff=0.58, Volume=0.48), amp(p, 0.25, 0.6, 0.95, 0.45))),
    ],
}

# ---------------------------------------------------------------------------
# Every preset's name: category -> voicing -> variation -> name. Rename a
# preset here; the generator refuses a missing or repeated name, a name that
# claims a measured word, and a showcase whose program order would change.
NAMES = {'Bass': {'Sub': {'plain': 'Just the Sub',
                  'chop': 'Gated Basement',
                  'drop': 'Thump Drop',
                  'glide': 'Subfloor Slide',
                  'grit': 'Sub With Teeth',
                  'pulse': 'Two-Beat Cellar',
                  'steps': 'Stepping Depths',
                  'sweep': 'Diving Floor',
                  'touch': 'Velocity Thump',
                  'wheel': 'Opening Floor',
                  'wide': 'Doubled Depths'},
          'Bass': {'chop': 'Eighth Gate Saws',
                   'drop': 'Anchored Saw Drop',
                   'glide': 'Legato Saw Line',
                   'grit': 'Saw Snarl',
                   'keytrack': 'Balanced Saw Octaves',
                   'steps': 'Random Saw Staircase',
                   'sweep': 'Sync Bite Octaves',
                   'touch': 'Hard-Hit Saws',
                   'wheel': 'Wheelhouse Saws',
                   'wide': 'Twin Saw Spread'},
          'Low Pluck': {'drop': 'Kick Room Blip',
                        'glide': 'Sliding Picks',
                        'grit': 'Knocking Pluck',
                        'keytrack': 'Tight Pick',
                        'pulse': 'Pumping Picks',
                        'steps': 'Erratic Picks',
                        'touch': 'Soft Thumb Hard Thumb',
                        'wheel': 'Thumb Bass Unveiled',
                        'wide': 'Chorused Thumb Bass'},
          'Pulse Bass': {'plain': 'Narrow Pulse Floor',
                         'chop': 'Chopped Pulse',
                         'glide': 'Pulse Portamento',
                         'pulse': 'Breathing Pulse',
                         'steps': 'Hopping Pulse',
                         'sweep': 'Fizzing Pulse Zap',
                         'touch': 'Pulse Under Pressure'},
          'Reese': {'plain': 'Slow Beating Saws',
                    'chop': 'Gated Undertow',
                    'drop': 'Dropping Undertow',
                    'grit': 'Snarling Undertow',
                    'pulse': 'Rolling Undertow',
                    'steps': 'Jumping Undertow',
                    'sweep': 'Tearing Undertow',
                    'wheel': 'Undertow Opens',
                    'wide': 'Undertow Spread'},
          'Rubber': {'chop': 'Rubber Chopper',
                     'drop': 'Bouncing Squelch',
                     'glide': 'Hot Acid Slide',
                     'grit': 'Acid Snarl',
                     'keytrack': 'Tracking Squelch',
                     'pulse': 'Wobbling Squelch',
                     'steps': 'Squelch Sequence',
                     'sweep': 'Squelch Ripper',
                     'touch': 'Squelch by Touch',
                     'wheel': 'Inflating Squelch',
                     'wide': 'Stacked Squelch'},
          'Growl': {'chop': 'Growl Gate',
                    'drop': 'Falling Growl',
                    'glide': 'Gliding Snarl',
                    'grit': 'Rusty Growl',
                    'pulse': 'Two-Beat Growl',
                    'sweep': 'Ripping Sync',
                    'touch': 'Clenched Growl',
                    'wheel': 'Growl Awakening',
                    'wide': 'Doubled Growl'}},
 'Lead': {'Lead': {'plain': 'Bel Canto Saw',
                   'echo': 'Saw Call and Answer',
                   'hall': 'Saw in the Rafters',
                   'pulse': 'Breathing Saw',
                   'room': 'Club Saw Solo',
                   'sweep': 'Swooping Saw Solo',
                   'tape': 'Slapback Saw',
                   'touch': 'Coloured by Touch',
                   'wheel': 'Dialled Vibrato',
                   'wide': 'Saw Stack Solo'},
          'Square Lead': {'plain': 'Hollow Square',
                          'echo': 'Square Echo Runs',
                          'glide': 'Gliding Hollow',
                          'grit': 'Hollow Bite',
                          'hall': 'Hollow Cathedral',
                          'room': 'Square in the Room',
                          'steps': 'Square Hops',
                          'wheel': 'Quavering Square',
                          'wide': 'Doubled Square'},
          'Whistle': {'echo': 'Whistle Down the Valley',
                      'glide': 'Sliding Whistle',
                      'grit': 'Reedy Whistle',
                      'hall': 'Whistle in the Nave',
                      'keytrack': 'Steady Piper',
                      'pulse': 'Fluttering Whistle',
                      'room': 'Parlour Whistle',
                      'steps': 'Irregular Whistle',
                      'sweep': 'Whistle Zap',
                      'touch': 'Breathy Whistle',
                      'wheel': 'Trembling Whistle'},
          'Fifths': {'echo': 'Fifths in the Canyon',
                     'glide': 'Sliding Fifths',
                     'grit': 'Angry Fifths',
                     'keytrack': 'Fifths in Proportion',
                     'pulse': 'Pulsing Fifths',
                     'steps': 'Fifths Staircase',
                     'sweep': 'Fifths Nosedive',
                     'tape': 'Fifths on Tape',
                     'touch': 'Fifths by Touch',
                     'wide': 'Fifths Wall'},
          'Scream': {'plain': 'Screamer',
                     'glide': 'Sliding Scream',
                     'hall': 'Scream Down the Hall',
                     'steps': 'Scream Jumps',
                     'sweep': 'Sync Shriek',
                     'tape': 'Slapped Scream',
                     'touch': 'Velocity Shriek',
                     'wheel': 'Howling on Demand',
                     'wide': 'Enraged Scream Stack'},
          'Solo Brass': {'echo': 'Fanfare Across the Valley',
                         'grit': 'Brassy Rasp',
                         'keytrack': 'Level Horn Line',
                         'pulse': 'Horn Filter Sway',
                         'room': 'Horn in a Small Room',
                         'steps': 'Horn Stepper',
                         'sweep': 'Gleaming Horn Rip',
                         'tape': 'Horn on Tape',
                         'touch': 'Lip Pressure Horn',
                         'wheel': 'Horn Shake',
                         'wide': 'Horn Section of One'}},
 'Pad': {'Pad': {'air': 'Airy Saw Bed',
                 'chop': 'Heartbeat Slices',
                 'echo': 'Warm Reflections',
                 'fade': 'Slow Bloom',
                 'hall': 'Warm Hall Bed',
                 'keytrack': 'Tracking Warmth',
                 'pulse': 'Breathing Warmth',
                 'steps': 'Stepped Saw Bed',
                 'swell': 'Dawn Rise',
                 'touch': 'Saw Bed Under Pressure',
                 'wheel': 'Uncovered Warmth',
                 'wide': 'Saw Blanket'},
         'Haze': {'air': 'Morning Mist',
                  'chop': 'Mist Shutter',
                  'fade': 'Fog Bank',
                  'hall': 'Haze Over the Lake',
                  'keytrack': 'Uniform Fog',
                  'steps': 'Scattered Mist',
                  'swell': 'Rising Fog',
                  'touch': 'Gossamer Touch',
                  'wheel': 'Clearing Fog',
                  'wide': 'Spreading Haze'},
         'Glass Pad': {'plain': 'Glass Bowl',
                       'air': 'Frosted Glass',
                       'chop': 'Glass Shutter',
                       'echo': 'Glass Reflections',
                       'fade': 'Glass Octave Bloom',
                       'hall': 'Glass Cathedral',
                       'pulse': 'Singing Glass',
                       'touch': 'Tapped Glass',
                       'wheel': 'Etched Glass',
                       'wide': 'Glass Panorama'},
         'Choir': {'plain': 'Ooh Choir',
                   'chop': 'Choir Stutter',
                   'echo': 'Antiphon',
                   'fade': 'Choir Octave Rise',
                   'hall': 'Evensong',
                   'pulse': 'Breathing Choir',
                   'steps': 'Choir Syllables',
                   'swell': 'Choir Rising',
                   'touch': 'Soloist in the Choir',
                   'wheel': 'Choir Opening Vowels'},
         'Drift Pad': {'plain': 'Cloud Drift',
                       'air': 'Airborne Drift',
                       'chop': 'Chopped Drift',
                       'echo': 'Drifting Reflections',
                       'hall': 'Drift Cathedral',
                       'pulse': 'Tidal Drift',
                       'steps': 'Dappled Drift',
                       'swell': 'Tide Coming In',
                       'touch': 'Drift Under Fingers',
                       'wheel': 'Unveiled Drift',
                       'wide': 'Continental Drift'},
         'Halo': {'plain': 'Octave Halo',
                  'air': 'High Altitude',
                  'echo': 'Angels in the Gallery',
                  'fade': 'Firmament',
                  'pulse': 'Pulsing Aura',
                  'steps': 'Flickering Aura',
                  'swell': 'Rising Aura',
                  'touch': 'Pressing Light',
                  'wheel': 'Shimmer Unveiled'},
         'Velvet Bed': {'chop': 'Velvet Chop',
                        'echo': 'Plush Echo Trail',
                        'fade': 'Velvet Octave',
                        'hall': 'Velvet Concert',
                        'keytrack': 'Velvet Keyed',
                        'pulse': 'Velvet Breathing',
                        'steps': 'Velvet Stairs',
                        'swell': 'Velvet Tide',
                        'wide': 'Inside the Velvet'}},
 'Strings': {'Strings': {'air': 'Silk Strings',
                         'chop': 'Forward Motion Strings',
                         'echo': 'Strings Across the Valley',
                         'fade': 'Upper Octave Bloom',
                         'keytrack': 'Proportioned Strings',
                         'pulse': 'Gently Swaying Ensemble',
                         'room': 'Studio Strings',
                         'swell': 'Slow Bow Rise',
                         'touch': 'Bowing Pressure',
                         'wheel': 'Heartstring Vibrato',
                         'wide': 'Ensemble Panorama'},
             'Violins': {'plain': 'High Violins',
                         'air': 'Spun Silver',
                         'chop': 'Violin Ostinato',
                         'echo': 'Rooftop Violins',
                         'fade': 'Icicle Violins',
                         'hall': 'Concert Violins',
                         'pulse': 'Trembling Firsts',
                         'room': 'Rehearsal Violins',
                         'swell': 'Violin Dawn',
                         'touch': 'Firsts Under the Fingers',
                         'wheel': 'Vibrato Firsts',
                         'wide': 'Violin Sea'},
             'Cellos': {'plain': 'Low Cellos',
                        'chop': 'Cello Ostinato',
                        'echo': 'Answering Cellos',
                        'hall': 'Cello Nave',
                        'room': 'Cello Practice Room',
                        'swell': 'Rising Cellos',
                        'wheel': 'Rosin Wheel',
                        'wide': 'Broad Cellos'},
             'Chamber': {'plain': 'Close Quartet',
                         'chop': 'Quartet Spiccato',
                         'echo': 'Quartet Through the Door',
                         'fade': 'Quartet Overtones',
                         'hall': 'Distant Recital',
                         'pulse': 'Quartet in Slow Waves',
                         'touch': 'Expressive Quartet',
                         'wheel': 'Quartet Espressivo',
                         'wide': 'Double Quartet'}},
 'Brass': {'Brass': {'plain': 'Punch Section',
                     'chop': 'Air Horn Chops',
                     'echo': 'Section Call and Response',
                     'fade': 'Blossoming Brass',
                     'grit': 'Blaring Section',
                     'hall': 'Bandstand Hall',
                     'room': 'Tight Horn Room',
                     'sweep': 'Brass Tear-Off',
                     'tape': 'Slapback Section',
                     'touch': 'Dynamic Brass',
                     'wheel': 'Controlled Shake',
                     'wide': 'Double Section'},
           'Horns': {'drop': 'Falling Horns',
                     'echo': 'Echoing Horn Call',
                     'hall': 'Horns Across the Valley',
                     'room': 'Horn Chamber',
                     'sweep': 'Flaring Horns',
                     'swell': 'Horn Crescendo',
                     'tape': 'Warm Tape Horns',
                     'wheel': 'Horn Vibrato',
                     'wide': 'Horn Choir'},
           'Stabs': {'plain': 'Riff Stabs',
                     'drop': 'Pitch Drop Stabs',
                     'fade': 'Octave Stabs',
                     'grit': 'Rasping Stabs',
                     'touch': 'Hit Me Stabs',
                     'wheel': 'Shaking Stabs',
                     'wide': 'Stab Wall'},
           'Trumpets': {'chop': 'Trumpet Gate',
                        'drop': 'Imperial Fall',
                        'echo': 'Fanfare Repeats',
                        'fade': 'Trumpet Octave Glow',
                        'keytrack': 'Trumpets in Register',
                        'sweep': 'Ripping Trumpets',
                        'swell': 'Trumpet Crescendo'},
           'Low Brass': {'plain': 'Gruff Trombones',
                         'chop': 'Trombone Chug',
                         'echo': 'Trombone Answer',
                         'grit': 'Trombone Blat',
                         'hall': 'Trombones at Dusk',
                         'room': 'Rehearsal Bones',
                         'tape': 'Old Tape Bones',
                         'touch': 'Bones Under Pressure',
                         'wheel': 'Shaking Trombones'}},
 'Keys': {'Keys': {'air': 'Glassy Tines',
                   'drop': 'Electric Tine Dip',
                   'echo': 'Tines in the Distance',
                   'fade': 'Tines With a Halo',
                   'keytrack': 'Even-Handed Tines',
                   'room': 'Lounge Tines',
                   'tape': 'Cassette Tines',
                   'touch': 'Dynamic Tines',
                   'wheel': 'Wavering Tines',
                   'wide': 'Suitcase Chorus'},
          'Clav': {'plain': 'Funk Clav',
                   'echo': 'Clav Ricochet',
                   'fade': 'Clav Overtone Rise',
                   'hall': 'Dancehall Clav',
                   'room': 'Clav Rehearsal',
                   'sweep': 'Zipping Clav',
                   'tape': 'Clav Slapback',
                   'touch': 'Velocity Clav',
                   'wheel': 'Wah Clav',
                   'wide': 'Clav Double'},
          'Piano': {'air': 'Airy Grand',
                    'drop': 'Pitch Dip Piano',
                    'echo': 'Piano Down the Street',
                    'fade': 'Ghost Octave Piano',
                    'hall': 'Recital Piano',
                    'keytrack': 'Top-to-Bottom Grand',
                    'sweep': 'Hammer Sync Piano',
                    'tape': 'Worn Upright',
                    'touch': 'Touch Grand',
                    'wheel': 'Felt Grand',
                    'wide': 'Double Grand'},
          'Mallets': {'air': 'Floating Rosewood',
                      'drop': 'Dropped Mallet',
                      'hall': 'Marimba Amphitheatre',
                      'keytrack': 'Marimba Across the Range',
                      'room': 'Woodshop Marimba',
                      'sweep': 'Zinging Mallets',
                      'tape': 'Worn Marimba',
                      'touch': 'Soft Mallet Hard Mallet'},
          'Bells': {'plain': 'Angelus Bells',
                    'air': 'Ice Bells',
                    'drop': 'Dipping Bells',
                    'echo': 'Bell Towers Answering',
                    'fade': 'Bell Overtones Appearing',
                    'hall': 'Cathedral Bells',
                    'room': 'Handbell Room',
                    'sweep': 'Bell Sync Zing',
                    'touch': 'Struck Bells',
                    'wheel': 'Bells Coming Closer',
                    'wide': 'Carillon'},
          'Toy Piano': {'drop': 'Toy Piano Tumble',
                        'echo': 'Hushed Nursery Echo',
                        'fade': 'Music Box Bloom',
                        'hall': 'Attic Toy Piano',
                        'keytrack': 'Tiny Keys',
                        'sweep': 'Toy Zapper',
                        'wheel': 'Innocent Wobble',
                        'wide': 'Toy Piano Pair'}},
 'Organ': {'Organ': {'plain': 'Drawbar Square',
                     'chop': 'Chopped Drawbars',
                     'echo': 'Hopping Drawbars',
                     'fade': 'Drawbar Octave Lift',
                     'hall': 'Drawbars at the Dance Hall',
                     'tape': 'Drawbar Slapback',
                     'touch': 'Insistent Drawbars',
                     'wheel': 'Spinning Drawbars',
                     'wide': 'Drawbar Chorus Wall'},
           'Church': {'plain': 'Village Church',
                      'hall': 'Cathedral Pipes',
                      'pulse': 'Breathing Pipes',
                      'room': 'Chapel Organ',
                      'swell': 'Ascending Pipes'},
           'Combo': {'plain': 'Dusty Garage Combo',
                     'chop': 'Eighth-Note Surf Combo',
                     'echo': 'Combo Echo Chamber',
                     'fade': 'Combo Octave Rise',
                     'pulse': 'Filter Wobble Combo',
                     'swell': 'Combo Crescendo',
                     'tape': 'Combo on Cassette',
                     'touch': 'Combo Under Pressure',
                     'wheel': 'Garage Vibrato',
                     'wide': 'Twin Combos'},
           'Click Organ': {'air': 'Key Click Lift',
                           'chop': 'Click Gate',
                           'echo': 'Clicks Across the Room',
                           'fade': 'Click Overtone Rise',
                           'hall': 'Ballroom Clicks',
                           'keytrack': 'Balanced Clicks',
                           'pulse': 'Pulsing Clicks',
                           'room': 'Basement Clicks',
                           'swell': 'Clicks Rising',
                           'touch': 'Percussion Touch',
                           'wheel': 'Quavering Clicks',
                           'wide': 'Chorus of Clicks'}},
 'Pluck': {'Pizzicato': {'plain': 'Plucked Orchestra',
                         'air': 'Pizzicato Sparkle',
                         'echo': 'Pizz Ricochet',
                         'grit': 'Snapped Pizz',
                         'room': 'Green Room Pizz',
                         'sweep': 'Zipped Pizz',
                         'tape': 'Old Reel Pizz',
                         'touch': 'Pizz Dynamics'},
           'Pluck': {'air': 'Crystal Pluck',
                     'drop': 'Pitch Drop Pluck',
                     'echo': 'Echoing Pick',
                     'grit': 'Hard Resonant Snap',
                     'hall': 'Plucks Under the Dome',
                     'room': 'Living Room Pluck',
                     'sweep': 'Ionised Pluck',
                     'tape': 'Slapback Snap',
                     'wheel': 'Snap Uncorked'},
           'Harp': {'air': 'Spring Rain Harp',
                    'drop': 'Curved Harp',
                    'grit': 'Wire Harp',
                    'hall': 'Temple Harp',
                    'keytrack': 'Concert Harp Even',
                    'room': 'Parlour Harp',
                    'sweep': 'Harp Zing',
                    'tape': 'Dusty Harp',
                    'touch': 'Harp Dynamics',
                    'wheel': 'Harp Brightener'},
           'Koto': {'plain': 'Twang',
                    'air': 'Mountain Koto',
                    'echo': 'Echo Over Water',
                    'grit': 'Biting Twang',
                    'hall': 'Far Temple Koto',
                    'room': 'Tea Room Koto',
                    'sweep': 'Zinging Koto',
                    'tape': 'Dusty Twang',
                    'touch': 'Plectrum Koto',
                    'wheel': 'Koto Brightening'},
           'Kalimba': {'air': 'Thumb Piano Shimmer',
                       'drop': 'Dropping Tines',
                       'echo': 'Kalimba Ripples',
                       'hall': 'Kalimba Cave',
                       'keytrack': 'Thumb Piano Top to Bottom',
                       'sweep': 'Kalimba Zap',
                       'tape': 'Worn Kalimba',
                       'touch': 'Dynamic Thumb Piano',
                       'wheel': 'Kalimba Unveiled'},
           'Guitar': {'plain': 'Amp-Ready Pick',
                      'drop': 'Guitar Dive',
                      'echo': 'Guitar Delay Line',
                      'grit': 'Overdriven Pick',
                      'hall': 'Arena Strum',
                      'room': 'Amp Room Pick',
                      'touch': 'Picking Dynamics',
                      'wheel': 'Bridge Pickup'}},
 'Arp': {'Arp': {'air': 'Climbing Air',
                 'drop': 'Dipping Climb',
                 'echo': 'Climb and Repeat',
                 'eighths': 'Up-Down Eighths',
                 'grit': 'Gritty Climb',
                 'hall': 'Stairwell Climb',
                 'steps': 'Staircase Filter',
                 'sweep': 'Lightning Ladder',
                 'wheel': 'Ascending Filter Ride'},
         'Cascade': {'plain': 'Waterfall',
                     'air': 'Waterfall Spray',
                     'drop': 'Tumbling Water',
                     'echo': 'Echoing Falls',
                     'eighths': 'Slow Tide Arpeggio',
                     'grit': 'Boulder Rapids',
                     'hall': 'Gorge',
                     'steps': 'Stepping Falls',
                     'sweep': 'Falling Sync',
                     'wheel': 'Opening Floodgate'},
         'Seesaw': {'air': 'Swing High Swing Low',
                    'drop': 'Seesaw Dip',
                    'echo': 'Playground Echo',
                    'grit': 'Grinding Seesaw',
                    'hall': 'Empty Playground',
                    'sixteenths': 'Grid Swing Sixteenths',
                    'steps': 'Stumbling Swing',
                    'sweep': 'Swinging Sync',
                    'wheel': 'Pendulum Wheel'},
         'Dice': {'plain': 'Chance Machine',
                  'air': 'Dice Thrown High',
                  'drop': 'Loaded Dice',
                  'echo': 'Chance Repeats',
                  'grit': 'Snake Eyes',
                  'hall': 'Casino Floor',
                  'sixteenths': 'Sixteenth Gamble',
                  'steps': 'Double Random',
                  'sweep': 'Wild Card Sync',
                  'wheel': 'Roulette Filter'},
         'Sequence': {'plain': 'Pumping Sequence',
                      'drop': 'Heavy Kick Sequence',
                      'echo': 'Industrial Loop',
                      'eighths': 'Eighth Bass Run',
                      'grit': 'Acid Sequence',
                      'hall': 'Cavern Sequence',
                      'steps': 'Shuffled Sequence',
                      'sweep': 'Ripping Sequence',
                      'wheel': 'Filter Ride'},
         'Ripple': {'air': 'Sparkling Ripple',
                    'drop': 'Droplets',
                    'echo': 'Rain on the Pond',
                    'grit': 'Sharp Glitter',
                    'hall': 'Starfield',
                    'steps': 'Dancing Droplets',
                    'sweep': 'Electric Ripples',
                    'triplets': 'Fairy Triplets',
                    'wheel': 'Ripples Brightening'}},
 'Chord': {'Minor Stab': {'air': 'Airy House Stab',
                          'drop': 'Dropping Seventh',
                          'echo': 'Dub Stab',
                          'keytrack': 'Even-Keeled Stab',
                          'steps': 'Jittering Stab',
                          'swell': 'Creeping Minor Seventh',
                          'wheel': 'Filter Push Stab'},
           'Major Nine': {'plain': 'Sunday Morning',
                          'chop': 'Alternating Ninths',
                          'drop': 'Sinking Ninth',
                          'echo': 'Ninths at Dusk',
                          'room': 'Lounge Ninths',
                          'steps': 'Neo Soul Steps',
                          'touch': 'Velvet Glove Ninth',
                          'wheel': 'Blooming Ninth',
                          'wide': 'Ninth Heaven'},
           'Power Chord': {'air': 'Thin Power Chord',
                           'chop': 'Chugging Fifths',
                           'hall': 'Stadium Fifths',
                           'keytrack': 'Register-Aware Riff',
                           'room': 'Garage Riff',
                           'touch': 'Edge of the Pick',
                           'wide': 'Fortress of Fifths'},
           'Sus Chord': {'plain': 'Unresolved',
                         'drop': 'Hanging Question',
                         'echo': 'Irresolution',
                         'room': 'Waiting Room',
                         'swell': 'Slow Suspense',
                         'touch': 'Touch of Suspense'},
           'Quartal': {'air': 'Open Fourths Air',
                       'chop': 'Chopped Fourths',
                       'drop': 'Falling Fourths',
                       'echo': 'Modal Echoes',
                       'hall': 'Fourths in the Hall',
                       'keytrack': 'Fourths That Follow',
                       'steps': 'Geometric Fourths',
                       'swell': 'Rising Fourths',
                       'wheel': 'Fourths Opener',
                       'wide': 'Fourths Horizon'},
           'Mono Chord': {'plain': 'Drifting Minor Glide',
                          'chop': 'Stuttering Portamento',
                          'hall': 'Minor Glide Cathedral',
                          'steps': 'Staggered Portamento',
                          'touch': 'Pressure Slide',
                          'wheel': 'Wavering Minor Glide',
                          'wide': 'Thick Sliding Minor'}},
 'Sync': {'Sync Lead': {'echo': 'Laser Canyon',
                        'glide': 'Sliding Tear',
                        'hall': 'Arena Sync Solo',
                        'keytrack': 'Keyed Tear',
                        'steps': 'Random Tear',
                        'tape': 'Tear on Tape',
                        'wheel': 'Gnashing Sync Lead',
                        'wide': 'Tear Stack'},
          'Sync Keys': {'glide': 'Flying Sync Glider',
                        'grit': 'Crunch Chords',
                        'hall': 'Cavern Zaps',
                        'keytrack': 'Zaps Along the Keys',
                        'pulse': 'Pulsing Zaps',
                        'steps': 'Random Zaps',
                        'sweep': 'Double Dive Chords',
                        'tape': 'Cassette Zaps',
                        'touch': 'Zap Dynamics',
                        'wheel': 'Zap Chord Vibrato'},
          'Metal': {'echo': 'Anvil Echo',
                    'grit': 'Forge Sparks',
                    'hall': 'Steel Mill',
                    'keytrack': 'Annealed Steel',
                    'pulse': 'Breathing Foundry',
                    'wheel': 'Glowing Steel',
                    'wide': 'Steel Panorama'},
          'Ring': {'plain': 'Clangorous Ring',
                   'echo': 'Gong Echoes',
                   'glide': 'Sliding Clang',
                   'pulse': 'Throbbing Clang',
                   'steps': 'Droid Chatter',
                   'sweep': 'Clang Dive',
                   'tape': 'Clang on Tape',
                   'touch': 'Clang Dynamics',
                   'wheel': 'Clang Uncovered',
                   'wide': 'Eerie Clang Cloud'},
          'Sync Sweep': {'plain': 'Slow Sync Sweep',
                         'echo': 'Harbour Searchlight',
                         'grit': 'Rusty Searchlight',
                         'steps': 'Lighthouse Code',
                         'sweep': 'Double Searchlight',
                         'touch': 'Interrogation Lamp',
                         'wide': 'Searchlights'}},
 'Unison': {'Unison Lead': {'plain': 'Fat Stack Lead',
                            'chop': 'Trance Gate Lead',
                            'echo': 'Festival Lead',
                            'grit': 'Snarling Stack',
                            'hall': 'Hall of Mirrors',
                            'steps': 'Stack Stutter',
                            'sweep': 'Incoming Sync Stack',
                            'wheel': 'Lead Riser'},
            'Supersaw': {'plain': 'Saw Army',
                         'chop': 'Trance Gate',
                         'echo': 'Euphoric Repeats',
                         'grit': 'Serrated Saws',
                         'hall': 'Cathedral Saws',
                         'steps': 'Saw Mosaic',
                         'sweep': 'Saw Dive',
                         'touch': 'Saws Under Pressure',
                         'wheel': 'Escalating Swarm'},
            'Octave Stack': {'chop': 'Bouncing Octave Stack',
                             'echo': 'Cascading Floors',
                             'hall': 'Organ Loft Stack',
                             'keytrack': 'Deep Even Layers',
                             'steps': 'Layer Cake Steps',
                             'sweep': 'Layered Dive',
                             'touch': 'Layers by Velocity',
                             'wheel': 'Layer Opener'},
            'Unison Bass': {'plain': 'Stacked Low End',
                            'chop': 'Choppy Low Stack',
                            'echo': 'Dub Floor',
                            'grit': 'Gravel Stack',
                            'hall': 'Foghorn Cave',
                            'steps': 'Granite Stomp',
                            'sweep': 'Mudslide Zap',
                            'touch': 'Heavy Hands',
                            'wheel': 'Mud Parting'},
            'Anthem': {'plain': 'Arena Anthem',
                       'chop': 'Gated Anthem',
                       'echo': 'Stadium Echo',
                       'grit': 'Raw Anthem',
                       'steps': 'Anthem Sparkle',
                       'sweep': 'Anthem Dive',
                       'touch': 'Crowd Surge',
                       'wheel': 'Breakdown Riser'}},
 'Texture': {'Wind': {'plain': 'Open Moor Wind',
                      'air': 'High Ridge Gust',
                      'echo': 'Canyon Wind',
                      'fade': 'Wind With a Voice',
                      'hall': 'Wind in the Cathedral',
                      'steps': 'Hilltop Gusts',
                      'swell': 'Storm Approaching',
                      'touch': 'Breath of Wind',
                      'wheel': 'Incoming Gale',
                      'wide': 'Wind All Around'},
             'Drone': {'plain': 'Beating Drone',
                       'air': 'Desert Drone',
                       'echo': 'Abyss Drone',
                       'pulse': 'Throbbing Drone',
                       'steps': 'Machine Room Drone',
                       'swell': 'Rising Drone'},
             'Pulse Field': {'chop': 'Helicopter',
                             'echo': 'Morse Field',
                             'fade': 'Rhythm Garden',
                             'hall': 'Gated Cathedral',
                             'pulse': 'Swaying Field',
                             'steps': 'Jittery Field',
                             'swell': 'Pulsing Dawn',
                             'touch': 'Drumming Fingers Field',
                             'wide': 'Pulse Field Panorama'},
             'Random Bleeps': {'plain': 'Computer Bleeps',
                               'chop': 'Chopped Telemetry',
                               'echo': 'Satellite Chatter',
                               'fade': 'Emerging Data',
                               'hall': 'Mainframe Vault',
                               'swell': 'Rising Telemetry',
                               'touch': 'Robot Under Pressure',
                               'wheel': 'Tuning the Radio',
                               'wide': 'Flock of Bleeps'},
             'Sweep': {'plain': 'Gathering Noise',
                       'air': 'Vapour Trail',
                       'chop': 'Build-Up Chopper',
                       'fade': 'Octave Ascent',
                       'hall': 'Take-Off',
                       'pulse': 'Pulsing Build-Up',
                       'steps': 'Stair Climb Noise',
                       'touch': 'Pressure Build',
                       'wheel': 'Hand on the Filter'},
             'Metallic Air': {'plain': 'Wind Chimes',
                              'air': 'Frozen Chimes',
                              'chop': 'Bicycle Spokes',
                              'echo': 'Chime Echoes',
                              'pulse': 'Chimes Breathing',
                              'wheel': 'Chimes in the Breeze',
                              'wide': 'Chime Cloud'}},
 'MPE': {'Breath Lead': {'breath': 'Slow Breath Lead',
                         'echo': 'Breathing Into the Canyon',
                         'hall': 'Breath in the Nave',
                         'keytrack': 'Balanced Breath',
                         'room': 'Breath Close Up',
                         'slide': 'Slide and Breathe',
                         'swell': 'Long Exhale',
                         'vibrato': 'Singer Vibrato'},
         'Touch Pad': {'plain': 'Pressure Pad',
                       'breath': 'Lungs of the Pad',
                       'echo': 'Glowing Fingerprints',
                       'hall': 'Palm Pressed Nave',
                       'room': 'Hand-Pressed Chords',
                       'slide': 'Iridescent Slide Pad',
                       'swell': 'Push to Open'},
         'Pressure Vibrato': {'plain': 'Press to Sing',
                              'breath': 'Calm Singer',
                              'echo': 'Singer in the Canyon',
                              'hall': 'Aria',
                              'room': 'Parlour Singer',
                              'slide': 'Singer With Slide',
                              'swell': 'Singer Rising'},
         'Slide Bass': {'plain': 'Deep Fretless Surface',
                        'bow': 'Elastic Bowed Low',
                        'echo': 'Dub Fretless',
                        'hall': 'Fretless Cavern',
                        'room': 'Studio Fretless',
                        'slide': 'Timbre Fretless'},
         'Bowed': {'bow': 'Bow Pressure',
                   'echo': 'Bowed Canyon',
                   'hall': 'Solo Cello Nave',
                   'keytrack': 'Bow Follows the Keys',
                   'slide': 'Sul Ponticello Slide',
                   'vibrato': 'Aching Bow'}}}

# ---------------------------------------------------------------------------
# Words. Each voicing's role in a sentence and what it is made for; each
# variation's ways of telling how the preset plays; the measured character
# (brightness, onset, decay, width) comes from the bank report's figures, so
# a description never claims what the preset does not do.
VOICE_WORDS = {  # voicing: (how a sentence names it, what it is made for)
    'Sub': ('the sub', 'a kick-heavy groove that needs weight without clutter'),
    'Bass': ('the saw pair', 'house and disco lines that need to cut'),
    'Pulse Bass': ('the pulse', 'funk and electro lines'),
    'Rubber': ('the squelch', 'acid lines with slides and accents'),
    'Low Pluck': ('the plucked low end', 'busy, fast-moving bass parts'),
    'Reese': ('the beating pair', 'drum and bass lines with a moving low end'),
    'Growl': ('the growl', 'heavy riffs and half-time drops'),
    'Lead': ('the saw lead', 'melodies that must sing over a full mix'),
    'Square Lead': ('the hollow square', 'chip-flavoured tunes and counter-melodies'),
    'Whistle': ('the whistle', 'soft top lines and folk-like tunes'),
    'Fifths': ('the fifths', 'bold riffs played with one finger'),
    'Scream': ('the screamer', 'solos that need to bite'),
    'Solo Brass': ('the solo horn', 'fanfare lines and brassy solos'),
    'Pad': ('the saw pad', 'slow chord beds'),
    'Haze': ('the haze', 'ambient beds and film cues'),
    'Glass Pad': ('the glass pad', 'chords that need a ringing top'),
    'Choir': ('the choir', 'held vocal-like chords'),
    'Drift Pad': ('the drifting pad', 'long chords that should never sit still'),
    'Halo': ('the halo', 'chords that want an octave shimmer above them'),
    'Velvet Bed': ('the velvet bed', 'soft chords under vocals'),
    'Strings': ('the string ensemble', 'chord parts and long rising lines'),
    'Violins': ('the violins', 'high lines and octave melodies'),
    'Cellos': ('the cellos', 'low lines and bass-register chords'),
    'Chamber': ('the quartet', 'intimate, close-knit voicings'),
    'Brass': ('the brass section', 'chord hits and pads with punch'),
    'Horns': ('the horns', 'soft held chords and film cues'),
    'Stabs': ('the stabs', 'short riffs on the offbeat'),
    'Trumpets': ('the trumpets', 'fanfares and high lines'),
    'Low Brass': ('the trombones', 'low chords and bass lines with a brassy edge'),
    'Keys': ('the electric piano', 'soft comping and ballads'),
    'Clav': ('the clav', 'funk comping and tight riffs'),
    'Piano': ('the synth piano', 'chords that should ring out and decay'),
    'Mallets': ('the mallets', 'marimba-like patterns'),
    'Bells': ('the bells', 'melodies that ring on'),
    'Toy Piano': ('the toy piano', 'music-box melodies'),
    'Organ': ('the drawbar organ', 'gospel and rock comping'),
    'Church': ('the pipe organ', 'slow hymn-like chords'),
    'Combo': ('the combo organ', 'garage and surf riffs'),
    'Click Organ': ('the clicking organ', 'staccato comping with a key click'),
    'Pizzicato': ('the pizzicato', 'plucked string ostinatos'),
    'Pluck': ('the pluck', 'short melodic patterns'),
    'Harp': ('the harp', 'arpeggiated chords by hand'),
    'Koto': ('the koto', 'pentatonic lines'),
    'Kalimba': ('the kalimba', 'gentle repeating figures'),
    'Guitar': ('the synth guitar', 'damped rhythm parts'),
    'Arp': ('{arp_role}', '{arp_use}'),
    'Cascade': ('{arp_role}', '{arp_use}'),
    'Seesaw': ('the up-and-down pattern', 'minimal pulse parts'),
    'Dice': ('the random sequence', 'generative parts from a held chord'),
    'Sequence': ('the pumping sequence', 'bass sequences from one held note'),
    'Ripple': ('the bell arpeggio', 'sparkling figures high above a mix'),
    'Minor Stab': ('the minor-seventh stab', 'house stabs played with one finger'),
    'Major Nine': ('the major-ninth chord', 'lush one-finger harmony'),
    'Power Chord': ('the power chord', 'heavy riffs on single keys'),
    'Sus Chord': ('the suspended chord', 'chords that hang unresolved'),
    'Quartal': ('the stack of fourths', 'modern modal harmony from one key'),
    'Mono Chord': ('the gliding chord', 'chord lines that slide from key to key'),
    'Sync Lead': ('the sync lead', 'tearing solo lines'),
    'Sync Keys': ('the sync chords', 'chords with a zapping attack'),
    'Metal': ('the metal tone', 'clanging industrial parts'),
    'Ring': ('the clang', 'inharmonic hits and robotic lines'),
    'Sync Sweep': ('the sweeping sync', 'held notes that keep changing colour'),
    'Unison Lead': ('the stacked lead', 'big festival melodies'),
    'Supersaw': ('the saw stack', 'huge chords in a drop'),
    'Octave Stack': ('the octave stack', 'chords that need weight underneath'),
    'Unison Bass': ('the stacked bass', 'thick mono lines'),
    'Anthem': ('the anthem stack', 'the biggest moments of a song'),
    'Wind': ('the wind', 'atmosphere between sections'),
    'Drone': ('the drone', 'long held notes under a scene'),
    'Pulse Field': ('the pulse field', 'rhythmic beds from held chords'),
    'Random Bleeps': ('the bleeps', 'sci-fi chatter'),
    'Sweep': ('the noise riser', 'build-ups and transitions'),
    'Metallic Air': ('the chimes', 'shimmering metallic atmosphere'),
    'Breath Lead': ('the breath lead', 'wind-instrument phrasing on an MPE surface'),
    'Touch Pad': ('the pressure pad', 'chords whose notes you shape one by one'),
    'Pressure Vibrato': ('the singing tone', 'expressive melodies shaped by the fingers'),
    'Slide Bass': ('the sliding bass', 'fretless lines on an MPE surface'),
    'Bowed': ('the bowed tone', 'cello-like phrases on an MPE surface'),
}

# A voicing's words for a variation that makes it slow to speak: a stab that takes
# most of a second to rise is no stab.
SLOW_VOICE_WORDS = {
    'Minor Stab': ('the minor-seventh chord', 'slow minor-seventh swells under one finger'),
    'Stabs': ('the brass riff', 'riffs that build on the offbeat'),
}

# How each variation plays, a few ways of saying it ({role}: the voicing's
# words; [singular|plural] agrees with the role, see agreement_faults).
PLAYING = {
    'plain': ['{Role} as [it was|they were] voiced, with nothing added: a clean starting point for {use}.',
              'This is {role} on [its|their] own, ready for {use}.',
              'Play {role} dry and close; [it was|they were] made for {use}.'],
    'wheel': ['The mod wheel opens the filter of {role} and lets a vibrato in, and with it down {role} [stays|stay] closed.',
              'Ride the mod wheel and {role} [opens|open] up and [starts|start] to waver the further you push.',
              'With the wheel at rest {role} [stays|stay] closed, and pushing it brings more filter and a vibrato.'],
    'touch': ['Play {role} softly for a closed, quiet note and hard for an open, loud one, and lean on the keys for vibrato.',
              'Velocity opens and raises {role}, and pressing into the keys after the strike adds vibrato.',
              'Hard hits open {role} and soft ones keep [it|them] closed, and pressing down brings in a vibrato.'],
    'keytrack': ['Filter and envelopes follow the keyboard, so {role} [opens|open] and [shortens|shorten] as you play higher.',
                 'High notes of {role} open further and end sooner, low notes stay rounder and longer.',
                 'The filter tracks the keys fully, so {role} [keeps|keep] one colour from the bottom to the top.'],
    'drop': ['Each note of {role} starts sharp and drops into pitch, and harder hits fall further.',
             'A quick pitch envelope bends every attack of {role} down into the note.',
             'Strike hard and {role} [dips|dip] in from far above, strike softly and the dip is slight.'],
    'steps': ['A sample-and-hold locked to the host tempo jumps the filter of {role} to a new value four times a beat.',
              'The filter of {role} hops at random in time with the song, a step every sixteenth note.',
              'Hold a note and {role} [steps|step] through random filter settings in sixteenth notes, on the tempo.'],
    'chop': ['A square LFO synced to eighth notes gates the filter, chopping {role} into rhythm.',
             'Held notes of {role} are cut into eighth-note pulses by a synced square LFO on the filter.',
             'The filter opens and shuts on every eighth note of the tempo, so a held chord of {role} plays the rhythm.'],
    'pulse': ['A slow LFO locked to the tempo breathes the filter of {role} over two beats.',
              'The filter of {role} rises and falls across every half note, synced to the song.',
              'Hold a note and {role} [opens|open] and [closes|close] over two beats in time with the host.'],
    'echo': ['A dotted-eighth echo synced to the tempo answers every phrase of {role}, so leave gaps between phrases.',
             'Short phrases of {role} bounce back as dotted-eighth repeats locked to the song.',
             'Play sparse lines and let the tempo-synced dotted-eighth delay fill in behind {role}.'],
    'tape': ['A short slapback and a rolled-off top give {role} a worn, taped character.',
             '{Role} [runs|run] through a quick slapback echo with a low-pass EQ taking the edge off the top.',
             'A single short slap and a soft top end put {role} on an old tape machine.'],
    'hall': ['{Role} [sits|sit] in a long hall with a little predelay, so the attack stays clear before the tail.',
             'A large hall reverb carries {role}, and slow playing lets the space bloom.',
             'With a long reverb and a short predelay {role} [speaks|speak] first, then the hall answers.'],
    'room': ['A small room around {role} and a dip in the low mids keep [it|them] close and uncluttered.',
             '{Role} [plays|play] in a small, lively room, with the boxy low mids taken out by the EQ.',
             'A short room reverb and a low-mid cut keep {role} near the listener, as if close-miked.'],
    'wide': ['Unison voices detuned against each other thicken {role}.',
             'Stacked detuned voices turn {role} into a small section of [its|their] own.',
             '{Role} [is|are] doubled by detuned unison voices, so each note sounds thick.'],
    'glide': ['On one voice {role} [glides|glide] from note to note when played legato, with a vibrato arriving late.',
              'Overlap the keys and {role} [slides|slide] between them, while detached notes start fresh.',
              '{Role} on one voice with legato glide and a delayed vibrato, for lines that sing.'],
    'swell': ['Notes of {role} rise slowly while the filter opens with them, so give chords time.',
              '{Role} [grows|grow] in over half a second or more, [its|their] filter opening as [it comes|they come].',
              'A slow attack on level and filter asks you to hold {role} and let [it|them] arrive.'],
    'fade': ['While a key is held, a second oscillator fades in an octave up over {role}.',
             'Envelope 1 brings an upper octave into {role} as the note is held.',
             'Hold a chord and {role} [gains|gain] an octave on top as the mixer envelope opens.'],
    'sweep': ['Hard sync sweeps the second oscillator down at every note, giving {role} a tearing attack.',
              'Each note of {role} opens with the second oscillator, locked by hard sync, diving down under the envelope.',
              'A sync sweep on the second oscillator makes every attack of {role} bite and fall.'],
    'grit': ['Boosted resonance and a presence lift at 2.5 kHz give {role} an edge that cuts through.',
             '{Role} [gets|get] a resonance boost and an EQ bump in the presence range, for more bite and less politeness.',
             'More resonance, more envelope and a presence peak leave {role} with [its|their] teeth showing.'],
    'air': ['The EQ thins the low end and lifts the top of {role}, so [it sits|they sit] above a mix instead of in it.',
            'A high-pass filter and a high-shelf lift make {role} lighter and more open.',
            '{Role} [is|are] cut below and lifted above by the EQ, leaving space for the bass and a sheen on top.'],
    'sixteenths': ['The arpeggio locks to the tempo in sixteenths over two octaves, with a synced echo behind {role}.',
                   'Hold a chord and {role} [runs|run] in tempo-synced sixteenths across two octaves and [echoes|echo] in time.'],
    'triplets': ['{Role} [runs|run] in sixteenth triplets locked to the tempo over three octaves, with a synced echo.',
                 'Hold a chord for rolling sixteenth triplets across three octaves, synced to the host, with echoes.'],
    'eighths': ['{Role} [steps|step] up and down in tempo-synced eighths within one octave, with a synced echo.',
                'One octave of eighth notes, up and down and locked to the tempo, makes {role} a slow, steady pulse.'],
    'breath': ['Pressure opens the filter of {role}, and the response rises and falls slowly, like breath.',
               'Lean into each note to open {role}, its pressure smoothed so each rise feels blown, not pressed.'],
    'slide': ['Sliding a finger forward and back blends into pressure, and both open the filter of {role}.',
              'Slide and pressure together shape {role}, and moving along the key brightens a note.'],
    'vibrato': ['Pressure brings a vibrato into each note of {role} on its own.',
                'Press into a note and {role} [starts|start] to waver, lift off and [it steadies|they steady].'],
    'bow': ['Pressure is the bow that sets the level of {role} note by note, smoothed like a real stroke.',
            'Each note of {role} sounds as loud as you press, rising and fading with the finger like a bow.'],
}

# Sentence 1: the voicing's sound and what the bank report measured. Forms other
# than the first open many descriptions alike, so each stands in a few at most.
OPENINGS = [
    '{Body}, {character}.',
    'Here [is|are] {body}, {character}.',
    'Built on {body}, {character}.',
    'It starts from {body}, {character}.',
    'At heart, {body}, {character}.',
    'It is built from {body}, {character}.',
    'What you hear is {body}, {character}.',
    'Its voice is {body}, {character}.',
    'This one is {body}, {character}.',
]
PLAIN_OPENINGS = [t.replace(', {character}', '') for t in OPENINGS]  # when nothing measured stands out
# A form that opens (or closes) descriptions alike stands in at most this share of the
# bank, under the bank test's FactoryBankRules::maxOpeningShare.
FORM_SHARE = 0.09


MPE_STYLES = {  # crossfade1, crossfade2, rise, fall, bipolar, pressure scale
    'mpe': (1.0, 0.0, 0.1, 0.1, 1, 1.0),
    'timbre': (1.0, 0.6, 0.05, 0.15, 1, 0.5),
    'slow': (1.0, 0.0, 0.35, 0.3, 0, 0.8),
}

# ---------------------------------------------------------------------------
# Variations: each one shows one part of the instrument on a voicing and
# changes at least four fields, so no two presets of a voicing come close.
# (key, name word, sentence, tags, change, categories it suits)
LFO_SYNC = {'1/16': 29 / 31, '1/8': 26 / 31, '1/4': 23 / 31, '1/2': 20 / 31, '1/1': 17 / 31, '2/1': 14 / 31}
ARP_SYNC = {'1/16': 9 / 17, '1/8': 6 / 17, '1/16T': 11 / 17, '1/8.': 4 / 17, '1/8T': 8 / 17}
DELAY_SYNC = {'1/8': 3 / 20, '1/8.': 5 / 20, '1/4': 6 / 20, '1/4.': 8 / 20, '1/16.': 2 / 20}

ALL = {'Bass', 'Lead', 'Pad', 'Strings', 'Brass', 'Keys', 'Organ', 'Pluck', 'Arp', 'Chord', 'Sync', 'Unison',
       'Texture', 'MPE'}
SUSTAINED = ALL - {'Pluck', 'Arp'}
NOT_BASS = ALL - {'Bass'}


def is_mono(p):
    return p.p['NumberOfVoices'] == 0 or p.p['AssignModeSelect'] in (2, 5)


def var_wheel(p):
    # The filter comes down so the wheel has room to open it.
    p.set(ModWheelVcfRange=0.3, ModWheelDcoLfo=0.35, ModWheelVcfLfo=0.5, LfoRate=0.55)
    p.add(VcfCutoff=-0.12 if p.p['VcfCutoff'] > 0.5 else -0.08, VcfResonance=0.12)

def var_touch(p):
    p.set(AftertouchSelect=1, AftertouchIntensity=0.6, VcfDynamics=3, VcaDynamics=2,
          ChorusMode=2 if p.p['ChorusMode'] == 1 else 1)
    p.add(VcfEnv=0.2, VcfCutoff=-0.03)

def var_keytrack(p):
    p.set(VcfKeyFollow=1.0, Env1KeyFollow=3, Env2KeyFollow=2)

def var_drop(p):
    p.set(Dco1Env=0.2, Dco2Env=0.2, DcoEnvMode=3, DcoDynamics=2, Env1Attack=0, Env1Sustain=0.0,
          Env1Decay=min(p.p['Env1Decay'], 0.3), VcfEnv=max(p.p['VcfEnv'], 0.25))

def var_steps(p):
    p.set(LfoWaveform=0, LfoSync=1, LfoRate=LFO_SYNC['1/4'], VcfLfo=0.22,
          VcfResonance=max(p.p['VcfResonance'], 0.35))

def var_chop(p):
    p.set(LfoWaveform=1, LfoSync=1, LfoRate=LFO_SYNC['1/8'], LfoTrigger=1, VcfLfo=0.32)

def var_pulse(p):
    p.set(LfoWaveform=2, LfoSync=1, LfoRate=LFO_SYNC['1/2'], LfoInvert=1, VcfLfo=0.4).add(VcfCutoff=-0.06)

def var_echo(p):
    p.delay(0.28, DELAY_SYNC['1/8.'], 0.38, spread=0.8, tone=0.45).set(delaySync=1)

def var_tape(p):
    p.delay(0.2, 0.12, 0.15, spread=0.5, tone=0.25).set(delaySync=0)
    p.band(LOW_PASS, 7000, 0.0)

def var_hall(p):
    p.reverb(0.3, 0.75, tone=0.45, predelay=0.25)

def var_room(p):
    p.reverb(0.28, 0.35, tone=0.6, predelay=0.05)
    p.band(BELL, 400, -2.5, 0.9)

def var_wide(p):
    if is_mono(p):
        p.set(AssignModeSelect=5, UnisonDetune=0.45, UnisonoSpread=0.85, ChorusMode=2)
    else:
        p.set(AssignModeSelect=1, UnisonDetune=0.55, UnisonoSpread=0.9, ChorusMode=2)

def var_glide(p):
    mono(p, 0.32, legato=True)
    p.set(Dco1Lfo=0.05, Dco2Lfo=0.05, LfoDelayTime=0.55, LfoRate=0.5, MixerDco2=max(p.p['MixerDco2'], 0.45),
          Dco2FineTune=0.09, VcfResonance=p.p['VcfResonance'] + 0.1)

def var_swell(p):
    p.set(VcaEnvMode=1, Env2Attack=0.52, Env1Attack=0.58, VcfEnv=max(p.p['VcfEnv'], 0.25),
          Env2Sustain=max(p.p['Env2Sustain'], 0.8))
    p.add(Env2Release=0.1)

def var_fade(p):
    p.set(MixerEnv=0.7, MixerEnvMode=3, MixerDco2=0.0, Env1Attack=0.5, Env1Sustain=max(p.p['Env1Sustain'], 0.6),
          Dco2Range=min(3, p.p['Dco1Range'] + 1))

def var_sweep(p):
    p.set(Dco2CrossMod=1, Dco2Env=0.3, DcoEnvMode=3, MixerDco2=0.85, MixerDco1=0.35, Dco2Tune=5,
          Env1Decay=0.55, Env1Sustain=0.2)

def var_grit(p):
    p.set(paramVcfResoBoost=1).add(VcfResonance=0.2, VcfEnv=0.08)
    p.band(BELL, 2500, 3.0, 1.4)

def var_air(p):
    p.set(HpfCutoff=2)
    p.band(LOW_SHELF, 150, -3.0)
    p.band(HIGH_SHELF, 7000, 4.0)

def arp_var(rate, octaves, mode):
    def change(p):
        p.set(arpmode=p.p['arpmode'] if mode is None else mode, arpsyncmode=1, arprate=ARP_SYNC[rate],
              arprange=octaves)
        p.delay(0.18, DELAY_SYNC['1/8.'], 0.3, spread=0.85, tone=0.5).set(delaySync=1)
    return change

def mpe_style(style, select, intensity):
    def change(p):
        p.mpe = MPE_STYLES[style]
        p.set(mpeEnabled=1, AftertouchSelect=select, AftertouchIntensity=intensity, BendRange=12)
    return change


def w(key, word, text, tags, fn, cats):
    return dict(key=key, word=word, text=text, tags=tags, fn=fn, cats=cats)

VARIATIONS = [
    w('plain', '', '', '', lambda p: None, ALL),
    w('wheel', 'Wheel', 'The mod wheel opens the filter and brings in vibrato.', 'modwheel', var_wheel, ALL - {'MPE'}),
    w('touch', 'Touch', 'Aftertouch brings in vibrato; velocity drives the filter envelope and the level, through a chorus.',
      'aftertouch velocity',
      var_touch, ALL - {'MPE', 'Arp'}),
    w('keytrack', 'Keytrack', 'Filter and envelopes follow the keyboard: high notes open further and end sooner.',
      'keytrack', var_keytrack, ALL - {'Arp', 'Texture'}),
    w('drop', 'Drop', 'Each note starts with a quick pitch drop from its own envelope.', 'pitch-envelope', var_drop,
      {'Bass', 'Keys', 'Pluck', 'Brass', 'Arp', 'Chord'}),
    w('steps', 'Steps', 'A tempo-synced sample-and-hold steps the filter four times a beat.',
      'sample-and-hold synced', var_steps, {'Bass', 'Lead', 'Pad', 'Texture', 'Arp', 'Sync', 'Unison', 'Chord'}),
    w('chop', 'Chop', 'A square LFO synced to eighths gates the filter in rhythm.', 'square-lfo synced rhythmic',
      var_chop, {'Pad', 'Strings', 'Organ', 'Texture', 'Chord', 'Unison', 'Bass', 'Brass'}),
    w('pulse', 'Pulse', 'A tempo-synced LFO moves the filter over two beats.', 'lfo synced', var_pulse,
      {'Pad', 'Strings', 'Texture', 'Lead', 'Bass', 'Organ', 'Sync'}),
    w('echo', 'Echo', 'A tempo-synced dotted-eighth echo repeats across the stereo field.', 'delay synced',
      var_echo, NOT_BASS),
    w('tape', 'Tape', 'A short slapback, and a low-pass EQ rolls off the top.', 'delay lofi', var_tape,
      {'Lead', 'Keys', 'Pluck', 'Organ', 'Brass', 'Sync'}),
    w('hall', 'Hall', 'A long hall reverb gives it space.', 'reverb', var_hall, NOT_BASS),
    w('room', 'Room', 'A small room reverb and a lighter low-mid.', 'reverb eq', var_room,
      {'Keys', 'Organ', 'Brass', 'Strings', 'Pluck', 'Chord', 'Lead', 'MPE'}),
    w('wide', 'Wide', 'Unison voices spread in stereo thicken every note.', 'wide stereo unison', var_wide,
      {'Pad', 'Strings', 'Brass', 'Lead', 'Sync', 'Texture', 'Keys', 'Chord', 'Bass', 'Organ'}),
    w('glide', 'Glide', 'One voice: legato notes glide into each other, with a delayed vibrato.', 'glide legato mono',
      var_glide, {'Bass', 'Lead', 'Sync'}),
    w('swell', 'Swell', 'Notes swell in slowly and the filter opens with them.', 'swelling slow-attack', var_swell,
      {'Pad', 'Strings', 'Brass', 'Texture', 'Organ', 'Chord', 'MPE'}),
    w('fade', 'Fade', 'The second oscillator fades in an octave up under envelope 1 while the note is held.',
      'mixer-envelope', var_fade, {'Pad', 'Strings', 'Brass', 'Organ', 'Texture', 'Keys'}),
    w('sweep', 'Sweep', 'Hard sync sweeps the second oscillator down on each note.', 'hard-sync', var_sweep,
      {'Lead', 'Bass', 'Keys', 'Brass', 'Pluck', 'Sync', 'Arp', 'Unison'}),
    w('grit', 'Grit', 'Boosted resonance and a presence lift give it bite.', 'resonant eq', var_grit,
      {'Bass', 'Lead', 'Sync', 'Arp', 'Pluck', 'Unison', 'Brass'}),
    w('air', 'Air', 'An EQ lifts the top and thins the low end to sit in a mix.', 'eq', var_air,
      {'Pad', 'Strings', 'Keys', 'Pluck', 'Arp', 'Chord', 'Texture', 'Organ'}),
    w('sixteenths', 'Sixteenths', 'The arpeggio is tempo-synced in sixteenths over two octaves, with a synced echo.',
      'arpeggio synced delay', arp_var('1/16', 1, None), {'Arp'}),
    w('triplets', 'Triplets', 'The arpeggio runs in tempo-synced sixteenth triplets over three octaves, with a synced echo.',
      'arpeggio synced delay', arp_var('1/16T', 2, None), {'Arp'}),
    w('eighths', 'Eighths', 'The arpeggio steps up and down in tempo-synced eighths over one octave, with a synced echo.',
      'arpeggio synced delay', arp_var('1/8', 0, 3), {'Arp'}),
    w('breath', 'Breath', 'Pressure opens the filter; slow pressure glides.', 'mpe pressure',
      mpe_style('slow', 2, 0.75), {'MPE'}),
    w('slide', 'Slide', 'Slide (timbre) blends into pressure and both open the filter.', 'mpe timbre',
      mpe_style('timbre', 2, 0.6), {'MPE'}),
    w('vibrato', 'Vibrato', 'Pressure brings in vibrato.', 'mpe vibrato', mpe_style('mpe', 1, 0.7), {'MPE'}),
    w('bow', 'Bow', 'Pressure sets the level, like a bow.', 'mpe pressure', mpe_style('slow', 3, 0.8), {'MPE'}),
]
VARIATION = {v['key']: v for v in VARIATIONS}

# Where a variation lives when it is not in the showcase.
HOME = {
    'Foundry': ('plain', 'keytrack', 'touch', 'wheel', 'glide', 'drop', 'grit', 'breath', 'bow'),
    'Neon Harbour': ('echo', 'steps', 'chop', 'sweep', 'wide', 'tape', 'sixteenths', 'triplets',
                     'eighths', 'slide'),
    'Slow Weather': ('hall', 'room', 'swell', 'fade', 'vibrato', 'pulse', 'air'),
}
SHOWCASE = 'Essentials'
# The showcase's favourite variations, best first: the plain sounds, then the instrument's features.
SHOWCASE_ORDER = ['plain', 'echo', 'wheel', 'steps', 'wide', 'sweep', 'sixteenths', 'drop', 'chop', 'touch', 'breath',
                  'keytrack', 'triplets', 'glide', 'pulse', 'fade', 'hall', 'slide', 'swell', 'eighths', 'bow',
                  'vibrato', 'grit', 'air', 'room', 'tape']
# Chord instruments get the chorus unless their voicing says otherwise: stereo where it helps.
STEREO = {'Pad', 'Strings', 'Keys', 'Organ', 'Brass', 'Chord', 'Texture', 'Pluck'}

# Presets per category, the showcase included (699 with the templates and the default: 710).
COUNTS = dict(Bass=66, Lead=60, Pad=71, Strings=40, Brass=44, Keys=58, Organ=36, Pluck=54, Arp=56, Chord=46,
              Sync=42, Unison=42, Texture=50, MPE=34)
SHOWCASE_COUNT = 127

# A few starting points in their own folder.
TEMPLATES = [
    ('Init Poly', 'A plain saw on twelve voices to start from.', 'init poly', lambda p: p.set(ChorusMode=0)),
    ('Init Mono', 'One voice with legato glide.', 'init mono', lambda p: mono(p, 0.2, legato=True)),
    ('Init Unison', 'All voices stacked on one note.', 'init unison',
     lambda p: (mono(p), p.set(AssignModeSelect=5, UnisonoSpread=0.6, UnisonDetune=0.4, Volume=0.35))),
    ('Init Arp', 'The arpeggiator running upwards in synced sixteenths.', 'init arpeggio synced',
     lambda p: p.set(arpmode=1, arpsyncmode=1, arprate=ARP_SYNC['1/16'], Env2Sustain=0.6, Env2Decay=0.3)),
    ('Init Chord', 'A major triad on every key.', 'init chord',
     lambda p: (p.__setattr__('chord', [60, 64, 67, -1, -1, -1]), p.set(Volume=0.4, ChorusMode=1, Env2Release=0.45))),
    ('Init MPE', 'MPE on, pressure opening the filter.', 'init mpe',
     lambda p: p.set(mpeEnabled=1, AftertouchSelect=2, AftertouchIntensity=0.6, VcfCutoff=0.6, BendRange=12)),
    ('Init Pad', 'A slow envelope and chorus to build pads.', 'init pad',
     lambda p: (amp(p, 0.5, 0.6, 0.9, 0.6), p.set(ChorusMode=2))),
    ('Init FX', 'Delay, reverb and EQ switched on, ready to shape.', 'init effects',
     lambda p: (p.delay(0.2, 0.35, 0.3), p.reverb(0.25, 0.5), p.band(LOW_SHELF, 120, 0.0), p.band(BELL, 1000, 0.0),
                p.band(HIGH_SHELF, 8000, 0.0))),
    ('Init Sync', 'Hard sync with the envelope on the second oscillator.', 'init hard-sync',
     lambda p: (two(p, SAW, SAW, 0.0, 0.7, tune2=5), p.set(Dco2CrossMod=1, Dco2Env=0.3), fenv(p, 0, 0.5, 0.2, 0.3, 0))),
    ('Init Gate', 'Organ-style gate on the amplifier.', 'init organ', lambda p: p.set(VcaEnvMode=0, Dco1Waveform=SQUARE,
                                                                                          VcfCutoff=0.7, HpfCutoff=2)),
]


def defaults():
    return {name: default for name, _, _, default, _ in PARAMS}


def canonical(p):
    """Settings a switch leaves unheard go back to their defaults, so that counting
    differing fields counts differences a player can hear."""
    d = defaults()
    groups = [
        ('delayOn', ['delayDryWet', 'delayTime', 'delaySync', 'delaySpread', 'delayTone', 'delayFeedback']),
        ('reverbOn', ['reverbDryWet', 'reverbSize', 'reverbDelay', 'reverbTone']),
        ('arpmode', ['arprate', 'arprange', 'arpsyncmode']),
        ('PortamentoOn', ['PortamentoTime', 'portamentoOffWhenNotOverlap']),
        ('AftertouchSelect', ['AftertouchIntensity']),
    ]
    for switch, members in groups:
        if p.p[switch] == 0:
            for m in members:
                p.p[m] = d[m]
    if p.p['AssignModeSelect'] not in (1, 4, 5):
        p.p['UnisonDetune'] = d['UnisonDetune']
        p.p['UnisonoSpread'] = d['UnisonoSpread']
    if not p.p['mpeEnabled']:
        p.mpe = None
    if not p.eq:
        p.p['eqOn'] = 0.0


def build(base_fn, *fns):
    p = Patch()
    base_fn(p)
    for fn in fns:
        fn(p)
    if p.p['mpeEnabled'] and p.mpe is None:
        p.mpe = MPE_STYLES['mpe']
    canonical(p)
    return p


def real(x):
    x = struct.unpack('f', struct.pack('f', x))[0]
    return '%.1f' % x if x == int(x) else repr(x)


def fields(p):
    """The values the bank test compares (volume aside): parameters, chord, MPE settings, EQ bands."""
    f = {k: real(v) for k, v in p.p.items() if k != 'Volume'}
    f.update(('chord%d' % i, n) for i, n in enumerate(p.chord))
    f.update(('mpe%d' % i, x) for i, x in enumerate(p.mpe or (1.0, 0.0, 0.1, 0.1, 1, 1.0)))
    f.update(('eq%d' % i, b) for i, b in enumerate(p.eq))
    return f


def differing(a, b):
    return sum(1 for k in a if a[k] != b.get(k))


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


def read_targets():
    """Loudness targets per category, from the rules the bank test holds the bank to."""
    text = open(os.path.join(ROOT, 'tests', 'unit', 'FactoryBankRules.h')).read()
    return {c: float(v) for c, v in re.findall(r'\{ "([^"]+)", (-?[\d.]+)f \}', text)}


def read_measures():
    """Measured figures by preset path: written by `BankReport --measures tools/bank_levels.tsv`."""
    measures = {}
    if os.path.exists(LEVELS):
        for line in open(LEVELS, encoding='utf-8'):
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 8:
                keys = ('loudness', 'peak', 'volume', 'centroid', 'side', 'attack', 'decay')
                measures[parts[0]] = dict(zip(keys, (float(x) if x else 0.0 for x in parts[1:])))
    return measures


def trim(patch, measured, target):
    """Sets "Volume" (gain 2v^2) so the measured gesture lands on its category's
    target, keeping the true peak below the ceiling."""
    change = min(target - measured['loudness'], PEAK_CEILING - measured['peak'])
    if abs(change) < 0.05:
        change = 0.0  # a fresh measure's rounding: the level stays as it is
    volume = measured['volume'] * 10 ** (change / 40.0)
    if volume > 1.0:
        # A few thin plucked basses; the bank test lets a preset at full volume sit under its band.
        print('too quiet even at full volume: %s (%.1f dB short)' % (patch.path, 40 * math.log10(volume)))
    patch.set(Volume=min(1.0, volume))


# Thresholds keep clear margins inside the bank test's bars (FactoryBankRules::wrongWords).
def is_bright(m, bass):
    return m['centroid'] > (1000 if bass else 2600)

def is_dark(m, bass):
    # Single notes at velocity 100 sound darker than the bank's old struck chords did:
    # the tag marks the darkest fifth or so, so that it still tells presets apart.
    return m['centroid'] < (350 if bass else 900)

def is_quick(m):
    # A stab or a percussive sound is near its loudest at once (bank_claims.QUICK_ONSET).
    return m['attack'] < 0.25

def is_swelling(m, p):
    # A slow rise heard and made by the amplifier envelope, not by a filter LFO.
    return m['attack'] > 0.4 and p.p['VcaEnvMode'] == 1 and p.p['Env2Attack'] >= 0.3

MEASURED_WORDS = [
    ('bright', lambda m, bass, p: is_bright(m, bass)),
    ('dark', lambda m, bass, p: is_dark(m, bass)),
    # Chorus makes most chord patches a little wide; the tag marks the widest.
    ('wide', lambda m, bass, p: m['side'] > WIDE_SIDE_DB),
    ('swelling', lambda m, bass, p: is_swelling(m, p)),
    ('percussive', lambda m, bass, p: m['decay'] > 10 and is_quick(m)),
]
WIDE_SIDE_DB = -2.5


def honest_tags(tags, patch, measured, category, description=''):
    """The tags less those a voicing or variation gives that its measured sound
    contradicts ("warm" on a bright preset, "stab" on a slow one), and less "mono" where
    the preset is spread wide or sounds a chord: a player reads "mono" as one voice in
    the middle, or its description says so. The first tag, the category, stays."""
    words = list(dict.fromkeys(t for t in tags.split() if t))
    facts = bank_claims.Facts(patch.p, patch.eq, measured, category)
    kept = words[:1]
    for tag in words[1:]:
        rule = bank_claims.TAG_RULES.get(tag)
        if rule and rule[0] in ('tone', 'onset', 'decay', 'width') and not rule[1](facts)[0]:
            continue
        kept.append(tag)
    said_wide = any(c[1] == 'width' for c in bank_claims.claims(description.lower(), facts, 'description'))
    if 'mono' in kept and ({'wide', 'stereo', 'chord'} & set(kept) or said_wide):
        kept.remove('mono')
    return ' '.join(kept)


def measured_tags(measured, category, patch):
    if not measured:
        return []
    bass = category == 'Bass'
    return [tag for tag, holds in MEASURED_WORDS if holds(measured, bass, patch)]


def character_facts(m, category, p, said):
    """What the report measured, most telling first, each as (alone, in a pair): the
    onset or the decay, the tone at its extremes and the width, each unless the
    other sentences already say it (`said`: the kinds of claim they make)."""
    bass = category == 'Bass'
    facts = []
    if is_swelling(m, p) and 'onset' not in said:
        facts.append([('slow to come in', 'slow to come in'), ('swelling in slowly', 'swelling in slowly')])
    elif m['decay'] > 10 and is_quick(m) and not {'onset', 'decay'} & said:
        facts.append([('falling away fast', 'falling away fast'), ('percussive', 'percussive')])
    if is_bright(m, bass) and 'tone' not in said:
        facts.append([('bright in colour', 'bright'), ('with a bright edge', 'bright')])
    elif is_dark(m, bass) and 'tone' not in said:
        facts.append([('dark in colour', 'dark'), ('dark-toned', 'dark')])
    if m['side'] > -3 and 'width' not in said:
        facts.append([('wide in stereo', 'wide in stereo'), ('spread wide', 'spread wide')])
    return facts


def quieter_facts(m, category, p, said):
    """Facts that are true of the preset but unremarkable: a quick or soft onset, the
    tone on the warm side of the bank test's line, a centred image."""
    bass = category == 'Bass'
    facts = []
    if not {'onset', 'decay'} & said:
        if m['attack'] < 0.03 and p.p['Env2Attack'] < 0.05:
            facts.append([('quick to speak', 'quick to speak'), ('immediate', 'immediate')])
        elif p.p['VcaEnvMode'] == 1 and p.p['Env2Attack'] >= 0.1:
            facts.append([('easing in', 'easing in')])
    if 'tone' not in said and m['centroid'] < (700 if bass else 1800):
        facts.append([('warm in colour', 'warm')])
    if 'width' not in said and m['side'] < -25:
        facts.append([('centred', 'centred')])
    return facts


def characters(facts, budget):
    """Ways of saying up to `budget` of the facts, in tiers: the two most telling
    together (or the one), then the others."""
    singles = [[alone for alone, _ in f] for f in facts] if budget >= 1 else []
    pairs = [['%s and %s' % (a[1], b[1]) for a in facts[i] for b in facts[j]]
             for i in range(len(facts)) for j in range(i + 1, len(facts))] if budget >= 2 else []
    tiers = pairs[:1] + singles[:1] + pairs[1:] + singles[1:]
    return tiers or [[]]


# The words of a description that follow from the preset's settings: the arpeggio's
# direction and range, the LFO's shape and what it moves, what pressure does.
ARP_WORDS = {  # mode: (article and direction, the role, what it suits, tag)
    1: ('an upward', 'the climbing arpeggio', 'held chords that should move', 'up'),
    2: ('a falling', 'the falling arpeggio', 'chords that tumble downwards', 'down'),
    3: ('an up-and-down', 'the up-and-down arpeggio', 'steady figures from a held chord', 'updown'),
    4: ('a random', 'the random arpeggio', 'generative parts from a held chord', 'random'),
    5: ('an up-and-down', 'the up-and-down arpeggio', 'steady figures from a held chord', 'updown'),
}
# Variations that set the LFO and say so in their own sentence.
LFO_VARIATIONS = {'chop', 'steps', 'pulse'}
LFO_CLAUSES = {0: ', {its} {target} thrown about by a sample-and-hold',
               1: ', {its} {target} chopped by a square-wave LFO',
               2: ', {its} {target} swaying with a triangle LFO'}
LFO_TAGS = {0: 'random sample-and-hold', 1: 'gated square-lfo', 2: 'triangle-lfo'}
PRESSURE_WORDS = {  # aftertouch target: (clause, tag)
    1: (' whose vibrato follows pressure', 'vibrato'),
    2: (' whose filter opens with pressure', 'pressure'),
    3: (' whose level follows pressure', 'pressure'),
}
# Variations that set what pressure does and say so in their own sentence.
PRESSURE_VARIATIONS = {'breath', 'slide', 'vibrato', 'bow', 'touch'}


def lfo_clause(p, key):
    if key in LFO_VARIATIONS:
        return ''
    targets = [t for t, on in (('pitch', p.p['Dco1Lfo'] > 0 or p.p['Dco2Lfo'] > 0), ('filter', p.p['VcfLfo'] > 0)) if on]
    if not targets:
        return ''
    # With hard sync the LFO on the second oscillator's pitch moves its tone.
    target = 'tone' if targets == ['pitch'] and p.p['Dco2CrossMod'] in (1, 2) else ' and '.join(targets)
    return LFO_CLAUSES[int(p.p['LfoWaveform'])].replace('{its}', 'its').replace('{target}', target)


def with_facts(text, p, key):
    """Fills a text's slots from the preset's own settings."""
    arp = ARP_WORDS.get(int(p.p['arpmode']), ('an', 'the arpeggio', 'held chords', ''))
    pressure = PRESSURE_WORDS.get(int(p.p['AftertouchSelect']), ('', ''))
    if key in PRESSURE_VARIATIONS:
        pressure = ('', pressure[1])
    slots = {'{arp}': arp[0], '{arp_role}': arp[1], '{arp_use}': arp[2], '{arp_tag}': arp[3],
             '{octaves}': OCTAVES[int(p.p['arprange'])], '{lfo}': lfo_clause(p, key),
             '{lfo_tag}': LFO_TAGS[int(p.p['LfoWaveform'])], '{pressure}': pressure[0], '{pressure_tag}': pressure[1]}
    for slot, words in slots.items():
        text = text.replace(slot, words)
    return text


USES = ['Made for {use}.', 'Reach for it in {use}.', 'It suits {use}.', 'A good choice for {use}.',
        'Use it for {use}.', 'Meant for {use}.', 'At home in {use}.', 'Well suited to {use}.', 'Ideal for {use}.',
        'Bring it out for {use}.', 'Worth trying in {use}.', 'Keep it in mind for {use}.', 'Fit for {use}.',
        'Try it for {use}.']


# Roles and voicing texts that name several things take plural verbs and
# pronouns ("the violins sit", "Here are two saws").
PLURAL_ROLES = {'the violins', 'the cellos', 'the horns', 'the stabs', 'the trumpets', 'the trombones',
                'the mallets', 'the bells', 'the fifths', 'the bleeps', 'the chimes', 'the sync chords'}
PLURAL_BODIES = {'Bass', 'Reese', 'Fifths', 'Pad', 'Horns', 'Pizzicato', 'Power Chord', 'Quartal', 'Random Bleeps'}
OCTAVES = ['one octave', 'two octaves', 'three octaves', 'four octaves']


def agree(text, plural):
    """Picks each [singular|plural] choice of a template."""
    return re.sub(r'\[([^|\]]*)\|([^\]]*)\]', lambda m: m.group(2 if plural else 1), text)


def choices(side):
    """The words on one side of every [singular|plural] choice of the templates."""
    words = set()
    for text in [t for ts in PLAYING.values() for t in ts] + OPENINGS + PLAIN_OPENINGS:
        for m in re.finditer(r'\[([^|\]]*)\|([^\]]*)\]', text):
            words.update(m.group(side).lower().split())
    return words


PRONOUNS = {'it', 'its', 'they', 'their', 'them'}
SINGULAR_VERBS = (choices(1) | {'is', 'was', 'has'}) - PRONOUNS
PLURAL_VERBS = (choices(2) | {'are', 'were', 'have'}) - PRONOUNS
# "it" that stands for something else than the role: the wheel, the mix, the echo.
OTHER_IT = ('keep it down', 'push it for', 'instead of in it', 'gaps for it', 'with it down', 'pushing it brings')


def agreement_faults(description):
    """Number agreement in a description: a role as subject and its verb, the
    pronouns that refer back to it, and "Here is/are" with the voicing text."""
    faults = []
    bodies = {noun: text for noun, text, _, _ in (v for vs in VOICINGS.values() for v in vs)}
    for sentence in re.split(r'(?<=[.!?])\s+', description):
        lower = sentence.lower()
        for role in {r for r, _ in VOICE_WORDS.values()}:
            for m in re.finditer(r'(?<![\w-])' + re.escape(role) + r'(?![\w-])', lower):
                plural = role in PLURAL_ROLES
                after = lower[m.end():].split()
                verb = after[0].strip(',.;:') if after else ''
                # "each note of the bells starts": the role is not the subject there.
                if not lower[:m.start()].endswith('of '):
                    if verb in (SINGULAR_VERBS if plural else PLURAL_VERBS):
                        faults.append('"%s %s"' % (role, verb))
                rest = lower[m.end():]
                for phrase in OTHER_IT:
                    rest = rest.replace(phrase, '')
                words = set(re.findall(r"[a-z]+", rest))
                wrong = words & ({'it', 'its'} if plural else {'they', 'their', 'them'})
                # "them" and "their" may point at notes or keys as well: only a plural role's "it" counts there.
                if wrong and (plural or 'they' in wrong):
                    faults.append('"%s" ... %s' % (role, ', '.join(sorted(wrong))))
        here = re.match(r'here (is|are) (.*)', lower)
        if here:
            noun = next((n for n, t in bodies.items()
                         if t.split('{')[0] and here.group(2).startswith(t.lower().split('{')[0])), None)
            if noun is not None and (here.group(1) == 'are') != (noun in PLURAL_BODIES):
                faults.append('"here %s %s"' % (here.group(1), bodies[noun]))
    return faults


assert agreement_faults('The violins sits in a long hall.'), 'the agreement rules no longer see "The violins sits"'
assert agreement_faults('Here is two saws an octave apart through a snappy filter, warm.')


# A sentence may stand in this many descriptions (under FactoryBankRules::maxSentenceRepeats).
SENTENCE_REPEATS = 3
# Presets whose level follows pressure, as a keyboard player meets them.
KEYBOARD_NOTES = ['From a keyboard without aftertouch {role} [plays|play] quietly, since pressure sets the level.',
                  'Played without pressure {role} [stays|stay] well down in level, so press into the keys.']


class Writer:
    """Composes descriptions, keeping count so that no sentence stands in more than a
    few presets and no opening or closing form in more than a small share of them."""

    def __init__(self):
        self.count = {}
        self.forms = {}

    def least_used(self, options):
        """Options are texts, or (form, text) where a form's count is kept too."""
        options = [o if isinstance(o, tuple) else (None, o) for o in options]
        form_count = lambda o: self.forms.get(o[0], 0) if o[0] else 0
        best = min(options, key=lambda o: (self.count.get(o[1].lower(), 0), form_count(o)))
        self.count[best[1].lower()] = self.count.get(best[1].lower(), 0) + 1
        if best[0]:
            self.forms[best[0]] = self.forms.get(best[0], 0) + 1
        return best[1]

    def least_used_form(self, options):
        """(form, text) options: the least used form whose sentence is still free."""
        free = [o for o in options if self.count.get(o[1].lower(), 0) < SENTENCE_REPEATS] or options
        best = min(free, key=lambda o: self.forms.get(o[0], 0))
        return self.least_used([best])

    def first_free(self, tiers):
        """The least used option of the first tier that has one still free to use; an
        option's form (all but the first) is used by at most FORM_SHARE of the bank."""
        cap = FORM_SHARE * TOTAL
        tiers = [[o for o in t if o[0] is None or self.forms.get(o[0], 0) < cap] for t in tiers]
        tiers = [t for t in tiers if t]
        for tier in tiers:
            if min(self.count.get(o[1].lower(), 0) for o in tier) < SENTENCE_REPEATS:
                return self.least_used(tier)
        return self.least_used([o for t in tiers for o in t])

    def describe(self, noun, vtext, key, category, p, m):
        words = VOICE_WORDS[noun]
        if m and not is_quick(m) and noun in SLOW_VOICE_WORDS:
            words = SLOW_VOICE_WORDS[noun]
        role, use = (with_facts(t, p, key) for t in words)
        vtext = with_facts(vtext, p, key)
        fill = lambda t: agree(t.replace('{Role}', role[0].upper() + role[1:]).replace('{role}', role)
                               .replace('{use}', use), role in PLURAL_ROLES)
        playing = self.least_used([fill(t) for t in PLAYING[key]])
        if m:
            said = {c[1] for c in bank_claims.claims((vtext + ' ' + playing).lower(), bank_claims.Facts({}), '')}
            budget = min(2, 3 - len(bank_claims.describing_words(vtext.lower())))
            # Where nothing measured stands out, plainer facts keep the sentence from
            # repeating in many presets of a voicing.
            tiers = (characters(character_facts(m, category, p, said), budget) + [['']]
                     + characters(quieter_facts(m, category, p, said), budget))
        else:
            tiers = [['']]
        body = vtext
        # "with a long tail, with a bright edge": one "with" to a sentence.
        if ' with ' in body:
            tiers = [[c for c in tier if not c.startswith('with ')] for tier in tiers]
        opening = self.first_free([[(i or None, agree(t.replace('{Body}', body[0].upper() + body[1:])
                                                      .replace('{body}', body).replace('{character}', c),
                                                      noun in PLURAL_BODIES))
                                    for c in tier for i, t in enumerate(OPENINGS if c else PLAIN_OPENINGS)]
                                   for tier in tiers])
        sentences = [opening, playing]
        if p.p['mpeEnabled'] and int(p.p['AftertouchSelect']) == 3:
            sentences.append(self.least_used([fill(t) for t in KEYBOARD_NOTES]))
        if key != 'plain':
            sentences.append(self.least_used_form([(t, fill(t)) for t in USES]))
        description = ' '.join(sentences)
        faults = agreement_faults(description)
        assert not faults, (noun, key, faults, description)
        return description


def natural_less(a, b):
    """JUCE's natural order with case of two names without digits, as program change sees them: capitals
    first, so the bank's folders come before the start-up patch at the top and programs 0 to 126 are the
    showcase."""
    i = j = 0
    first = True
    while True:
        s1 = i < len(a) and a[i].isspace()
        s2 = j < len(b) and b[j].isspace()
        if not first and s1 != s2:
            if i >= len(a):
                return True
            if j >= len(b):
                return False
            return not s1
        first = False
        while i < len(a) and a[i].isspace():
            i += 1
        while j < len(b) and b[j].isspace():
            j += 1
        c1 = a[i] if i < len(a) else ''
        c2 = b[j] if j < len(b) else ''
        i, j = i + 1, j + 1
        if c1 == c2:
            if c1 == '':
                return False
            continue
        if c2.isalnum() and not c1.isalnum():
            return True
        if c1.isalnum() and not c2.isalnum():
            return False
        return c1 < c2


CLAIMED = {'bright', 'brilliant', 'dark', 'muted', 'dull', 'swell', 'swells', 'swelling', 'percussive', 'wide',
           'stereo', 'synced', 'tempo', 'ear', 'splitting', 'deafening', 'loudest'}


def wrong_words(text, m, bass, p):
    """The bank test's check of descriptive words against the measures, for the generator's own use."""
    words = set(re.split(r"[ ,.;:\-'\"()]+", text.lower()))
    reference = 700 if bass else 1800
    wrong = []
    if words & {'bright', 'brilliant'} and m['centroid'] < reference:
        wrong.append('bright')
    if words & {'dark', 'muted', 'dull'} and m['centroid'] > reference:
        wrong.append('dark')
    if words & {'swelling', 'swell', 'swells'} and m['attack'] < 0.25:
        wrong.append('swelling')
    if 'percussive' in words and (m['decay'] < 6 or not is_quick(m)):
        wrong.append('percussive')
    if words & {'stab', 'stabs'} and not is_quick(m):
        wrong.append('stab')
    if words & {'wide', 'stereo'} and m['side'] < -18:
        wrong.append('wide')
    if words & {'synced', 'tempo'} and not ((p.p['arpsyncmode'] and p.p['arpmode']) or
                                            (p.p['delaySync'] and p.p['delayOn']) or p.p['LfoSync']):
        wrong.append('synced')
    return wrong


def main():
    measures = read_measures()
    targets = read_targets()
    presets = []  # (name, path, category, tags, description or (voicing, variation), patch)
    names = set()

    def add(name, path, category, tags, description, patch):
        assert name.lower() not in names, name
        assert not CLAIMED & set(re.split(r"[ ,.;:\-'\"()]+", name.lower())), name
        names.add(name.lower())
        patch.path = path
        presets.append((name, path, category, tags, description, patch))

    add('default', 'default.kivq5r', '(top)', 'init poly',
        'The initial patch: a saw over a square an octave down, a gentle filter envelope and light chorus.',
        build(lambda p: (two(p, SAW, SQUARE, 0.7, 0.45, range2=0), p.set(VcfCutoff=0.66, ChorusMode=1),
                         fenv(p, 0, 0.5, 0.4, 0.3, 0.15))))
    for name, text, tags, fn in TEMPLATES:
        add(name, 'Templates/%s.kivq5r' % name, 'Templates', tags, text, build(fn))

    taken_fields = [fields(p[-1]) for p in presets]

    def distinct(patch):
        f = fields(patch)
        return all(differing(f, g) > 3 for g in taken_fields), f

    # Every voicing with every variation that suits its category, in a fixed order.
    rng = random.Random(7)
    for category, count in COUNTS.items():
        voicings = VOICINGS[category]
        combos = [(vi, v) for v in VARIATIONS if category in v['cats'] for vi in range(len(voicings))]
        rng.shuffle(combos)
        # Every variation in turn, favourites first, so each one gets its share.
        rank = lambda c: SHOWCASE_ORDER.index(c[1]['key'])
        turn, seen = {}, {}
        for c in combos:
            turn[id(c)] = seen.get(c[1]['key'], 0)
            seen[c[1]['key']] = turn[id(c)] + 1
        combos.sort(key=lambda c: (turn[id(c)], rank(c)))
        chorus = (lambda p: p.set(ChorusMode=p.p['ChorusMode'] or 1)) if category in STEREO else (lambda p: None)
        chosen = []
        for vi, var in combos:
            noun, vtext, vtags, vfn = voicings[vi]
            patch = build(vfn, chorus, var['fn'])
            ok, f = distinct(patch)
            if not ok:
                continue
            taken_fields.append(f)
            chosen.append((vi, var, patch))
            if len(chosen) == count:
                break
        assert len(chosen) == count, (category, len(chosen), count)

        # The showcase: one variation per voicing at first, the favourites first.
        share = SHOWCASE_COUNT // len(COUNTS) + (1 if category == 'Bass' else 0)
        showcase, used_voicings, used_variations = [], set(), set()
        for item in chosen:
            vi, var, _ = item
            if vi not in used_voicings and var['key'] not in used_variations and len(showcase) < share:
                showcase.append(item)
                used_voicings.add(vi)
                used_variations.add(var['key'])
        for item in chosen:  # then other variations of the voicings already shown
            if item not in showcase and item[1]['key'] not in used_variations and len(showcase) < share:
                showcase.append(item)
                used_variations.add(item[1]['key'])
        for item in chosen:
            if item not in showcase and len(showcase) < share:
                showcase.append(item)

        table = NAMES[category]
        name_of = lambda item: table[voicings[item[0]][0]][item[1]['key']]
        # Program change numbers the showcase in name order: it keeps the order the
        # bank first shipped with (voicing, then variation word), so a song's
        # program changes still call up the same sounds.
        shipped = lambda item: voicings[item[0]][0] + (' ' + item[1]['word'] if item[1]['word'] else '')
        by_shipped = sorted(showcase, key=functools.cmp_to_key(
            lambda a, b: -1 if natural_less(shipped(a), shipped(b)) else 1))
        by_name = sorted(showcase, key=functools.cmp_to_key(
            lambda a, b: -1 if natural_less(name_of(a), name_of(b)) else 1))
        assert by_shipped == by_name, (category, [name_of(i) for i in by_shipped])
        for item in chosen:
            vi, var, patch = item
            noun, vtext, vtags, vfn = voicings[vi]
            assert noun in table and var['key'] in table[noun], 'no name for %s %s %s' % (category, noun, var['key'])
            name = name_of(item)
            folder = SHOWCASE if item in showcase else next(bank for bank, keys in HOME.items() if var['key'] in keys)
            tags = ' '.join([category.lower(), with_facts(vtags, patch, var['key']), var['tags']])
            add(name, '%s/%s/%s.kivq5r' % (folder, category, name), category, tags, (noun, vtext, var['key']), patch)

    assert len(presets) == TOTAL, len(presets)
    named = {(c, n, k) for c, t in NAMES.items() for n, row in t.items() for k in row}
    assert len(named) == TOTAL - 1 - len(TEMPLATES), 'names for presets the bank does not have'
    showcase_count = sum(1 for p in presets if p[1].startswith(SHOWCASE + '/'))
    assert showcase_count <= 127, showcase_count
    assert all(natural_less(SHOWCASE + '/', p[1]) for p in presets if not p[1].startswith(SHOWCASE + '/')), \
        'the showcase opens program change'

    writer = Writer()
    refused = []
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '', '<programs>']
    for name, path, category, tags, description, patch in presets:
        measured = measures.get(path)
        if measured:
            trim(patch, measured, targets.get(category, -19.0))
        if isinstance(description, tuple):
            description = writer.describe(*description, category, patch, measured)
        tags = honest_tags(' '.join([tags] + measured_tags(measured, category, patch)), patch, measured, category,
                           description)
        if measured:
            wrong = wrong_words(' '.join([name, tags, description]), measured, category == 'Bass', patch)
            assert not wrong, (path, wrong, description)
        # What the words claim, held to the settings and the measures: refused, never written.
        faults, _ = bank_claims.check_preset(name, tags, description, patch.p, patch.eq, measured, category)
        if faults:
            refused.append('%s: %s\n    %s' % (path, '; '.join(faults), description))
        lines += element(name, path, tags, description, patch)
    lines.append('</programs>')
    if refused:
        sys.exit('descriptions their presets contradict, the bank is not written:\n' + '\n'.join(refused))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w', newline='\n', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print('%d presets written to %s (%d in the showcase)' % (len(presets), os.path.relpath(OUT, ROOT), showcase_count))


def unpack(bank, folder):
    """Writes each element of a bank document as a preset file under `folder`, for
    measuring an older bank with `BankReport --folder`."""
    import xml.etree.ElementTree as ET
    for element in ET.parse(bank).getroot():
        target = os.path.join(folder, element.get('path'))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        ET.ElementTree(element).write(target, encoding='UTF-8', xml_declaration=True)


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == '--unpack':
        unpack(sys.argv[2], sys.argv[3])
    else:
        main()
