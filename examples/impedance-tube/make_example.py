#!/usr/bin/python3
"""Writes the bundled impedance tube example job: a tube export with three samples, the filled
results workbook, three sample photos and the answer file that runs stage 2 unattended.

Run with Debian's python3 (python3-xlwt, python3-openpyxl); the photos need lualatex and pdftoppm.
The generated files are committed, so the example works without running this script.
"""
import cmath
import datetime
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlwt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from xlsm_package import save_macro_enabled  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TEMPLATE = os.path.join(ROOT, "resources", "reports", "impedanceTubeAbs", "excel", "resultsSheet.xlsm")

# The tube software lists 22 one-third-octave bands per block, 50 Hz to 6.3 kHz: the large tube
# covers the first 16 (50 Hz to 1.6 kHz), the small one the last 12 (500 Hz to 6.3 kHz).
EXPORT_ROWS = [50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150,
               4000, 5000, 6300]
RHO0, C0 = 1.204, 343.2

# basename, tube size, flow resistivity [Pa s/m2], thickness [m], with impedance data, used rows
SAMPLES = [
    ("Wełna mineralna 50", "Large", 14000.0, 0.050, True, range(0, 16)),
    ("Pianka PU 25", "Small", 9000.0, 0.025, True, range(10, 22)),
    ("Filc poliestrowy 20", "Combined", 22000.0, 0.020, False, range(0, 22)),
]


def surface_impedance_ratio(frequency, resistivity, thickness):
    """A rigidly backed porous layer after the Delany-Bazley model, as the tube would measure it."""
    x = RHO0 * frequency / resistivity
    zc = RHO0 * C0 * complex(1 + 0.0571 * x ** -0.754, -0.087 * x ** -0.732)
    k = 2 * math.pi * frequency / C0 * complex(1 + 0.0978 * x ** -0.700, -0.189 * x ** -0.595)
    zs = -1j * zc / cmath.tan(k * thickness)
    return zs / (RHO0 * C0)


def absorption(ratio):
    reflection = (ratio - 1) / (ratio + 1)
    return 1 - abs(reflection) ** 2


def write_export(path):
    rng = random.Random(2026)
    book = xlwt.Workbook(encoding="utf-8")
    ac = book.add_sheet("Absorption Coefficient")
    ir = book.add_sheet("Impedance Ratio")
    setup = book.add_sheet("Project Setup")
    for sheet, title in ((ac, "Absorption Coefficient"), (ir, "Impedance Ratio (real, imaginary)")):
        sheet.write(1, 0, title)
        sheet.write(3, 0, "Tube")
        sheet.write(11, 0, "Frequency [Hz]")
        for offset, frequency in enumerate(EXPORT_ROWS):
            sheet.write(12 + offset, 0, float(frequency))
    for index, (name, tube, resistivity, thickness, with_impedance, used) in enumerate(SAMPLES):
        col = 1 + 2 * index
        ac.write(0, col, name)
        ac.write(2, col, name)
        ac.write(3, col, tube)
        if with_impedance:
            ir.write(2, col, name)
            ir.write(3, col, tube)
            ir.write(11, col, "Real")
            ir.write(11, col + 1, "Imaginary")
        for offset in used:
            ratio = surface_impedance_ratio(EXPORT_ROWS[offset], resistivity, thickness)
            ratio *= 1 + rng.uniform(-0.015, 0.015)  # measurement scatter
            ac.write(12 + offset, col, round(absorption(ratio), 4))
            if with_impedance:
                ir.write(12 + offset, col, round(ratio.real, 4))
                ir.write(12 + offset, col + 1, round(ratio.imag, 4))
    rows = [
        ("Project", "Zlecenie LA-101/2026"),
        ("Operator", "J. Nowak"),
        ("Measurement standard", "ISO 10534-2"),
        ("Microphone spacing Large [mm]", 50.0),
        ("Microphone spacing Small [mm]", 20.0),
    ]
    for row, (label, value) in enumerate(rows):
        setup.write(row, 0, label)
        setup.write(row, 1, value)
    setup.write(23, 0, "Temperature [°C]")
    setup.write(23, 1, 22.5)
    setup.write(24, 0, "Relative humidity")
    setup.write(24, 1, 0.45)
    setup.write(25, 0, "Static pressure [kPa]")
    setup.write(25, 1, 100.8)
    book.save(path)


def write_results(path):
    book = openpyxl.load_workbook(TEMPLATE, keep_vba=True)
    dane = book["DANE"]
    values = {
        3: "Badanie współczynnika pochłaniania dźwięku materiałów izolacyjnych",
        4: "Sound absorption coefficient of insulation materials",
        5: "metodą rury impedancyjnej (funkcji przejścia)",
        6: "by the impedance tube (transfer function) method",
        7: "Trzy próbki materiałów porowatych: wełna mineralna, pianka poliuretanowa i filc poliestrowy.\n"
           "Próbki wycięto z arkuszy dostarczonych przez Zleceniodawcę.",
        8: "Three samples of porous materials: mineral wool, polyurethane foam and polyester felt.\n"
           "The samples were cut from sheets supplied by the client.",
        23: "Izolbud Sp. z o.o.\nul. Akustyczna 12, 30-001 Kraków",
        24: "Izolbud Sp. z o.o.",
        25: "U/12/2026",
        26: datetime.date(2026, 11, 3),
        27: datetime.date(2026, 11, 5),
        28: "PZ-7/2026",
        29: "LA-101/2026",
        30: "dr inż. Anna Kowalska",
        31: "laboratorium@example.org",
        32: "Kraków, grudzień 2026",
        33: "Kraków, December 2026",
        38: datetime.date(2026, 11, 20),
        39: datetime.date(2026, 11, 12),
        40: "Arkusze materiałów bez uszkodzeń, w folii ochronnej",
        41: "Sheets of material undamaged, in protective foil",
        43: "mgr inż. Jan Nowak, inż. Ewa Wiśniewska",
        49: "x",
        50: "x",
        51: "x",
        61: 3,
        62: 12,
        63: 12,
        64: 1,
        65: 100,
        66: 100,
    }
    for row, value in values.items():
        cell = dane.cell(row=row, column=2, value=value)
        if isinstance(value, datetime.date):
            cell.number_format = "DD.MM.YYYY"
    # The sample table: the laboratory's identification of each sample and the air gap behind it.
    for row, (name, lab_id, gap) in enumerate(
            [("Wełna mineralna 50", "P-101/1", 0), ("Pianka PU 25", "P-101/2", 0),
             ("Filc poliestrowy 20", "P-101/3", 30)], start=69):
        dane.cell(row=row, column=1, value=name)
        dane.cell(row=row, column=2, value=lab_id)
        dane.cell(row=row, column=3, value=gap)
    temporary = path + ".tmp"
    book.save(temporary)
    save_macro_enabled(temporary, path)


PHOTOS_TEX = r"""\documentclass{article}
\usepackage[paperwidth=4.4cm,paperheight=4.4cm,margin=0pt]{geometry}
\usepackage{tikz}
\pagestyle{empty}\parindent=0pt
\begin{document}
%s
\end{document}
"""

# Sample seen from above on the lab bench: mineral wool (large tube), PU foam (small tube), felt.
PHOTO_PICTURES = [
    r"""\begin{tikzpicture}
\fill[gray!35] (-2.2,-2.2) rectangle (2.2,2.2);
\fill[yellow!65!orange] (0,0) circle (1.8);
\pgfmathsetseed{7}
\foreach \i in {1,...,320} {
  \pgfmathsetmacro{\a}{rand*180}\pgfmathsetmacro{\r}{rnd*1.5}\pgfmathsetmacro{\t}{rand*180}
  \draw[brown!80!black, line width=0.5pt, opacity=0.8] ({\r*cos(\a)},{\r*sin(\a)}) -- ++(\t:0.35);
}
\draw[gray!60!black, line width=1pt] (0,0) circle (1.8);
\end{tikzpicture}""",
    r"""\begin{tikzpicture}
\fill[gray!35] (-2.2,-2.2) rectangle (2.2,2.2);
\fill[gray!70] (0,0) circle (1.1);
\pgfmathsetseed{11}
\foreach \i in {1,...,140} {
  \pgfmathsetmacro{\a}{rand*180}\pgfmathsetmacro{\r}{sqrt(rnd)*1.0}
  \fill[gray!25] ({\r*cos(\a)},{\r*sin(\a)}) circle ({0.05+0.05*rnd});
}
\draw[gray!40!black, line width=1pt] (0,0) circle (1.1);
\end{tikzpicture}""",
    r"""\begin{tikzpicture}
\fill[gray!35] (-2.2,-2.2) rectangle (2.2,2.2);
\fill[gray!55!black] (0,0) circle (1.8);
\pgfmathsetseed{3}
\foreach \i in {1,...,400} {
  \pgfmathsetmacro{\a}{rand*180}\pgfmathsetmacro{\r}{sqrt(rnd)*1.7}\pgfmathsetmacro{\t}{rand*180}
  \draw[gray!20, line width=0.5pt, opacity=0.8] ({\r*cos(\a)},{\r*sin(\a)}) -- ++(\t:0.15);
}
\draw[black, line width=1pt] (0,0) circle (1.8);
\end{tikzpicture}""",
]
PHOTO_NAMES = ["zdjęcie wełna.jpg", "zdjęcie pianka.jpg", "zdjęcie filc.jpg"]


def write_photos():
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "photos.tex"), "w", encoding="utf-8") as f:
            f.write(PHOTOS_TEX % "\n\\newpage\n".join(PHOTO_PICTURES))
        subprocess.run(["lualatex", "-interaction=nonstopmode", "photos.tex"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        for page, name in enumerate(PHOTO_NAMES, start=1):
            base = os.path.join(work, "photo%d" % page)
            subprocess.run(["pdftoppm", "-jpeg", "-jpegopt", "quality=82", "-r", "150", "-f", str(page), "-l",
                            str(page), "-singlefile", os.path.join(work, "photos.pdf"), base], check=True)
            shutil.copyfile(base + ".jpg", os.path.join(HERE, "zdjecia", name))


def write_answers(path):
    """Stage 2 unattended: both workbooks, the photos in two choosers (two, then one), the English
    names confirmed, and no database step at the end."""
    answers = [
        {"dialog": "file", "filter": "*.xlsm", "answer": "resultsSheet.xlsm"},
        {"dialog": "file", "filter": "*.xls", "answer": "eksport_rura.xls"},
        {"dialog": "files", "title": "Zdjecie próbki:Wełna mineralna 50",
         "answer": ["zdjecia/" + PHOTO_NAMES[0], "zdjecia/" + PHOTO_NAMES[1]]},
        {"dialog": "files", "title": "Zdjecie próbki:Filc poliestrowy 20",
         "answer": ["zdjecia/" + PHOTO_NAMES[2]]},
        {"dialog": "confirm", "answer": {"name": "Wełna mineralna", "nameEn": "Mineral wool"}},
        {"dialog": "confirm", "answer": {"name": "Pianka poliuretanowa", "nameEn": "Polyurethane foam"}},
        {"dialog": "confirm", "answer": {"name": "Filc poliestrowy", "nameEn": "Polyester felt"}},
        {"dialog": "yesno", "title": "Dodaj do bazy danych", "answer": False},
    ]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(answers, f, ensure_ascii=False, indent=2)
        f.write("\n")


def main():
    os.makedirs(os.path.join(HERE, "zdjecia"), exist_ok=True)
    write_export(os.path.join(HERE, "eksport_rura.xls"))
    write_results(os.path.join(HERE, "resultsSheet.xlsm"))
    write_answers(os.path.join(HERE, "answers.json"))
    if "--no-photos" not in sys.argv:
        write_photos()


if __name__ == "__main__":
    main()
