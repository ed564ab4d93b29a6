#!/usr/bin/python3
"""Composes and renders the game's looping chiptune (lead and arpeggio pulses, triangle
bass, noise drums) and encodes it with LAME as a 22050 Hz mono MP3.

The piece ends on a rest and fades in over its first beat, so the short silence the
mixer leaves at each loop point falls where the music is already quiet."""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import synth as s  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MP3 = os.path.join(ROOT, "assets", "mp3", "track-01.mp3")

BPM = 120
EIGHTH = 60.0 / BPM / 2
BAR = 8  # eighths in a bar of 4/4

# Chord roots (bass register) and triads.
CHORDS = {
    "Am": (45, (0, 3, 7)), "F": (41, (0, 4, 7)), "C": (48, (0, 4, 7)), "G": (43, (0, 4, 7)),
    "E": (40, (0, 4, 7)), "Em": (40, (0, 3, 7)), "Dm": (38, (0, 3, 7)),
}

INTRO = ["Am", "F", "C", "G"]
A = ["Am", "F", "C", "G", "Am", "F", "G", "E"]
B = ["F", "G", "Em", "Am", "Dm", "G", "C", "E"]
OUTRO = ["Am", "F", "E", "Am"]

# Melodies as (note, length in eighths); None is a rest.
MEL_A = [
    (76, 2), (81, 2), (83, 1), (84, 1), (83, 1), (81, 1),
    (84, 3), (81, 1), (77, 2), (81, 2),
    (79, 2), (76, 1), (79, 1), (84, 2), (83, 1), (84, 1),
    (86, 3), (83, 1), (79, 4),
    (76, 1), (81, 1), (84, 1), (88, 1), (86, 2), (84, 2),
    (84, 1), (81, 1), (77, 2), (81, 1), (84, 1), (81, 2),
    (83, 2), (79, 1), (83, 1), (86, 2), (83, 2),
    (80, 3), (83, 1), (88, 2), (None, 2),
]
MEL_B = [
    (81, 4), (84, 2), (81, 2),
    (83, 4), (86, 2), (83, 2),
    (79, 2), (83, 2), (88, 3), (86, 1),
    (84, 6), (None, 2),
    (77, 2), (81, 2), (86, 2), (84, 1), (86, 1),
    (88, 2), (86, 2), (83, 2), (79, 2),
    (84, 2), (83, 1), (84, 1), (88, 2), (91, 2),
    (88, 2), (86, 1), (83, 1), (80, 4),
]
MEL_OUTRO = [
    (76, 2), (81, 2), (84, 4),
    (81, 4), (77, 4),
    (80, 2), (83, 2), (86, 4),
    (81, 3), (None, 5),
]


def lead_note(note, eighths, level, duty=0.25):
    n = s.seconds(eighths * EIGHTH)
    t = np.arange(n) / s.RATE
    f = s.note_hz(note) * (1 + 0.006 * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.18) / 0.2, 0, 1))
    env = s.adsr(n, 0.004, 0.12, 0.6, 0.03)
    return level * s.pulse(f, n, duty) * env


def render_melody(buf, melody, bar, level, duty=0.25, transpose=0, echo=0.0):
    at = bar * BAR
    for note, length in melody:
        if note is not None:
            tone = lead_note(note + transpose, length, level, duty)
            s.place(buf, tone, s.seconds(at * EIGHTH))
            if echo:
                s.place(buf, echo * tone, s.seconds((at + 1.5) * EIGHTH))
        at += length


def render_bass(buf, chords, bar, level, last_hit_only=False):
    pattern = [0, 12, 0, 12, 7, 12, 0, 7]
    for i, name in enumerate(chords):
        root, _ = CHORDS[name]
        steps = pattern if not (last_hit_only and i == len(chords) - 1) else [0]
        for k, step in enumerate(steps):
            length = EIGHTH if len(steps) > 1 else EIGHTH * 3
            n = s.seconds(length)
            tone = s.triangle(s.note_hz(root + step), n) * s.adsr(n, 0.003, 0.05, 0.8, 0.02)
            s.place(buf, level * tone, s.seconds(((bar + i) * BAR + k) * EIGHTH))


def render_arp(buf, chords, bar, level, duty=0.125, last_hit_only=False):
    sixteenth = EIGHTH / 2
    for i, name in enumerate(chords):
        root, triad = CHORDS[name]
        tones = [root + 24 + triad[0], root + 24 + triad[1], root + 24 + triad[2], root + 36]
        count = 16 if not (last_hit_only and i == len(chords) - 1) else 4
        for k in range(count):
            n = s.seconds(sixteenth)
            tone = s.pulse(s.note_hz(tones[k % 4]), n, duty) * s.decay_env(n, 0.05, 0.002)
            tone *= s.adsr(n, 0, 0, 1, 0.01)
            s.place(buf, level * tone, s.seconds(((bar + i) * BAR) * EIGHTH + k * sixteenth))


def kick(rng):
    n = s.seconds(0.16)
    t = np.arange(n) / s.RATE
    return s.sine(140 * np.exp(-t / 0.03) + 48, n) * s.decay_env(n, 0.06, 0.001)


def snare(rng):
    n = s.seconds(0.14)
    t = np.arange(n) / s.RATE
    body = s.triangle(220 * np.exp(-t / 0.05) + 120, n, steps=0) * s.decay_env(n, 0.03, 0.001)
    return s.lowpass(s.noise(n, rng, hold=2), 5000) * s.decay_env(n, 0.05, 0.001) + 0.5 * body


def hat(rng, open_hat=False):
    n = s.seconds(0.09 if open_hat else 0.035)
    return s.highpass(s.noise(n, rng), 6000) * s.decay_env(n, 0.03 if open_hat else 0.01, 0.0005)


def render_drums(buf, bars, bar, rng, density):
    """density: 0 hats only, 1 kick and hats, 2 full beat, 3 full beat with fills."""
    for i in range(bars):
        for k in range(BAR):
            at = s.seconds(((bar + i) * BAR + k) * EIGHTH)
            s.place(buf, (0.05 if k % 2 else 0.08) * hat(rng, open_hat=(k == 7 and density >= 2)), at)
            if density >= 1 and k in (0, 4):
                s.place(buf, 0.55 * kick(rng), at)
            if density >= 2 and k in (2, 6):
                s.place(buf, 0.28 * snare(rng), at)
            if density >= 2 and k == 5 and i % 2 == 1:
                s.place(buf, 0.35 * kick(rng), at)
        if density >= 3 and i % 4 == 3:
            for k in (6.5, 7, 7.5):
                s.place(buf, 0.2 * snare(rng), s.seconds(((bar + i) * BAR + k) * EIGHTH))


def compose():
    rng = np.random.default_rng(2024)
    bars = len(INTRO) + len(A) + len(B) + len(A) + len(OUTRO)
    total = s.seconds(bars * BAR * EIGHTH)
    lead = np.zeros(total)
    back = np.zeros(total)
    drums = np.zeros(total)

    bar = 0
    render_arp(back, INTRO, bar, 0.10)
    render_bass(back, INTRO[2:], bar + 2, 0.40)
    render_drums(drums, 2, bar, rng, 0)
    render_drums(drums, 2, bar + 2, rng, 1)
    bar += len(INTRO)

    render_melody(lead, MEL_A, bar, 0.30)
    render_arp(back, A, bar, 0.08)
    render_bass(back, A, bar, 0.42)
    render_drums(drums, len(A), bar, rng, 2)
    bar += len(A)

    render_melody(lead, MEL_B, bar, 0.26, duty=0.5)
    render_arp(back, B, bar, 0.09, duty=0.25)
    render_bass(back, B, bar, 0.42)
    render_drums(drums, len(B), bar, rng, 3)
    bar += len(B)

    # The theme again, an octave up with an echo, for the lift before the close.
    render_melody(lead, MEL_A, bar, 0.22, transpose=12, echo=0.35)
    render_melody(lead, MEL_A, bar, 0.12, duty=0.5)
    render_arp(back, A, bar, 0.08)
    render_bass(back, A, bar, 0.42)
    render_drums(drums, len(A), bar, rng, 3)
    bar += len(A)

    render_melody(lead, MEL_OUTRO, bar, 0.28)
    render_arp(back, OUTRO, bar, 0.07, last_hit_only=True)
    render_bass(back, OUTRO, bar, 0.40, last_hit_only=True)
    render_drums(drums, len(OUTRO) - 1, bar, rng, 1)
    s.place(drums, 0.5 * kick(rng), s.seconds((bar + len(OUTRO) - 1) * BAR * EIGHTH))

    mix = lead + back + drums
    mix = s.lowpass(mix, 7500)
    # Fade in over the first beat so the loop restarts softly after the mixer's gap.
    fade = s.seconds(2 * EIGHTH)
    mix[:fade] *= np.linspace(0.0, 1.0, fade) ** 2
    return s.fade(mix, 0.01, 0.3)


def main():
    mix = s.master(compose(), -14.0)
    os.makedirs(os.path.dirname(MP3), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "track.wav")
        s.write_wav(wav, mix)
        # Constant 64 kbit/s keeps the output identical run to run and simple to check.
        subprocess.run(["lame", "--quiet", "-b", "64", "-m", "m", "--resample", "22.05", wav, MP3],
                       check=True)
    peak = 20 * np.log10(np.max(np.abs(mix)))
    print("track-01   %6.2f s  peak %6.1f dBFS  loudness %6.1f LUFS" % (len(mix) / s.RATE, peak,
                                                                       s.loudness(mix)))


if __name__ == "__main__":
    main()
