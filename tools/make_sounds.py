#!/usr/bin/python3
"""Synthesises the game's eleven sound effects as 16-bit mono WAVs at 22050 Hz,
each faded at both ends and mastered to its own loudness so none drowns the others."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import synth as s  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WAV_DIR = os.path.join(ROOT, "assets", "wav")


def blip(note, dur, duty=0.25, tau=0.08, vib=0.0, voice="pulse"):
    n = s.seconds(dur)
    f = s.note_hz(note) * np.ones(n)
    if vib:
        t = np.arange(n) / s.RATE
        f *= 1 + vib * np.sin(2 * np.pi * 6.0 * t) * np.clip(t / 0.1, 0, 1)
    wave = s.pulse(f, n, duty) if voice == "pulse" else s.triangle(f, n)
    return wave * s.decay_env(n, tau) * s.adsr(n, 0.002, 0, 1, min(0.02, dur / 3))


def pop(rng, length=0.40, bright=1.0):
    """The burst of a run: a noise puff closing down, a soft thump and a glassy chirp."""
    n = s.seconds(length)
    t = np.arange(n) / s.RATE
    puff = s.lowpass(s.noise(n, rng), 300 + 5200 * bright * np.exp(-t / 0.05)) * np.exp(-t / 0.07)
    thump = s.sine(170 * np.exp(-t / 0.06) + 55, n) * np.exp(-t / 0.09)
    chirp_n = s.seconds(0.09)
    chirp = s.pulse(np.linspace(900, 2300, chirp_n), chirp_n, 0.5) * s.decay_env(chirp_n, 0.03)
    out = 0.9 * puff + 0.8 * thump
    s.place(out, 0.22 * s.lowpass(chirp, 5000), 0)
    return out


def start(rng):
    out = np.zeros(s.seconds(0.95))
    for i, note in enumerate((72, 76, 79, 84, 88)):
        s.place(out, blip(note, 0.16, 0.25, 0.07), s.seconds(0.065 * i))
    tail = blip(84, 0.55, 0.5, 0.25, vib=0.006) * 0.7 + blip(91, 0.55, 0.125, 0.2, vib=0.006) * 0.35
    s.place(out, tail, s.seconds(0.33))
    return s.lowpass(out, 6500)


def explode(rng):
    return pop(rng)


def bonus(rng):
    out = np.zeros(s.seconds(0.70))
    s.place(out, pop(rng, 0.40, 0.8), 0)
    s.place(out, 0.55 * blip(88, 0.22, 0.25, 0.08), s.seconds(0.06))
    s.place(out, 0.55 * blip(93, 0.45, 0.25, 0.14, vib=0.008), s.seconds(0.16))
    return s.lowpass(out, 7000)


def bonus2(rng):
    out = np.zeros(s.seconds(1.05))
    s.place(out, 1.1 * pop(rng, 0.45, 1.0), 0)
    for i, note in enumerate((81, 84, 88, 91, 93, 96)):
        s.place(out, 0.45 * blip(note, 0.18, 0.25, 0.07), s.seconds(0.05 + 0.05 * i))
    shimmer = blip(96, 0.65, 0.125, 0.25, vib=0.01) * 0.35 + blip(100, 0.65, 0.5, 0.2) * 0.2
    s.place(out, shimmer, s.seconds(0.36))
    return s.lowpass(out, 7000)


def new_block(rng):
    n = s.seconds(0.085)
    t = np.arange(n) / s.RATE
    tock = s.triangle(560 * np.exp(-t / 0.04) + 300, n, steps=0) * s.decay_env(n, 0.022, 0.001)
    tick = s.lowpass(s.noise(n, rng), 3000) * s.decay_env(n, 0.006, 0.0005)
    return tock + 0.25 * tick


def fall(rng):
    n = s.seconds(0.16)
    t = np.arange(n) / s.RATE
    thud = s.sine(120 * np.exp(-t / 0.05) + 55, n) * s.decay_env(n, 0.05, 0.002)
    dust = s.lowpass(s.noise(n, rng), 900) * s.decay_env(n, 0.03, 0.002)
    return thud + 0.5 * dust


def score(rng):
    # Counts 25 times a second: a tiny, soft, rounded tick well under 40 ms.
    n = s.seconds(0.030)
    tone = s.pulse(2093.0, n, 0.5)
    return s.lowpass(tone, 4500) * s.decay_env(n, 0.007, 0.001)


def hurry(rng):
    out = np.zeros(s.seconds(0.62))
    for i in range(4):
        note = 83 if i % 2 == 0 else 78
        n = s.seconds(0.13)
        tone = s.pulse(s.note_hz(note), n, 0.5) * 0.6 + s.pulse(s.note_hz(note + 12), n, 0.25) * 0.2
        tone *= s.adsr(n, 0.004, 0.03, 0.7, 0.03)
        s.place(out, tone, s.seconds(0.15 * i))
    return s.lowpass(out, 3200)


def bell(note, dur, level=1.0):
    """A music-box tine: triangle plus a quiet octave partial, ringing out."""
    n = s.seconds(dur)
    f = s.note_hz(note)
    tone = s.triangle(f, n, steps=0) + 0.25 * s.sine(2 * f, n) + 0.08 * s.sine(3 * f, n)
    return level * tone * s.decay_env(n, 0.35, 0.003) * s.adsr(n, 0, 0, 1, 0.05)


def pause(rng):
    # Three bars of 3/4 at 0.2 s an eighth; the last note rings out before the end so the
    # jingle can follow itself when it is started again.
    eighth = 0.2
    melody = [(79, 0, 2), (76, 2, 1), (77, 3, 1), (79, 4, 2),
              (84, 6, 2), (83, 8, 1), (81, 9, 1), (79, 10, 2),
              (72, 12, 1), (76, 13, 1), (74, 14, 2), (72, 16, 2)]
    bass = [(48, 0, 6), (53, 6, 6), (55, 12, 4), (48, 16, 2)]
    out = np.zeros(s.seconds(eighth * 18))
    for note, at, length in melody:
        s.place(out, bell(note, min(0.9, eighth * length + 0.35), 0.8), s.seconds(eighth * at))
    for note, at, length in bass:
        s.place(out, bell(note, eighth * length, 0.55), s.seconds(eighth * at))
    out = s.lowpass(out, 5000)
    # Let the last notes fade so the end meets the next start quietly.
    tail = s.seconds(0.5)
    out[-tail:] *= np.linspace(1.0, 0.0, tail) ** 2
    return out


def game_over(rng):
    out = np.zeros(s.seconds(2.1))
    notes = [(67, 0.0, 0.30), (66, 0.32, 0.30), (65, 0.64, 0.30), (64, 0.96, 1.05)]
    for note, at, dur in notes:
        n = s.seconds(dur)
        t = np.arange(n) / s.RATE
        f = s.note_hz(note) * np.ones(n)
        if dur > 0.5:
            f *= 1 + 0.012 * np.sin(2 * np.pi * 5.5 * t) * np.clip(t / 0.2, 0, 1)
            f *= 1 - 0.03 * np.clip((t - 0.5) / 0.5, 0, 1)
        env = s.adsr(n, 0.01, 0.08, 0.75, 0.25 if dur > 0.5 else 0.05)
        voice = s.pulse(f, n, 0.5) * 0.5 + s.pulse(f / 2, n, 0.25) * 0.35 + s.triangle(f / 2, n) * 0.4
        s.place(out, voice * env, s.seconds(at))
    return s.lowpass(out, 2500)


def earthquake(rng):
    n = s.seconds(1.6)
    t = np.arange(n) / s.RATE
    brown = np.cumsum(s.noise(n, rng))
    brown = s.highpass(brown - np.mean(brown), 25)
    brown /= np.max(np.abs(brown)) + 1e-9
    rumble = s.lowpass(brown, 220) * 2.0
    # A gravelly middle band, so the quake is heard on small speakers too.
    grit = s.lowpass(s.highpass(s.noise(n, rng, hold=3), 180), 900) * 0.6
    wobble = 1 + 0.35 * np.sin(2 * np.pi * 7.0 * t + 2 * np.sin(2 * np.pi * 1.3 * t))
    drone = s.sine(46 + 6 * np.sin(2 * np.pi * 0.8 * t), n) * 0.4
    out = (rumble + drone + grit) * wobble
    # Crumbling: a few low knocks, as blocks are shaken out of the bottom row.
    for i in range(9):
        at = int(rng.uniform(0.02, 1.3) * s.RATE)
        m = s.seconds(0.07)
        tt = np.arange(m) / s.RATE
        knock = s.sine(150 * np.exp(-tt / 0.03) + 60, m) * s.decay_env(m, 0.025)
        s.place(out, knock * 0.5 * (1 - at / n), at)
    # Strong at once, then dying away with the shaking.
    env = np.clip(t / 0.04, 0, 1) * (1 - t / 1.6) ** 1.3
    # Soft saturation tames the noise's stray peaks, so the rumble can be full without clipping.
    out = np.tanh(2.2 * out / np.max(np.abs(out)))
    return s.lowpass(out, 1400) * env


EFFECTS = [
    # (name, maker, loudness target in LUFS)
    ("start", start, -17),
    ("explode", explode, -17),
    ("new_block", new_block, -25),
    ("fall", fall, -22),
    ("score", score, -31),
    ("bonus", bonus, -16),
    ("bonus2", bonus2, -15.5),
    ("hurry", hurry, -19),
    ("pause", pause, -22),
    ("game_over", game_over, -17),
    ("earthquake", earthquake, -15),
]


def main():
    os.makedirs(WAV_DIR, exist_ok=True)
    for i, (name, make, target) in enumerate(EFFECTS):
        rng = np.random.default_rng(1000 + i)
        x = s.fade(make(rng))
        x = s.master(x, target)
        x = s.fade(x, 0.002, 0.004)
        s.write_wav(os.path.join(WAV_DIR, name + ".wav"), x)
        peak = 20 * np.log10(np.max(np.abs(x)) + 1e-12)
        print("%-11s %5.3f s  peak %6.1f dBFS  loudness %6.1f LUFS" % (name, len(x) / s.RATE, peak,
                                                                        s.loudness(x)))


if __name__ == "__main__":
    main()
