#!/usr/bin/env python3
"""Makes the peer bench's ZynAddSubFX patch like our heavy row's: a fresh
instance's state (PeerBench --save-peer-state) with one of Debian's bank
instruments in part 1. The instrument: two oscillator voices, four-fold
unison, chorus, reverb and echo (ours: two oscillators in unison, chorus,
delay, reverb and EQ).

    zyn-like-patch.py FRESH.fxb INSTRUMENT.xiz OUT.fxb

The state is JUCE's VST2 bank chunk: a 160-byte header whose last word is the
chunk's size (big-endian), then the plug-in's keys and values, each ended by
a zero byte; the key "state" holds the master's XML."""

import gzip
import re
import struct
import sys

HEADER = 160


def main():
    fresh, instrument, out = sys.argv[1:4]
    data = open(fresh, "rb").read()
    if len(data) < HEADER or data[0:4] != b"CcnK" or data[8:12] != b"FBCh":
        sys.exit("%s: not a VST2 bank chunk" % fresh)
    size = struct.unpack(">I", data[HEADER - 4:HEADER])[0]
    fields = data[HEADER:HEADER + size].split(b"\0")
    if b"state" not in fields[0::2]:
        sys.exit("%s: no state key" % fresh)
    at = fields.index(b"state") + 1
    master = fields[at].decode("utf-8")

    with gzip.open(instrument) as f:
        inst = f.read().decode("utf-8")
    body = re.search(r"<INSTRUMENT>.*</INSTRUMENT>", inst, re.S)
    if body is None:
        sys.exit("%s: no instrument" % instrument)
    part = re.search(r'(<PART id="0">.*?)<INSTRUMENT>.*?</INSTRUMENT>', master, re.S)
    if part is None:
        sys.exit("%s: no first part" % fresh)
    master = master[:part.end(1)] + body.group(0) + master[part.end():]

    fields[at] = master.encode("utf-8")
    chunk = b"\0".join(fields)
    open(out, "wb").write(data[:HEADER - 4] + struct.pack(">I", len(chunk)) + chunk)


if __name__ == "__main__":
    main()
