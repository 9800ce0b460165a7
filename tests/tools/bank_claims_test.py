"""The bank's claim checker on small presets whose words are known to be true or false."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import bank_claims  # noqa: E402

SQUARE, SAMPLE_AND_HOLD, TRIANGLE = 1, 0, 2
FILTER_LFO = dict(VcfLfo=0.3)
SYNCED_EIGHTHS = dict(LfoSync=1, LfoRate=26 / 31)
MEASURED = dict(centroid=1200.0, side=-20.0, attack=0.01, decay=1.0)  # dark-ish, narrow, quick, held


def faults(description='', params=None, name='A Preset', tags='', measure=None, category='Pad'):
    found, _ = bank_claims.check_preset(name, tags, description, params or {}, (), measure, category)
    return found


class ClaimsHeldToTheSettings(unittest.TestCase):
    def test_each_claim_against_its_fact(self):
        # (what it says, the settings, measured figures, the faulty words; none when it holds)
        cases = [
            # The LFO's shape and what it moves.
            ('A square-wave LFO chopping a pad.', dict(LfoWaveform=SAMPLE_AND_HOLD, **FILTER_LFO), None,
             ['square-wave lfo']),
            ('A square-wave LFO chopping a pad.', dict(LfoWaveform=SQUARE, **FILTER_LFO), None, []),
            ('Sample-and-hold jumps on pitch and filter.', dict(LfoWaveform=SQUARE, Dco1Lfo=0.3, **FILTER_LFO), None,
             ['sample-and-hold']),
            ('A square LFO with nowhere to go.', dict(LfoWaveform=SQUARE), None, ['square lfo']),
            ('A gentle tremolo.', dict(LfoWaveform=TRIANGLE, **FILTER_LFO), None, ['tremolo']),
            ('Strings with vibrato.', dict(Dco1Lfo=0.04), None, []),
            ('Strings with vibrato.', dict(ModWheelDcoLfo=0.1), None, ['vibrato']),
            # The arpeggio's direction and range; "climbing" speaks of the arpeggio only where one runs.
            ('An upward arpeggio, climbing over one octave.', dict(arpmode=3, arprange=0), None,
             ['upward arpeggio', 'climbing']),
            ('An up-and-down arpeggio over one octave.', dict(arpmode=3, arprange=0), None, []),
            ('A falling arpeggio over three octaves.', dict(arpmode=2, arprange=1), None, ['three octaves']),
            ('Climbing strings.', dict(arpmode=0), None, []),
            # Tempo and division: the longest phrase takes its place.
            ('A sample-and-hold steps the filter four times a beat.',
             dict(LfoWaveform=SAMPLE_AND_HOLD, LfoSync=1, LfoRate=23 / 31, **FILTER_LFO), None, []),
            ('A square LFO gates the filter in eighth notes.', dict(LfoWaveform=SQUARE, **FILTER_LFO), None,
             ['eighth notes']),
            ('A square LFO gates the filter in eighth notes.', dict(LfoWaveform=SQUARE, **SYNCED_EIGHTHS, **FILTER_LFO),
             None, []),
            # Voices and effects.
            ('Unison voices on one voice, with glide.', dict(NumberOfVoices=11, AssignModeSelect=0), None,
             ['unison', 'one voice', 'glide']),
            ('A long hall reverb and a slapback echo.', dict(reverbOn=1, reverbSize=0.75, delayOn=1, delayTime=0.12),
             None, []),
            # What pressure does.
            ('A tone whose vibrato follows pressure.', dict(AftertouchSelect=2), None, ['vibrato follows pressure']),
            ('A pad whose level follows pressure.', dict(AftertouchSelect=3), None, []),
            # The measured sound.
            ('A bright pad, swelling in slowly and wide in stereo.', dict(Env2Attack=0.0), MEASURED,
             ['bright', 'swelling', 'wide in stereo']),
            ('A dark pad, quick to speak.', dict(Env2Attack=0.0), MEASURED, []),
            ('A bright pad.', {}, None, []),  # not measured: nothing to hold it to
            # A stab or a percussive sound that takes most of a second to rise is neither.
            ('A minor-seventh stab, percussive.', dict(Env2Attack=0.5, Env2Sustain=0.1),
             dict(MEASURED, attack=0.75, decay=12.0), ['stab', 'percussive']),
            ('A minor-seventh stab, percussive.', dict(Env2Sustain=0.1), dict(MEASURED, attack=0.02, decay=12.0), []),
        ]
        for description, params, measure, wrong in cases:
            with self.subTest(description=description, params=params):
                found = faults(description, params, measure=measure)
                said = [f.split('"')[1] for f in found if f.startswith('description "')]
                self.assertEqual(said, wrong, found)

    def test_names_and_tags_are_held_too(self):
        updown = dict(arpmode=3, arprange=0, arpsyncmode=1, arprate=6 / 17)
        self.assertEqual(faults(name='Up-Down Eighths', tags='arp arpeggio up', params=updown),
                         ['tags "up" (arpeggio), but arpeggio mode 3'])
        self.assertEqual(faults(name='Up-Down Eighths', tags='arp arpeggio updown', params=updown), [])
        self.assertEqual(faults(name='Quartet Tremolo', params=dict(LfoWaveform=TRIANGLE, **FILTER_LFO)),
                         ['name "tremolo" (lfo), but no LFO moves the level'])
        # A name may set a scene; the description states the effects.
        self.assertEqual(faults(name='Kick Room Blip'), [])
        self.assertEqual(faults(tags='texture gated', params=dict(LfoWaveform=SAMPLE_AND_HOLD, **FILTER_LFO)),
                         ['tags "gated" (lfo), but LFO sample-and-hold on filter'])

    def test_what_a_name_promises_and_tags_that_contradict(self):
        mono_unison = dict(NumberOfVoices=11, AssignModeSelect=5)
        self.assertEqual(faults(name='Ear-Splitting Choir', params=mono_unison),
                         ['name "ear-splitting" (level), but levelled with its category',
                          'name "choir" (voices), but 12 voice(s), mono, unison'])
        self.assertEqual(faults(name='Horn Choir', params=dict(NumberOfVoices=11, AssignModeSelect=1)), [])
        self.assertEqual(faults(tags='bass mono wide stereo unison', params=mono_unison),
                         ['tags "mono" and "wide" contradict', 'tags "mono" and "stereo" contradict'])
        self.assertEqual(faults(tags='chord minor mono glide', params=dict(AssignModeSelect=2, PortamentoOn=1)), ['tags "mono" and "chord" contradict'])
        self.assertEqual(faults('A fat lead, spread wide.', tags='unison mono', params=mono_unison,
                                measure=dict(MEASURED, side=-2.0)),
                         ['tags "mono" and description "spread wide" contradict'])
        self.assertEqual(faults(tags='pad warm bright', measure=dict(MEASURED, centroid=3000.0)),
                         ['tags "warm" (tone), but centroid 3000.00 Hz', 'tags "warm" and "bright" contradict'])
        self.assertEqual(faults(tags='chord minor stab swelling', measure=dict(MEASURED, attack=0.8)),
                         ['tags "stab" (onset), but attack 0.80 s rise', 'tags "swelling" (onset), but attack 0.80 s rise',
                          'tags "swelling" and "stab" contradict'])


class ProseThatReadsBadly(unittest.TestCase):
    def test_prose_faults(self):
        cases = [
            ('A saw stack, spread in stereo and wide in stereo.', ['stereo said 2 times']),
            ('A detuned saw stack spread in stereo. It suits big chords.', []),
            ('A square LFO gates the filter, chopping the chopped field into rhythm.', ['chopping ... chopped']),
            ('A small string group with a dry bow; dark, easing in and wide in stereo.', ['stacks 5']),
            ('A small string group with a dry bow, dark in colour.', []),
        ]
        for description, expected in cases:
            with self.subTest(description=description):
                found = bank_claims.prose_faults(description)
                self.assertEqual(len(found), len(expected), found)
                for fault, part in zip(found, expected):
                    self.assertIn(part, fault)


if __name__ == '__main__':
    unittest.main()
