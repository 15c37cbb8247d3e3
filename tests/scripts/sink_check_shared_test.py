#!/usr/bin/env python3
"""sink_check shared, on two made-up sink recordings (float32 stereo, 48 kHz, a steady tone) and
their .times files: the game's dropouts that the plain program has at the same wall-clock moment
are shared, the rest the game's own.

The plain recording starts 1.3 s before the game's, and the game's recording loses 200 ms
against the wall clock 2 s in (a late wake-up of its sink not made up): a dropout matched by its
place in the recordings, or by one dating of the whole recording, lands on the wrong moment."""
import math
import os
import re
import subprocess
import sys
import tempfile
from array import array

RATE = 48000
START = 1_700_000_000.0  # the game's recording's first frame, by the wall clock (s)
PLAIN_EARLIER = 1.3      # the plain recording starts this much before the game's
LATE = 0.005             # each read comes this long after its last frame was played
GAME_LOSS_AT, GAME_LOSS = 2.0, 0.2

# (where in the game's recording (s), length (ms), the plain program's silences as
#  (start relative to the game's by the wall clock (ms), length (ms)), the verdict)
CASES = [
    (1.0, 20, [(-15, 30)], "shared"),            # overlapping, the plain's 15 ms earlier
    (4.0, 25, [(-35, 80)], "shared"),            # the plain's longer than a dropout
    (6.0, 20, [(-50, 20)], "shared"),            # the plain's ended 30 ms before
    (8.0, 20, [(-90, 20)], "its own"),           # the plain's ended 70 ms before: too far
]
# The plain program silent at the own dropout's place in its own recording (1.3 s earlier by
# the wall clock), and the game silent 100 ms (no dropout) with the plain program sounding.
PLAIN_AT_SAME_PLACE = (8.0, 20)
GAME_LONG_SILENCE = (9.0, 100)


def game_wall(t):
    return START + t + (GAME_LOSS if t >= GAME_LOSS_AT else 0.0)


def recording(path, first, seconds, silences, loss_at=None, loss=0.0):
    """A tone with the given (start s, length ms) silences, and its .times: a read every 20 ms,
    the wall clock when it came (a few ms later on some reads); `first` is the wall-clock time
    of the first frame."""
    period = array("f", [0.25 * math.sin(2 * math.pi * 400 * (i + 0.3) / RATE)
                         for i in range(RATE // 400 * 4)])
    mono = period * (int(seconds * RATE) // len(period) + 1)
    del mono[int(seconds * RATE):]
    for start, ms in silences:
        a = round(start * RATE)
        mono[a:a + round(ms * RATE / 1000)] = array("f", [0.0]) * round(ms * RATE / 1000)
    stereo = array("f", [0.0]) * (2 * len(mono))
    stereo[0::2] = mono
    stereo[1::2] = mono
    with open(path, "wb") as f:
        stereo.tofile(f)
    with open(path + ".times", "w") as f:
        for i, frames in enumerate(range(960, len(mono) + 1, 960)):
            at = first + frames / RATE + LATE + (i * 7 % 5) / 1000
            if loss_at is not None and frames / RATE > loss_at:
                at += loss
            f.write(f"{frames * 8} {round(at * 1e9)}\n")


def main():
    sink_check = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        game, plain = os.path.join(work, "game.raw"), os.path.join(work, "plain.raw")
        game_silences = [(t, ms) for t, ms, _, _ in CASES] + [GAME_LONG_SILENCE]
        plain_silences = [PLAIN_AT_SAME_PLACE]
        for t, _, theirs, _ in CASES:
            for offset, ms in theirs:  # the plain recording's time of that wall-clock moment
                plain_silences.append((game_wall(t) + offset / 1000 - (START - PLAIN_EARLIER), ms))
        recording(game, START, 10, game_silences, GAME_LOSS_AT, GAME_LOSS)
        recording(plain, START - PLAIN_EARLIER, 12, plain_silences)

        run = subprocess.run([sink_check, "shared", game, plain], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout.strip() != "dropouts 4 shared 3 own 1":
            failures.append(f"shared: {run.returncode} {run.stdout.strip()!r}\n{run.stderr}")
        for t, ms, _, verdict in CASES:
            line = re.search(rf"silence at {t:.3f} s \([^)]*\), {ms:.1f} ms: ([a-z ]+)", run.stderr)
            if not line or line.group(1) != verdict:
                failures.append(f"the game's dropout at {t} s: not {verdict!r} in\n{run.stderr}")
        # The counts of the plain mode, as the bed prints them, on the same recordings.
        for path, n in ((game, 4), (plain, 4)):
            run = subprocess.run([sink_check, "silences", path], capture_output=True, text=True)
            if not run.stdout.startswith(f"silences {n} "):
                failures.append(f"silences {os.path.basename(path)}: {run.stdout.strip()!r}")

        # A recording that cannot be dated is an error, not a count.
        os.remove(plain + ".times")
        run = subprocess.run([sink_check, "shared", game, plain], capture_output=True, text=True)
        if run.returncode == 0 or "plain.raw.times" not in run.stderr:
            failures.append(f"no plain.raw.times: {run.returncode} {run.stdout.strip()!r} {run.stderr!r}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
