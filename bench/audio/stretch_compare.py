#!/usr/bin/env python3
"""Time stretchers on the demo lecture's Korean speech: SoundTouch (as the player uses it, and its
command-line soundstretch) against Rubber Band (its R2 and R3 engines), at 1.5x and 2.0x.

Usage: stretch_compare.py BUILD_DIR

Decodes the demo's speech track with `halvio qva decode` (1.0x, and --speed S for the player's own
stretch), runs `soundstretch -tempo` (with -speech, the windows the player sets) and `rubberband
--tempo` (R2, and --fine for R3) on the 1.0x decode, and prints for each: the user+sys CPU seconds,
the length, and the median pitch of the voiced 40 ms frames (autocorrelation, 60 to 400 Hz) with
its distance from the pitch at 1.0x. Plain resampling (sox speed) is shown beside them to show
what the measure gives for a pitch that is not kept. Needs rubberband and soundstretch
(scripts/bench-packages.txt).
"""
import array
import glob
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import wave


def samples(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1, path
        rate = w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    return rate, data


def median_pitch(path):
    """The median of the autocorrelation pitch of the voiced 40 ms frames (every second frame)."""
    rate, x = samples(path)
    frame = rate * 40 // 1000
    lo, hi = rate // 400, rate // 60
    energies = [sum(v * v for v in x[i:i + frame]) for i in range(0, len(x) - frame - hi, frame * 2)]
    if not energies:
        return 0.0
    loud = sorted(energies)[len(energies) * 6 // 10]  # the louder 40 %: voiced speech
    pitches = []
    for n, i in enumerate(range(0, len(x) - frame - hi, frame * 2)):
        if energies[n] < loud:
            continue
        seg = x[i:i + frame + hi + 1]
        base = seg[:frame]
        corr = [sum(a * b for a, b in zip(base, seg[lag:lag + frame])) for lag in range(lo - 1, hi + 2)]
        k = max(range(1, len(corr) - 1), key=lambda j: corr[j])
        # Only clearly periodic frames: the peak at least half the frame's energy.
        if corr[k] <= 0.5 * energies[n]:
            continue
        # A parabola through the peak and its neighbours places it between whole lags.
        a, b, c = corr[k - 1], corr[k], corr[k + 1]
        shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c else 0.0
        pitches.append(rate / (lo - 1 + k + shift))
    return statistics.median(pitches) if pitches else 0.0


def run_cpu(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def length_s(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    halvio = os.path.join(build, "bin", "halvio")
    lecture = os.path.join(build, "samples", "demo", "demo.KOB")
    for tool in ("rubberband", "soundstretch"):
        if subprocess.run(["which", tool], stdout=subprocess.DEVNULL).returncode:
            raise SystemExit(tool + " is not installed (scripts/bench-packages.txt)")
    with tempfile.TemporaryDirectory(prefix="halvio-stretch-") as work:
        unpacked = os.path.join(work, "unpacked")
        os.makedirs(unpacked)
        subprocess.run([halvio, "kob", "unpack", lecture, unpacked], check=True, stdout=subprocess.DEVNULL)
        track = glob.glob(os.path.join(unpacked, "**", "*.qva"), recursive=True)[0]
        normal = os.path.join(work, "normal.wav")
        cpu = run_cpu([halvio, "qva", "decode", track, normal])
        pitch = median_pitch(normal)
        print("%-44s cpu %5.2f s  length %5.1f s  pitch %6.1f Hz" % ("1.0x decode", cpu, length_s(normal), pitch))
        for speed in (1.5, 2.0):
            percent = "%+d" % round((speed - 1) * 100)
            cases = [
                ("player, SoundTouch",
                 [halvio, "qva", "decode", track, "{out}", "--speed", str(speed)], True),
                ("soundstretch -speech", ["soundstretch", normal, "{out}", "-tempo=" + percent, "-speech"], False),
                ("rubberband (R2)", ["rubberband", "--tempo", str(speed), normal, "{out}"], False),
                ("rubberband --fine (R3)", ["rubberband", "--fine", "--tempo", str(speed), normal, "{out}"], False),
            ]
            # What the measure shows for a stretch that does not keep the pitch: plain resampling.
            cases.append(("resampled (sox speed), for contrast", ["sox", normal, "{out}", "speed", str(speed)],
                          False))
            for name, argv, includes_decode in cases:
                out = os.path.join(work, "out.wav")
                cpu = run_cpu([a.replace("{out}", out) for a in argv])
                p = median_pitch(out)
                label = "%.1fx %s%s" % (speed, name, " (decoding included)" if includes_decode else "")
                print("%-44s cpu %5.2f s  length %5.1f s  pitch %6.1f Hz (%+.1f %%)" %
                      (label, cpu, length_s(out), p, (p / pitch - 1) * 100 if pitch else 0.0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
