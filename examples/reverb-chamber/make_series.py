#!/usr/bin/python3
"""Writes the bundled reverberation chamber example series (series/) and its answer file.

A realistic measurement series as the chamber's instruments leave it: per measurement folder a
time file of the measuring program (a header, the T20 decay times of six microphone positions and
their "Average" line) and a climate logger's file, in the encodings the laboratory's Windows PCs
write: Windows-1250, UTF-16 with a byte-order mark, UTF-8 with a byte-order mark.

- pusta/: three empty-chamber measurements (T20 about 6.5-7.5 s at 100 Hz down to 2.4-2.7 s at 5 kHz);
- probka/: four measurements with 10.8 m² of mineral wool panels, much shorter in the mid and high
  bands, and one interrupted measurement whose folder lacks its climate file, which stage 1 skips;
- probkaLudzie/: two measurements of the seating occupied by people.

Run with Debian's python3; the output is reproducible and committed.
"""
import json
import math
import pathlib
import random
import shutil

HERE = pathlib.Path(__file__).resolve().parent
SERIES = HERE / "series"

BANDS = [100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000]
VOLUME = 180.4
POSITIONS = 6


def empty_chamber_times():
    """T20 of the empty chamber: long and uneven at low frequencies, falling with air absorption."""
    times = []
    for band, frequency in enumerate(BANDS):
        base = 7.1 - 0.9 * math.log10(frequency / 100) ** 1.2 * 2.1
        if frequency >= 2500:
            base -= 0.55 * math.log2(frequency / 2000)
        times.append(base + 0.25 * math.sin(band * 1.3))
    return times


def sample_area(frequency):
    """Equivalent absorption area [m²] of 10.8 m² of 50 mm mineral wool panels on the floor."""
    alpha = 0.95 / (1 + math.exp(-(math.log2(frequency) - math.log2(350)) * 2.2)) + 0.04
    return 10.8 * alpha


def people_area(frequency):
    """Six upholstered seats occupied by people."""
    alpha = 0.85 / (1 + math.exp(-(math.log2(frequency) - math.log2(250)) * 1.8)) + 0.1
    return 6 * 0.6 * (alpha + 0.35)


def with_absorber(times, area, temperature):
    c = 331 + 0.6 * temperature
    return [1 / (1 / t + area(f) * c / (55.3 * VOLUME)) for t, f in zip(times, BANDS)]


def comma(value, decimals=2):
    return f"{value:.{decimals}f}".replace(".", ",")


def time_file(times, rng, title, when):
    """The measuring program's export: UTF-8 without a byte-order mark, CR LF, tab separated."""
    lines = [
        title,
        "Pomiar czasu pogłosu T20 [s] – komora pogłosowa V = 180,4 m³",
        f"Data pomiaru: {when}",
        "Źródło: głośnik dodekaedryczny, 2 położenia",
        "Pasmo [Hz]\t" + "\t".join(str(f) for f in BANDS),
    ]
    positions = [[t * (1 + rng.gauss(0, 0.03)) for t in times] for _ in range(POSITIONS)]
    for index, values in enumerate(positions, start=1):
        lines.append(f"Mikrofon {index}\t" + "\t".join(comma(v) for v in values))
    average = [sum(column) / POSITIONS for column in zip(*positions)]
    spread = [math.sqrt(sum((v - m) ** 2 for v in column) / (POSITIONS - 1)) for column, m in zip(zip(*positions), average)]
    lines.append("Average\t" + "\t".join(comma(v) for v in average))
    lines.append("Std. dev.\t" + "\t".join(comma(v) for v in spread))
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def climate_file(rng, start_minute, temperature, humidity, encoding):
    """The climate logger's readings every five minutes during the measurement."""
    lines = ["Rejestrator LB-520, nr 1043", "Odczyty co 5 min"]
    for reading in range(4):
        minute = start_minute + 5 * reading
        lines.append(f"05.03.2026 {10 + minute // 60:02d}:{minute % 60:02d}:00")
        lines.append(f"Temperatura: {comma(temperature + rng.uniform(-0.15, 0.15), 1)} st. C")
        lines.append(f"Wilgotność: {comma(humidity + rng.uniform(-0.6, 0.6), 1)} %")
    text = "\r\n".join(lines) + "\r\n"
    if encoding == "windows-1250":
        return text.encode("cp1250")
    if encoding == "utf-16":
        return b"\xff\xfe" + text.encode("utf-16-le")
    return b"\xef\xbb\xbf" + text.encode("utf-8")


ENCODINGS = ["windows-1250", "utf-16", "utf-8-bom"]


def write_group(group, count, times_of, rng, skipped=None):
    for index in range(1, count + 1):
        folder = SERIES / group / f"pomiar {index}"
        folder.mkdir(parents=True)
        temperature = 20.6 + 0.2 * index + rng.uniform(-0.1, 0.1)
        humidity = 46.0 - 0.7 * index + rng.uniform(-0.3, 0.3)
        times = [t * (1 + rng.gauss(0, 0.015)) for t in times_of(temperature)]
        (folder / f"Untitled{index}.txt").write_bytes(
            time_file(times, rng, f"Untitled{index}", f"05.03.2026 {10 + index}:{12 + index:02d}"))
        if index != skipped:
            encoding = ENCODINGS[(index - 1) % len(ENCODINGS)]
            (folder / f"LB520_{group}_{index}.txt").write_bytes(
                climate_file(rng, 10 * index, temperature, humidity, encoding))
        (folder / "notatki.doc").write_bytes(b"notatki operatora\r\n")


def main():
    shutil.rmtree(SERIES, ignore_errors=True)
    rng = random.Random(354)
    empty = empty_chamber_times()
    write_group("pusta", 3, lambda t: empty, rng)
    write_group("probka", 5, lambda t: with_absorber(empty, sample_area, t), rng, skipped=5)
    write_group("probkaLudzie", 2, lambda t: with_absorber(empty, people_area, t), rng)

    answers = [
        {"dialog": "folder", "answer": "seria", "comment": "folder serii pomiarowej"},
        {"dialog": "integer", "title": "Dane", "prompt": "Numer pomiaru pustej komory: ", "min": 1, "max": 3,
         "answer": 2},
        {"dialog": "integer", "title": "Dane", "prompt": "Numer pomiaru z próbką: ", "min": 1, "max": 4,
         "answer": 3},
        {"dialog": "integer", "title": "Dane", "prompt": "Numer pomiaru pustej komory: ", "min": 1, "max": 3,
         "answer": 2},
        {"dialog": "integer", "title": "Dane", "prompt": "Numer pomiaru z próbką i ludźmi: ", "min": 1, "max": 2,
         "answer": 1},
    ]
    (HERE / "answers.json").write_text(json.dumps(answers, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    print(SERIES)


if __name__ == "__main__":
    main()
