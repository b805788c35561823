#!/usr/bin/python3
"""Writes the bundled reverberation chamber example job into job/: the results workbooks of sixteen
cinema seats measured unoccupied and occupied, the measurement files beside them, two photos and the
answer file that runs stage 2 unattended.

The workbooks are made as an operator makes them: stage 1 of the built program fills the computing
templates from the example series (series/, answers.json), the job's data is typed into sheet "DANE"
and LibreOffice recalculates and saves them. The text files stage 1 wrote (pusta.txt, probka.txt,
dane.txt and their "Ludzie" twins) go with them, so that stage 2 checks every result.

Usage: make_example.py BIN_DIR [--no-photos]   (BIN_DIR holds the built sonavel and its reports/)
Run with Debian's python3 (python3-openpyxl); needs soffice (libreoffice-calc-nogui), and for the
photos lualatex and pdftoppm. The generated files are committed, so the example works without
running this script.
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = os.path.join(HERE, "job")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from chamber_results_workbook import FLAG_ROWS  # noqa: E402

AREA = 7.92  # four rows of four seats: 3.60 m x 2.20 m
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
    19: "LUMEN 2 cinema seat",
    20: "4 rows of 4 seats; 3.60 m × 2.20 m",
    21: "width 0.55 m, depth 0.90 m, height 1.02 m",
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
    39: datetime.date(2026, 9, 30),
    40: "16 foteli nowych, w opakowaniach fabrycznych, bez uszkodzeń",
    41: "16 new seats in factory packaging, undamaged",
    42: "P-214/1",
    43: "mgr inż. Jan Nowak, inż. Ewa Wiśniewska",
    61: 5, 62: 14, 63: 9, 64: 2, 65: 3.6, 66: 2.2,
}
FLAGS = {"raportAlphaPL": "x", "raportAlphaEN": "x", "raportAPL": "x", "raportAEN": "x", "fotele": "tak",
         "raportEN": "x"}
PHOTOS = ["fotele.jpg", "fotele z ludźmi.jpg"]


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


WORKBOOKS = ["resultsSheet.xlsm", "resultsSheetLudzie.xlsm"]
MEASUREMENT_FILES = ["pusta.txt", "probka.txt", "dane.txt", "pustaLudzie.txt", "probkaLudzie.txt",
                     "daneLudzie.txt"]
# A profile of LibreOffice's own that recalculates every formula of an OOXML file when it opens one.
LIBREOFFICE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""


def run_stage1(bin_dir, work):
    """Stage 1 on a copy of the example series; the series folder it filled."""
    series = os.path.join(work, "seria")
    shutil.copytree(os.path.join(HERE, "series"), series)
    shutil.copyfile(os.path.join(HERE, "answers.json"), os.path.join(work, "answers.json"))
    shutil.copytree(os.path.join(bin_dir, "reports"), os.path.join(work, "resources"))
    os.makedirs(os.path.join(work, "podglady"))
    environment = dict(os.environ, SONAVEL_ANSWERS=os.path.join(work, "answers.json"),
                       SONAVEL_PREVIEW_DIR=os.path.join(work, "podglady"), QT_QPA_PLATFORM="offscreen")
    subprocess.run([os.path.join(bin_dir, "sonavel"), "--stage", "1", "--kind", "chamber", "--resources",
                    os.path.join(work, "resources", "reverbChamberAbs")], cwd=work, env=environment, check=True,
                   stdout=subprocess.DEVNULL)
    return series


def type_job_data(workbook):
    """What the operator types into sheet "DANE" of a workbook stage 1 filled."""
    book = openpyxl.load_workbook(workbook, keep_vba=True)
    sheet = book["DANE"]
    for row, value in DANE.items():
        sheet.cell(row=row, column=2, value=value)
    for key, value in FLAGS.items():
        sheet.cell(row=FLAG_ROWS[key], column=2, value=value)
    book.save(workbook)


def recalculate(workbooks, out, work):
    """LibreOffice recalculates and saves the workbooks into `out`, as the operator's "Save" would."""
    profile = os.path.join(work, "libreoffice")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write(LIBREOFFICE_SETTINGS)
    converted = os.path.join(work, "przeliczone")
    subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                    "--convert-to", "xlsm:Calc MS Excel 2007 VBA XML", "--outdir", converted] + workbooks,
                   check=True, stdout=subprocess.DEVNULL, timeout=600, env=dict(os.environ, HOME=profile))
    for workbook in workbooks:
        shutil.copyfile(os.path.join(converted, os.path.basename(workbook)), os.path.join(out, os.path.basename(workbook)))


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("--"):
        sys.exit("Użycie: make_example.py BIN_DIR [--no-photos]")
    bin_dir = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(JOB, "zdjecia"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        series = run_stage1(bin_dir, work)
        workbooks = [os.path.join(series, name) for name in WORKBOOKS]
        for workbook in workbooks:
            type_job_data(workbook)
        recalculate(workbooks, JOB, work)
        for name in MEASUREMENT_FILES:
            shutil.copyfile(os.path.join(series, name), os.path.join(JOB, name))
    write_answers(os.path.join(JOB, "answers.json"))
    write_answers(os.path.join(JOB, "answers-tak.json"), file_in_database=True)
    if "--no-photos" not in sys.argv:
        write_photos()


if __name__ == "__main__":
    main()
