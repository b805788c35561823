#!/usr/bin/python3
"""Writes the bundled reverberation chamber example job into job/: the filled results workbook of
sixteen cinema seats measured unoccupied, its people twin with the seats occupied, two photos and the
answer file that runs stage 2 unattended.

Run with Debian's python3 (python3-openpyxl); the photos need lualatex and pdftoppm. The generated
files are committed, so the example works without running this script. The workbooks hold the values a
laboratory's workbook computes (tools/chamber_results_workbook.py) from reverberation times that a
seat model with a little measurement scatter gives.
"""
import datetime
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = os.path.join(HERE, "job")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from chamber_results_workbook import Chamber, write_results_workbook  # noqa: E402

AREA = 7.92  # four rows of four seats: 3.60 m x 2.20 m
# Two empty-room measurements of the same session, 100 Hz to 5 kHz.
T1 = [6.94, 7.41, 7.66, 7.52, 7.23, 6.98, 6.75, 6.51, 6.24, 5.95, 5.66, 5.27, 4.86, 4.38, 3.85, 3.29, 2.73, 2.20]
T1_PEOPLE = [6.89, 7.45, 7.61, 7.55, 7.20, 7.01, 6.72, 6.49, 6.26, 5.93, 5.64, 5.29, 4.84, 4.37, 3.86, 3.28, 2.74,
             2.19]
UNOCCUPIED = [0.28, 0.36, 0.45, 0.55, 0.64, 0.71, 0.77, 0.82, 0.86, 0.89, 0.91, 0.92, 0.93, 0.94, 0.95, 0.95, 0.94,
              0.92]
OCCUPIED = [0.36, 0.45, 0.56, 0.68, 0.79, 0.88, 0.95, 1.00, 1.03, 1.05, 1.06, 1.06, 1.05, 1.04, 1.03, 1.02, 1.00,
            0.97]

DANE = {
    3: "Badanie pochłaniania dźwięku foteli kinowych w komorze pogłosowej",
    4: "Sound absorption of cinema seats in a reverberation room",
    5: "Fotele kinowe tapicerowane",
    6: "Upholstered cinema seats",
    7: "Fotel kinowy LUMEN 2",
    8: "4 rzędy po 4 fotele; 3,60 m × 2,20 m",
    9: "szerokość 0,55 m, głębokość 0,90 m, wysokość 1,02 m",
    10: 16,
    11: AREA,
    13: "Fotele na podłodze komory, w układzie widowni",
    14: "Seats on the room floor, in an auditorium layout",
    15: "Fotel z uchylnym siedziskiem; siedzisko i oparcie z pianki poliuretanowej o gęstości 35 kg/m³, "
        "obicie tkaniną poliestrową, podłokietniki z tworzywa, spód siedziska z perforowanej płyty.",
    16: "Seat with a tip-up seat; seat and back of polyurethane foam with a density of 35 kg/m³, polyester "
        "fabric upholstery, plastic armrests, perforated board under the seat.",
    17: "Szesnaście foteli ustawiono w czterech rzędach po cztery, w rozstawie rzędów 0,90 m, na środku "
        "podłogi komory; boki zestawu osłonięto ekranami o wysokości oparć. W pomiarze z ludźmi na fotelach "
        "siedziało 16 osób w ubraniach codziennych.",
    18: "Sixteen seats were placed in four rows of four, 0.90 m apart, in the middle of the room floor; the "
        "sides of the set were screened up to the height of the backs. In the occupied measurement sixteen "
        "people in everyday clothes sat on the seats.",
    23: "Kino-Projekt Sp. z o.o.\nul. Filmowa 8, 31-100 Kraków",
    24: "Fabryka Foteli „Lumen” S.A.",
    25: "U/31/2026",
    26: datetime.date(2026, 9, 14),
    27: datetime.date(2026, 9, 16),
    28: "PZ-22/2026",
    29: "LA-214/2026",
    30: "dr inż. Anna Kowalska",
    31: "laboratorium@example.org",
    32: "Kraków, październik 2026",
    33: "Cracow, October 2026",
    38: datetime.date(2026, 10, 6),
    43: "mgr inż. Jan Nowak, inż. Ewa Wiśniewska",
    61: 5, 62: 14, 63: 9, 64: 2, 65: 3.6, 66: 2.2,
}
FLAGS = {"raportAlphaPL": "x", "raportAlphaEN": "x", "raportAPL": "x", "raportAEN": "x", "fotele": "tak",
         "raportEN": "x"}
PHOTOS = ["fotele.jpg", "fotele z ludźmi.jpg"]


def measured(t1, alpha, climate_empty, climate_sample, seed):
    rng = random.Random(seed)
    scatter = [rng.uniform(-0.02, 0.02) for _ in alpha]
    return Chamber.from_absorption(t1, alpha, climate_empty, climate_sample, AREA, scatter)


PHOTOS_TEX = r"""\documentclass{article}
\usepackage[paperwidth=8cm,paperheight=5.6cm,margin=0pt]{geometry}
\usepackage{tikz}
\pagestyle{empty}\parindent=0pt
\newcommand\seat[3]{% x, y, colour of the upholstery
  \fill[#3!80!black] (#1-0.28,#2+0.05) rectangle (#1+0.28,#2+0.62);
  \fill[#3] (#1-0.25,#2-0.25) rectangle (#1+0.25,#2+0.08);
  \fill[gray!60!black] (#1-0.31,#2-0.25) rectangle (#1-0.27,#2+0.3);
  \fill[gray!60!black] (#1+0.27,#2-0.25) rectangle (#1+0.31,#2+0.3);}
\newcommand\person[3]{% x, y, colour of the clothes
  \fill[#3] (#1-0.2,#2+0.05) rectangle (#1+0.2,#2+0.55);
  \fill[brown!40!orange!70] (#1,#2+0.72) circle (0.15);}
\newcommand\room{%
  \fill[gray!18] (-4,-2.8) rectangle (4,2.8);
  \fill[gray!32] (-4,-2.8) -- (-2.6,-0.9) -- (2.6,-0.9) -- (4,-2.8) -- cycle;
  \foreach \x/\y in {-3.4/1.6, 2.9/1.9, -1.2/2.3, 1.1/1.5} {
    \fill[white!85!blue, opacity=0.7] (\x,\y) -- ++(0.8,0.25) -- ++(0.1,-0.6) -- ++(-0.8,-0.25) -- cycle;}}
\begin{document}
PICTURES
\end{document}
"""

PICTURES = [
    r"""\begin{tikzpicture}\room
\foreach \r/\y/\s in {0/0.5/0.62, 1/-0.3/0.72, 2/-1.1/0.84, 3/-1.9/0.96} {
  \begin{scope}[shift={(0,\y)}, scale=\s]
  \foreach \c in {-1.5,-0.5,0.5,1.5} {\seat{\c*1.25}{0}{red!60!black}}
  \end{scope}}
\end{tikzpicture}""",
    r"""\begin{tikzpicture}\room
\foreach \r/\y/\s in {0/0.5/0.62, 1/-0.3/0.72, 2/-1.1/0.84, 3/-1.9/0.96} {
  \begin{scope}[shift={(0,\y)}, scale=\s]
  \foreach \c/\k in {-1.5/blue!60, -0.5/green!40!black, 0.5/orange!70, 1.5/violet!60} {
    \seat{\c*1.25}{0}{red!60!black}\person{\c*1.25}{0.05}{\k}}
  \end{scope}}
\end{tikzpicture}""",
]


def write_photos():
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "photos.tex"), "w", encoding="utf-8") as f:
            f.write(PHOTOS_TEX.replace("PICTURES", "\n\\newpage\n".join(PICTURES)))
        subprocess.run(["lualatex", "-interaction=nonstopmode", "photos.tex"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        for page, name in enumerate(PHOTOS, start=1):
            base = os.path.join(work, "photo%d" % page)
            subprocess.run(["pdftoppm", "-jpeg", "-jpegopt", "quality=82", "-r", "120", "-f", str(page), "-l",
                            str(page), "-singlefile", os.path.join(work, "photos.pdf"), base], check=True)
            shutil.copyfile(base + ".jpg", os.path.join(JOB, "zdjecia", name))


def write_answers(path, file_in_database=False):
    """Stage 2 unattended: the workbook, the two photos and, at the end, no database step or "Tak"
    with the sample filed as a new material."""
    answers = [
        {"dialog": "file", "filter": "*.xlsm", "filterLabel": "Arkusz kalkulacyjny", "answer": "resultsSheet.xlsm"},
        {"dialog": "file", "filter": "*.jpg", "filterLabel": "Zdjecie próbki", "answer": "zdjecia/" + PHOTOS[0]},
        {"dialog": "file", "filter": "*.jpg", "filterLabel": "Zdjecie próbki z ludzmi",
         "answer": "zdjecia/" + PHOTOS[1]},
        {"dialog": "yesno", "title": "Dodaj do bazy danych", "answer": file_in_database},
    ]
    if file_in_database:
        answers[-1]["comment"] = "Tak: pomiar trafia do bazy danych z DATABASE_URL"
        answers.append({"dialog": "entry", "answer": "new", "comment": "fotele jako nowy materiał"})
    with open(path, "w", encoding="utf-8") as f:
        json.dump(answers, f, ensure_ascii=False, indent=2)
        f.write("\n")


def main():
    os.makedirs(os.path.join(JOB, "zdjecia"), exist_ok=True)
    unoccupied = measured(T1, UNOCCUPIED, (21.2, 47.5), (21.6, 48.9), 354)
    occupied = measured(T1_PEOPLE, OCCUPIED, (21.3, 47.1), (22.4, 53.6), 11654)
    write_results_workbook(os.path.join(JOB, "resultsSheet.xlsm"), unoccupied, DANE, FLAGS)
    write_results_workbook(os.path.join(JOB, "resultsSheetLudzie.xlsm"), occupied, DANE, FLAGS)
    write_answers(os.path.join(JOB, "answers.json"))
    write_answers(os.path.join(JOB, "answers-tak.json"), file_in_database=True)
    if "--no-photos" not in sys.argv:
        write_photos()


if __name__ == "__main__":
    main()
