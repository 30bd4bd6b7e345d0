#!/usr/bin/python3
"""Plays the user guide's recipes through murmora-render and checks that each
does what the guide promises. The settings are read from the guide itself
(section "Recipes": the factory preset each starts from and its table of
controls), so a recipe cannot drift away from its sound: change a setting in
the guide, a factory preset or the engine, and this test hears it.

  A vocal swell            each repeat rises out of silence over about FADE
  A synced dotted eighth   the repeats lie 3/16 of a bar apart, at any tempo
  A frozen pad played over the frozen pad holds, and what is played over it
                           leaves it untouched
  An octave shimmer        the repeats carry an octave above them, and only one

The test signals are made here: a sung-length tone, a short burst, a held
chord with a melody, a held note. Murmora's echoes are read from the output
by taking the dry signal out again (the output is MIX's equal-power blend of
the two, exact while FEEDBACK stays at or below 90 %).

Run: /usr/bin/python3 tests/docs/test_user_guide_recipes.py RENDER WORK_DIR   (exit code 0 = pass)
"""

import os
import re
import struct
import subprocess
import sys

import numpy as np

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join(REPO, "docs", "user-guide.md")
RATE = 48000

# ---------------------------------------------------------------------------
# The recipes as the guide writes them.


def parameter_ids(text):
    """Panel control -> parameter ID, from the guide's table of every
    parameter (checked against the parameter table by user_guide_parameters)."""
    section = text[text.index("### Every parameter at a glance"):]
    table = next(block for block in section.split("\n\n") if block.startswith("|"))
    ids = {}
    for line in table.splitlines()[2:]:
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        ids.setdefault(cells[1].upper(), re.search(r"`(\w+)`", cells[2]).group(1))
    return ids


def setting_value(control, text):
    """The plain values a table cell sets: [(id, value)]."""
    if control == "DIVISION COLUMN":
        names = ["1/32", "1/16", "1/8", "1/4", "1/2", "1 BAR"]
        note, _, dotted = text.upper().partition(",")
        return [("division", names.index(note.strip())), ("dotted", 1 if dotted.strip() == "DOTTED" else 0)]
    if text in ("On", "Off"):
        return [(None, 1 if text == "On" else 0)]
    number = re.fullmatch(r"(−?[\d.]+) (ms|%|dB)", text)
    if number is None:
        raise ValueError("cannot read the setting '%s' of %s" % (text, control))
    return [(None, float(number.group(1).replace("−", "-")))]


def read_recipes():
    text = open(GUIDE, encoding="utf-8").read()
    ids = parameter_ids(text)
    section = text[text.index("\n## Recipes\n"):]
    section = section[:section.index("\n## ", 1)]
    recipes = {}
    for block in section.split("\n### ")[1:]:
        title = block.splitlines()[0].strip()
        preset = re.search(r"factory preset \*\*(.+?)\*\*", block).group(1)
        settings = {}
        for line in block.splitlines():
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if not line.strip().startswith("|") or len(cells) != 2 or cells[0] in ("Control", "---"):
                continue
            control = cells[0].upper()
            for parameter, value in setting_value(control, cells[1]):
                settings[parameter or ids[control]] = value
        recipes[title] = (preset, settings)
    return recipes


# ---------------------------------------------------------------------------
# Rendering and listening.


def write_wav(path, samples):
    data = np.asarray(samples, dtype="<f4").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    data = open(path, "rb").read()
    position, channels = 12, 2
    while position < len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[position + 10:position + 12])[0]
        if chunk == b"data":
            return np.frombuffer(data[position + 8:position + 8 + size], dtype="<f4").reshape(-1, channels)
        position += 8 + size + (size & 1)
    raise ValueError(path + " holds no audio")


class Renderer:
    def __init__(self, program, work):
        self.program, self.work = program, work
        os.makedirs(work, exist_ok=True)

    def echoes(self, recipe, signal, changes=None, extra=(), at=()):
        """Murmora's echoes (both channels) for the mono signal, the recipe's
        settings with the given changes, and --at moments (seconds, id, value)."""
        preset, settings = recipe
        settings = dict(settings, **(changes or {}))
        mix = settings["mix"]
        if settings.get("feedback", 0) > 90:
            raise ValueError("above 90 % FEEDBACK the output limiter hides the echoes")
        source, result = os.path.join(self.work, "in.wav"), os.path.join(self.work, "out.wav")
        write_wav(source, signal)
        command = [self.program, source, result, "--preset", preset, "--tail", "0"] + list(extra)
        command += [arg for key, value in settings.items() for arg in ("--set", "%s=%g" % (key, value))]
        command += [arg for seconds, key, value in at for arg in ("--at", "%g" % seconds, "%s=%g" % (key, value))]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        output = read_wav(result).astype(np.float64)
        m = np.float32(mix / 100.0)
        dry, wet = float(np.cos(m * np.float32(np.pi / 2))), float(np.sin(m * np.float32(np.pi / 2)))
        return (output - dry * np.asarray(signal)[:len(output), None]) / wet


def seconds(total):
    return np.arange(int(round(total * RATE))) / RATE


def tone(frequency, start, length, total, level=0.4, ramp=0.005):
    t = seconds(total)
    envelope = np.clip(np.minimum((t - start) / ramp, (start + length - t) / ramp), 0.0, 1.0)
    return level * np.sin(2 * np.pi * frequency * t) * envelope


def burst(frequency, centre, length, total, level=0.5):
    t = seconds(total)
    u = (t - centre + length / 2) / length
    return level * np.sin(2 * np.pi * frequency * t) * np.where((u >= 0) & (u <= 1), 0.5 - 0.5 * np.cos(2 * np.pi * u), 0.0)


def envelope_db(echoes, window):
    """Power of both channels in consecutive windows, in dB."""
    power = (echoes ** 2).sum(axis=1)
    n = int(window * RATE)
    count = len(power) // n
    return 10 * np.log10(power[:count * n].reshape(count, n).mean(axis=1) + 1e-30)


def band_db(echoes, frequency, start, stop):
    """Power within 3 % of a frequency over a stretch of time, both channels."""
    stretch = echoes[int(start * RATE):int(stop * RATE)].sum(axis=1)
    spectrum = np.abs(np.fft.rfft(stretch * np.hanning(len(stretch)))) ** 2
    frequencies = np.fft.rfftfreq(len(stretch), 1 / RATE)
    chosen = np.abs(frequencies - frequency) < 0.03 * frequency
    return 10 * np.log10(spectrum[chosen].sum() / len(stretch) + 1e-30)


# ---------------------------------------------------------------------------
# What each recipe promises.


class Checks:
    def __init__(self, title):
        self.title, self.failures = title, []

    def expect(self, condition, what):
        print("  %s %s" % ("ok  " if condition else "FAIL", what))
        if not condition:
            self.failures.append("%s: %s" % (self.title, what))


def first_repeat_rise(echoes, window=0.005):
    """Seconds from the first repeat's onset (40 dB below its peak) until it
    comes within 1 dB of its peak, looking 0.4 s on from the onset."""
    levels = envelope_db(echoes, window)
    onset = int(np.argmax(levels > levels.max() - 40))
    repeat = levels[onset:onset + int(0.4 / window)]
    return int(np.argmax(repeat > repeat.max() - 1)) * window


def vocal_swell(render, recipe, check):
    fade = recipe[1]["fade"] / 1000
    phrase = tone(330, 0.1, 0.5, 2.0)
    rise = first_repeat_rise(render.echoes(recipe, phrase))
    sharp = first_repeat_rise(render.echoes(recipe, phrase, {"fade": 2}))
    check.expect(0.7 * fade <= rise <= 1.5 * fade,
                 "the first repeat rises over %.0f ms, about FADE (%.0f ms)" % (rise * 1000, fade * 1000))
    check.expect(sharp <= 0.1 * fade,
                 "with FADE at 2 ms the same repeat starts at once (%.0f ms)" % (sharp * 1000))


def repeat_peaks(echoes, window=0.001, floor_db=45, gap=0.1):
    """(seconds, dB) of each repeat's loudest millisecond, down to floor_db below the loudest."""
    levels = envelope_db(echoes, window)
    found, i, top = [], 0, levels.max()
    while i < len(levels):
        if levels[i] > top - floor_db:
            end = i + int(gap / window)
            k = i + int(np.argmax(levels[i:end]))
            found.append((k * window, levels[k]))
            i = k + int(gap / window)
        else:
            i += 1
    return found


def synced_dotted_eighth(render, recipe, check):
    for tempo in (96, 132):
        beat = 60 / tempo
        grid = 3 / 16 * 4 * beat            # 3/16 of a bar of four beats
        # A short burst in the middle of the first half of a dotted eighth: the
        # reversed copy lands mirrored about that half's end, the echoes after it.
        centre = grid / 4
        echoes = render.echoes(recipe, burst(1000, centre, 0.01, 0.3 + 5 * grid), extra=("--tempo", str(tempo)))
        peaks = repeat_peaks(echoes)
        times = [t for t, _ in peaks]
        spacings = np.diff(times)
        drops = -np.diff([level for _, level in peaks])
        check.expect(len(peaks) >= 4, "at %d BPM: the reversed copy and at least three echoes (%d found)" % (tempo, len(peaks)))
        check.expect(abs(times[0] - (grid - centre)) < 0.002,
                     "at %d BPM: the reversed copy at %.1f ms, mirrored about the half's end (%.1f ms)"
                     % (tempo, times[0] * 1000, (grid - centre) * 1000))
        check.expect(all(abs(s - grid) < 0.0015 for s in spacings),
                     "at %d BPM: the repeats %s ms apart, 3/16 of a bar being %.1f ms"
                     % (tempo, ", ".join("%.1f" % (s * 1000) for s in spacings), grid * 1000))
        check.expect(all(7 <= d <= 13 for d in drops[:3]),
                     "at %d BPM: each repeat about 10 dB quieter than the one before (%s dB)"
                     % (tempo, ", ".join("%.1f" % d for d in drops)))


def frozen_pad(render, recipe, check):
    hold = recipe[1]["time"] / 1000         # the chord is held for at least TIME before FREEZE
    chord_start, total = 0.2, 14.0
    freeze_on = chord_start + hold + 0.5
    freeze_off = 12.0
    chord = sum(tone(f, chord_start, freeze_on + 1.0 - chord_start, total, 0.15, 0.05) for f in (220.0, 277.18, 329.63))
    melody = sum(tone(f, start, 0.45, total, 0.3, 0.01) for f, start in ((880.0, 5.0), (1108.73, 5.5), (987.77, 6.0), (1318.51, 6.5)))
    at = ((freeze_on, "freeze", 1), (freeze_off, "freeze", 0))
    played_over = render.echoes(recipe, chord + melody, at=at)
    alone = render.echoes(recipe, chord, at=at)
    unfrozen = render.echoes(recipe, chord + melody)

    start = int((freeze_on + 1.5) * RATE)
    held = envelope_db(played_over[start:int(freeze_off * RATE)], 1.0)
    check.expect(held.min() > held[0] - 3,
                 "the pad holds while FREEZE is on (%.1f to %.1f dB each second after %.1f s)"
                 % (held.min(), held.max(), freeze_on + 1.5))
    def root_change(echoes):
        """How the chord's root changed from just after FREEZE to 10 s in, in dB."""
        return band_db(echoes, 220.0, 10.0, 11.0) - band_db(echoes, 220.0, freeze_on + 1.5, freeze_on + 2.5)
    held_root, lost_root = root_change(played_over), root_change(unfrozen)
    check.expect(held_root > -6 and lost_root < -20,
                 "the chord's root at 10 s: %+.1f dB from just after FREEZE, where without FREEZE it fell %.0f dB"
                 % (held_root, -lost_root))
    untouched = np.abs(played_over[start - int(1.5 * RATE):] - alone[start - int(1.5 * RATE):]).max()
    check.expect(untouched < 1e-5, "the melody played over it leaves the frozen pad as it was (largest difference %.1e)" % untouched)
    after = played_over[int((freeze_off + 0.04) * RATE):]
    released = 20 * np.log10(np.abs(after).max() + 1e-30)
    check.expect(released < -80, "FREEZE off lets the pad go within 40 ms (then %.0f dBFS)" % released)


def octave_shimmer(render, recipe, check):
    note, f = tone(440, 0.1, 1.0, 3.5), 440.0
    echoes = render.echoes(recipe, note)
    plain = render.echoes(recipe, note, {"octaveHigh": 0})
    for start, stop in ((0.3, 1.1), (1.1, 3.5)):
        base, up, two_up = band_db(echoes, f, start, stop), band_db(echoes, 2 * f, start, stop), band_db(echoes, 4 * f, start, stop)
        without = band_db(plain, 2 * f, start, stop)
        span = "%.1f to %.1f s" % (start, stop)
        check.expect(abs(up - base) <= 4, "%s: the octave above about as loud as the plain echo (%+.1f dB)" % (span, up - base))
        check.expect(up - without >= 40, "%s: HIGH brings it, %.0f dB above the same recipe with HIGH at 0 %%" % (span, up - without))
        check.expect(up - two_up >= 25, "%s: one octave only, two octaves up %.0f dB below it" % (span, up - two_up))


CHECKS = {
    "A vocal swell": vocal_swell,
    "A synced dotted eighth": synced_dotted_eighth,
    "A frozen pad played over": frozen_pad,
    "An octave shimmer": octave_shimmer,
}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: test_user_guide_recipes.py RENDER WORK_DIR")
    render = Renderer(sys.argv[1], sys.argv[2])
    recipes = read_recipes()
    failures = []
    for title in sorted(set(recipes) - set(CHECKS)):
        failures.append("the guide's recipe '%s' has no check here" % title)
    for title, check_recipe in CHECKS.items():
        if title not in recipes:
            failures.append("the guide has no recipe '%s'" % title)
            continue
        preset, settings = recipes[title]
        print("%s: %s, then %s" % (title, preset, ", ".join("%s=%g" % item for item in settings.items())))
        check = Checks(title)
        check_recipe(render, recipes[title], check)
        failures += check.failures
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("every recipe of the guide does what it promises")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
