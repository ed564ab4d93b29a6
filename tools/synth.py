"""A tiny chiptune synthesiser for the sound generators: band-limited pulse, triangle
and noise voices, envelopes, filters, a loudness meter and 16-bit mono WAV output at
the game's mixing rate."""

import math
import wave

import numpy as np

RATE = 22050
# Every file peaks below -1 dBFS (29204 of 32767); leave a little room for rounding.
PEAK_LIMIT = 10 ** (-1.1 / 20)


def seconds(n):
    return int(round(n * RATE))


def note_hz(n):
    """MIDI note number to frequency (69 is A4, 440 Hz)."""
    return 440.0 * 2 ** ((n - 69) / 12.0)


def _phase(freq, n):
    f = np.broadcast_to(np.asarray(freq, dtype=float), (n,))
    inc = f / RATE
    ph = np.cumsum(inc) - inc[0]
    return ph % 1.0, inc


def _blep(t, dt):
    """PolyBLEP residual that rounds off a unit step at phase 0, against aliasing."""
    out = np.zeros_like(t)
    a = t < dt
    x = t[a] / dt[a]
    out[a] = x + x - x * x - 1.0
    b = t > 1.0 - dt
    x = (t[b] - 1.0) / dt[b]
    out[b] = x * x + x + x + 1.0
    return out


def pulse(freq, n, duty=0.5):
    """A band-limited pulse wave of -1..1; freq may be a constant or one value per sample."""
    ph, dt = _phase(freq, n)
    y = np.where(ph < duty, 1.0, -1.0)
    y += _blep(ph, dt)
    y -= _blep((ph - duty) % 1.0, dt)
    return y - (2 * duty - 1)


def triangle(freq, n, steps=16):
    """A triangle wave quantised into a few levels, the way old sound chips made it."""
    ph, _ = _phase(freq, n)
    tri = 1.0 - 4.0 * np.abs(ph - 0.5)
    if steps:
        tri = np.round(tri * (steps / 2)) / (steps / 2)
    return tri


def sine(freq, n):
    ph, _ = _phase(freq, n)
    return np.sin(2 * np.pi * ph)


def noise(n, rng, hold=1):
    """White noise, optionally sample-and-hold for a lower, grittier chip noise."""
    v = rng.uniform(-1.0, 1.0, (n + hold - 1) // hold)
    return np.repeat(v, hold)[:n]


def adsr(n, attack, decay, sustain, release):
    """An envelope over n samples: times in seconds, the release ending at sample n."""
    a, d, r = seconds(attack), seconds(decay), seconds(release)
    env = np.full(n, float(sustain))
    a = min(a, n)
    if a:
        env[:a] = np.linspace(0.0, 1.0, a, endpoint=False)
    d_end = min(n, a + d)
    if d_end > a:
        env[a:d_end] = np.linspace(1.0, sustain, d_end - a, endpoint=False)
    r = min(r, n)
    if r:
        env[n - r:] *= np.linspace(1.0, 0.0, r) ** 1.5
    return env


def decay_env(n, tau, attack=0.002):
    t = np.arange(n) / RATE
    env = np.exp(-t / tau)
    a = min(n, seconds(attack))
    if a:
        env[:a] *= np.linspace(0.0, 1.0, a, endpoint=False)
    return env


def lowpass(x, cutoff):
    """One-pole low-pass; cutoff may vary per sample."""
    c = np.broadcast_to(np.asarray(cutoff, dtype=float), x.shape)
    k = 1.0 - np.exp(-2 * np.pi * c / RATE)
    out = np.empty_like(x)
    acc = 0.0
    xs, ks = x.tolist(), k.tolist()
    for i, v in enumerate(xs):
        acc += ks[i] * (v - acc)
        out[i] = acc
    return out


def highpass(x, cutoff):
    return x - lowpass(x, cutoff)


def fade(x, fade_in=0.003, fade_out=0.006):
    """Fades both ends to silence so that no effect starts or stops with a click."""
    x = x.copy()
    a, b = min(len(x), seconds(fade_in)), min(len(x), seconds(fade_out))
    if a:
        x[:a] *= np.sin(np.linspace(0, np.pi / 2, a)) ** 2
    if b:
        x[-b:] *= np.cos(np.linspace(0, np.pi / 2, b)) ** 2
    return x


def place(buf, sound, at):
    """Adds a sound into a buffer from sample `at`, clipped to the buffer's end."""
    end = min(len(buf), at + len(sound))
    if end > at:
        buf[at:end] += sound[:end - at]


def _biquad(x, b, a):
    b0, b1, b2 = b
    a1, a2 = a
    out = np.empty_like(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x.tolist()):
        y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        out[i] = y
    return out


def _k_weight(x):
    """The two K-weighting stages (head shelf and low cut) designed for our rate."""
    f0, gain, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / RATE)
    vh = 10 ** (gain / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf_b = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0)
    shelf_a = (2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / RATE)
    a0 = 1 + k / q + k * k
    hp_b = (1.0, -2.0, 1.0)
    hp_a = (2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return _biquad(_biquad(x, shelf_b, shelf_a), hp_b, hp_a)


def loudness(x):
    """Gated loudness in LUFS over 400 ms blocks (shorter sounds count as one block)."""
    y = _k_weight(np.asarray(x, dtype=float))
    block, hop = seconds(0.4), seconds(0.1)
    if len(y) <= block:
        powers = [np.mean(y * y)]
    else:
        powers = [np.mean(y[i:i + block] ** 2) for i in range(0, len(y) - block + 1, hop)]
    powers = np.array(powers) + 1e-12
    lk = -0.691 + 10 * np.log10(powers)
    powers = powers[lk > -70]
    if len(powers) == 0:
        return -70.0
    rel = -0.691 + 10 * np.log10(np.mean(powers)) - 10
    gated = powers[(-0.691 + 10 * np.log10(powers)) > rel]
    return float(-0.691 + 10 * np.log10(np.mean(gated)))


def master(x, lufs):
    """Scales a sound to a loudness target, but never above the peak limit."""
    gain = 10 ** ((lufs - loudness(x)) / 20)
    peak = np.max(np.abs(x)) * gain
    if peak > PEAK_LIMIT:
        gain *= PEAK_LIMIT / peak
    return x * gain


def write_wav(path, x):
    pcm = np.round(np.clip(x, -1.0, 1.0) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())
