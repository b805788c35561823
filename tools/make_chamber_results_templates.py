#!/usr/bin/python3
"""Writes the reverberation chamber results workbook templates and their input maps.

resources/reports/reverbChamberAbs/excel/resultsSheet.xlsm is the workbook of a series measured with
the sample; resultsSheetLudzie.xlsm the same workbook for seating measured occupied by people. Beside
each lies its input map (resultsSheet.inputs.json, resultsSheetLudzie.inputs.json) naming the cells
that stage 1 fills from pusta.txt, probka.txt and dane.txt (or their "Ludzie" twins). The operator
then types the job data into sheet "DANE", the sample area (DANE B11) included, and saves; every
result that the report stage and the database step read is a formula of those inputs:

  ISO 354:2003      A = 55.3·V/(c·T) − 4·V·m per state, c = 331 + 0.6·t, A_T = A₂ − A₁, αs = A_T/S
  ISO 9613-1:1993   the air attenuation α (dB/m) at the exact mid-band frequencies, m = α/(10·lg e)
  ISO 11654:1997    αp, the shifted reference curve, αw, the shape indicators and the class
  EN 1793-1         DLα over the EN 1793-3 traffic noise spectrum and its category, in the edition
                    chosen in DLa J29 (2012: A1–A5, 1997: A1–A4) — the laboratory's setting

The formulas use classic functions only (no dynamic arrays, LET, LAMBDA or macros), so Excel and
LibreOffice both evaluate them; ratings are compared in whole hundredths (ROUND(x·100)) so that the
binary noise of 0.05·k never decides a step. Each table of constants (band frequencies, reference
curve, class bounds, traffic noise spectrum, DLα categories) is written once, into one range of the
workbook, and the formulas refer to it; src/acoustics holds the same constants for the program's own
recomputation. The output is byte-for-byte reproducible.
"""

import io
import json
import pathlib

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils.cell import coordinate_from_string
from openpyxl.worksheet.datavalidation import DataValidation

from make_tube_results_template import APPROVER_NOTE, BINDING_NOTE, FIXED_TIME, macro_enabled

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXCEL = ROOT / "resources/reports/reverbChamberAbs/excel"

THIRD_OCTAVES = [100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000]
BANDS = len(THIRD_OCTAVES)
OCTAVE_COUNT = BANDS // 3

# The laboratory's chamber and the pressure assumed when none was measured.
CHAMBER_VOLUME = 180.4  # m³
DEFAULT_PRESSURE = 101.325  # kPa, the reference pressure of ISO 9613-1

# ISO 11654:1997: reference curve at 250–4000 Hz, the step of αp and of the shift, the largest αp, the
# allowed sum of unfavourable deviations, the margin of a shape indicator, and the lowest αw of each
# class (Annex B), ascending.
REFERENCE_CURVE = [0.80, 1.00, 1.00, 1.00, 0.90]
RATING_STEP = 0.05
LARGEST_PRACTICAL = 1.00
ALLOWED_DEVIATION = 0.10
INDICATOR_MARGIN = 0.25
# The standard says "by 0.25 or more"; some summaries say "more than 0.25". This switch decides it,
# as indicatorAtExactMargin does in src/acoustics/weighted_absorption.cpp.
INDICATOR_AT_EXACT_MARGIN = True
CLASS_BOUNDS = [("E", 0.15), ("D", 0.30), ("C", 0.60), ("B", 0.80), ("A", 0.90)]
NOT_CLASSIFIED = "niesklasyfikowany"
# Shifts tried when looking for αw: 0 to 2.00 in steps of 0.05.
SHIFTS = 41

# EN 1793-3:1997 Table 1: the normalised traffic noise spectrum, dB, 100 Hz to 5000 Hz; EN 1793-1: the
# cap of the weighted ratio and the lowest DLα of each category in both editions.
TRAFFIC_NOISE = [-20, -20, -18, -16, -15, -14, -13, -12, -11, -9, -8, -9, -10, -11, -13, -15, -16, -18]
LARGEST_RATIO = 0.99
DLA_CATEGORIES = [("A1", None, None), ("A2", 4, 4), ("A3", 8, 8), ("A4", 12, 12), ("A5", 16, None)]
DLA_EDITIONS = (2012, 1997)
DEFAULT_DLA_EDITION = 2012

OPTION = "Dowolny tekst (np. x) włącza opcję; puste pole ją wyłącza"
EN_NOTE = "Do dokumentów angielskich; puste: tekst polski i ostrzeżenie"
METHOD_NOTE = "Tylko gdy inaczej niż w profilu laboratorium; puste: jak w profilu"

# Sheet "DANE": (cell, label, kind, note); kind: "text", "long" (several lines), "date", "number",
# "option" (a report flag: any text switches it on).
DANE = [
    ("B3", "Tytuł opracowania", "long", ""),
    ("B4", "Tytuł opracowania (EN)", "long", ""),
    ("B5", "Typ badanego ustroju", "text", ""),
    ("B6", "Typ badanego ustroju (EN)", "text", ""),
    ("B7", "Nazwa badanego ustroju", "text", "Także nazwa materiału w bazie danych"),
    ("B8", "Wymiary próbki", "text", ""),
    ("B9", "Wymiary elementów", "text", ""),
    ("B10", "Liczba elementów", "number", ""),
    ("B11", "Pole powierzchni próbki [m²]", "number", "AREA_NOTE"),
    ("B13", "Typ montażu", "text", ""),
    ("B14", "Typ montażu (EN)", "text", ""),
    ("B15", "Opis badanego ustroju", "long", "Nowy wiersz w komórce: Alt+Enter"),
    ("B16", "Opis badanego ustroju (EN)", "long", ""),
    ("B17", "Opis montażu", "long", ""),
    ("B18", "Opis montażu (EN)", "long", ""),
    ("B19", "Nazwa badanego ustroju (EN)", "text", EN_NOTE),
    ("B20", "Wymiary próbki (EN)", "text", EN_NOTE),
    ("B21", "Wymiary elementów (EN)", "text", EN_NOTE),
    ("B23", "Zleceniodawca", "long", ""),
    ("B24", "Producent", "long", ""),
    ("B25", "Numer umowy", "text", ""),
    ("B26", "Data zlecenia", "date", "Data, np. 05.03.2026"),
    ("B27", "Data przyjęcia zlecenia", "date", "Data, np. 05.03.2026"),
    ("B28", "Numer przyjęcia zlecenia", "text", ""),
    ("B29", "Numer raportu", "text", ""),
    ("B30", "Kierownik pracy", "text", ""),
    ("B31", "Adres e-mail", "text", ""),
    ("B32", "Data na okładce", "text", "Tekst daty na okładce raportu"),
    ("B33", "Data na okładce (EN)", "text", "Tekst daty na okładce raportu angielskiego"),
    ("B34", "Zatwierdzający", "text", APPROVER_NOTE),
    ("B35", "Wersja wiążąca (PL albo EN)", "text", BINDING_NOTE),
    ("B38", "Data pomiaru", "date", "Data, np. 05.03.2026"),
    ("B39", "Data przyjęcia próbki", "date", "Data, np. 05.03.2026"),
    ("B40", "Stan próbki przy przyjęciu", "long", ""),
    ("B41", "Stan próbki przy przyjęciu (EN)", "long", ""),
    ("B42", "Oznaczenie laboratoryjne próbki", "text", ""),
    ("B43", "Wykonawcy pomiaru", "long", ""),
    ("B44", "Odstępstwa od metody", "long", "Puste: w sprawozdaniu „Brak.”"),
    ("B45", "Odstępstwa od metody (EN)", "long", ""),
    ("B49", "Karta współczynnika pochłaniania α po polsku", "option", OPTION),
    ("B50", "Karta współczynnika pochłaniania α po angielsku", "option", OPTION),
    ("B51", "Karta równoważnej powierzchni pochłaniania A po polsku", "option", OPTION),
    ("B52", "Karta równoważnej powierzchni pochłaniania A po angielsku", "option", OPTION),
    ("B53", "Fotele zmierzone także z ludźmi (wyniki z resultsSheetLudzie.xlsm)", "option", OPTION),
    ("B54", "Wskaźnik DLα w raporcie", "option", OPTION),
    ("B55", "Raport również po angielsku", "option", OPTION),
    ("B61", "Typ materiału – id w bazie danych", "number", "Liczba całkowita"),
    ("B62", "Zleceniodawca – id w bazie danych", "number", "Liczba całkowita"),
    ("B63", "Producent – id w bazie danych", "number", "Liczba całkowita"),
    ("B64", "Typ raportu – id w bazie danych", "number", "Liczba całkowita"),
    ("B65", "Długość próbki", "number", ""),
    ("B66", "Szerokość i wysokość próbki", "number", "Jedna komórka dla obu wymiarów"),
    ("B68", "Wyznaczanie zaników", "long", METHOD_NOTE),
    ("B69", "Wyznaczanie zaników (EN)", "long", ""),
    ("B70", "Liczba położeń źródła dźwięku", "number", METHOD_NOTE),
    ("B71", "Liczba położeń mikrofonu", "number", METHOD_NOTE),
]

AREA_NOTES = {
    False: "Z tego pola arkusz „Obliczenia” liczy αs, αw i DLα",
    True: "Wpisz je także tutaj: ten arkusz liczy wyniki z ludźmi z własnego pola",
}

DANE_SECTIONS = [
    (2, "Opracowanie i badany ustrój"),
    (12, "Montaż"),
    (22, "Zlecenie"),
    (37, "Pomiar"),
    (48, "Opcje raportu"),
    (60, "Baza danych"),
    (67, "Sposób pomiaru w tym zleceniu"),
]

THIN = Side(style="thin", color="808080")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
INPUT_FILL = PatternFill("solid", fgColor="FFF2B3")
RESULT_FILL = PatternFill("solid", fgColor="E2EFDA")
SECTION_FILL = PatternFill("solid", fgColor="D9E1F2")
CONSTANT_FILL = PatternFill("solid", fgColor="EDEDED")
NOTE_FONT = Font(italic=True, color="595959")
BOLD = Font(bold=True)

OBLICZENIA = "Obliczenia"
WSKAZNIK = "Obl_wskaźnika"
DLA = "DLa"

# Obliczenia: the input cells, the band table (rows 14–31), the results (rows 49–66), T₁ again
# (rows 51–68) and the climate with the air attenuation terms (rows 83–97).
FIRST_BAND_ROW = 14
FIRST_RESULT_ROW = 49
FIRST_EMPTY_ROW = 51
INPUT = {"t": ("B6", "C6"), "hr": ("B7", "C7"), "pa": "B8", "V": "B9", "S": "B10"}
CLIMATE_COLUMNS = ("C", "D")  # empty chamber, with the sample
CLIMATE_ROWS = {"t": 83, "T": 84, "pa": 85, "c": 86, "p_ratio": 87, "T_ratio": 88, "psat": 89, "hr": 91,
                "h": 92, "frO": 93, "frN": 94, "classical": 95, "oxygen": 96, "nitrogen": 97}
# Band table columns per state: reverberation time (input), air attenuation, m and A.
STATE_COLUMNS = ({"T": "B", "alpha": "F", "m": "G", "A": "H"}, {"T": "C", "alpha": "I", "m": "J", "A": "K"})
EXACT_FREQUENCY = "E"
SAMPLE_AREA_COLUMN = "L"

# Obl_wskaźnika: octave rows 5–10 (125 Hz to 4000 Hz), the constants in I:J, the shift search below.
FIRST_OCTAVE_ROW = 5
FIRST_SHIFT_ROW = 21
W = {"step": "$J$4", "largest": "$J$5", "allowed": "$J$6", "margin": "$J$7", "shift": "$G$13", "letters": "$H$6"}
CLASS_ROW = 11  # the class table: I11:J15

# DLa: band rows 3–20, the sums in row 21, the category table L3:N7, the edition in J29.
FIRST_DLA_ROW = 3
DLA_EDITION_CELL = "J29"


def row_of(ref):
    return coordinate_from_string(ref)[1]


def style(cell, fill=None, number_format=None, bold=False, border=True):
    if fill:
        cell.fill = fill
    if border:
        cell.border = BOX
    if number_format:
        cell.number_format = number_format
    if bold:
        cell.font = BOLD


def label(sheet, ref, text, bold=True, wrap=False, note=False):
    sheet[ref] = text
    sheet[ref].font = NOTE_FONT if note else (BOLD if bold else Font())
    sheet[ref].alignment = Alignment(vertical="top", wrap_text=wrap)


def title(sheet, ref, text, size=11):
    sheet[ref] = text
    sheet[ref].font = Font(bold=True, size=size)


def build_dane(sheet, subject, people):
    sheet.column_dimensions["A"].width = 48
    sheet.column_dimensions["B"].width = 60
    sheet.column_dimensions["C"].width = 58
    sheet.freeze_panes = "B3"
    title(sheet, "A1", f"Dane do raportu z pomiaru w komorze pogłosowej – {subject}", 14)
    label(sheet, "C1", "Wypełnij żółte pola kolumny B i zapisz skoroszyt", note=True)

    for row, text in DANE_SECTIONS:
        for column in "ABC":
            sheet[f"{column}{row}"].fill = SECTION_FILL
        title(sheet, f"A{row}", text, 12)

    for ref, text, kind, note in DANE:
        row = row_of(ref)
        label(sheet, f"A{row}", text, wrap=True)
        cell = sheet[ref]
        cell.fill = INPUT_FILL
        cell.border = BOX
        cell.alignment = Alignment(vertical="top", wrap_text=kind == "long")
        cell.number_format = {"date": "DD.MM.YYYY", "number": "General"}.get(kind, "@")
        if kind == "long":
            sheet.row_dimensions[row].height = 45
        if note == "AREA_NOTE":
            note = AREA_NOTES[people]
        if note:
            label(sheet, f"C{row}", note, wrap=True, note=True)


def climate(column, name):
    return f"{column}{CLIMATE_ROWS[name]}"


def air_attenuation(state, row):
    """ISO 9613-1 equation (5): α in dB/m at the band's exact frequency, from the state's terms."""
    c = CLIMATE_COLUMNS[state]
    f2 = f"{EXACT_FREQUENCY}{row}^2"
    fro, frn, classical, oxygen, nitrogen = (absolute(climate(c, name))
                                             for name in ("frO", "frN", "classical", "oxygen", "nitrogen"))
    return (f"=8.686*{f2}*({classical}+{oxygen}/({fro}+{f2}/{fro})"
            f"+{nitrogen}/({frn}+{f2}/{frn}))")


def absolute(ref):
    column, row = coordinate_from_string(ref)
    return f"${column}${row}"


def build_obliczenia(sheet, people):
    sample = "komora z próbką i ludźmi" if people else "komora z próbką"
    states = ("Pusta komora", "Komora z próbką i ludźmi" if people else "Komora z próbką")
    title(sheet, "A1", "Obliczenia – metoda komory pogłosowej (PN-EN ISO 354:2003)", 14)
    label(sheet, "A2", "Żółte pola wypełnia etap 1 programu z plików " +
          ("pustaLudzie.txt, probkaLudzie.txt i daneLudzie.txt" if people else "pusta.txt, probka.txt i dane.txt") +
          "; pole powierzchni próbki pochodzi z arkusza DANE (B11), a wszystkie wyniki liczą się same.",
          bold=False, note=True)

    # The inputs.
    title(sheet, "A4", "Dane wejściowe")
    for column, text in zip("BC", states):
        label(sheet, f"{column}5", text)
    for name, text in (("t", "Temperatura powietrza t [°C]"), ("hr", "Wilgotność względna hr [%]")):
        label(sheet, f"A{row_of(INPUT[name][0])}", text)
        for ref in INPUT[name]:
            style(sheet[ref], INPUT_FILL, "0.0")
    label(sheet, "A8", "Ciśnienie statyczne pa [kPa]")
    sheet[INPUT["pa"]] = DEFAULT_PRESSURE
    style(sheet[INPUT["pa"]], INPUT_FILL, "0.000")
    label(sheet, "C8", "101,325 kPa, gdy nie zmierzono", bold=False, note=True)
    label(sheet, "A9", "Objętość komory V [m³]")
    sheet[INPUT["V"]] = CHAMBER_VOLUME
    style(sheet[INPUT["V"]], CONSTANT_FILL, "0.0")
    label(sheet, "A10", "Pole powierzchni próbki S [m²] (DANE, B11)")
    sheet[INPUT["S"]] = "='DANE'!B11"
    style(sheet[INPUT["S"]], None, "0.00")

    # The band table: both states' air attenuation and absorption area, and the sample's A_T.
    title(sheet, "A12", f"Czasy pogłosu i równoważna powierzchnia pochłaniania (T₁ – pusta komora, T₂ – {sample})")
    headers = {
        "A": "f [Hz]", "B": "T₁ – pomiar [s]", "C": "T₂ – pomiar [s]", "D": f"T₂ – {sample} [s]",
        "E": "fm [Hz]", "F": "α₁ [dB/m]", "G": "m₁ [1/m]", "H": "A₁ [m²]", "I": "α₂ [dB/m]", "J": "m₂ [1/m]",
        "K": "A₂ [m²]", "L": "A_T = A₂ − A₁ [m²]",
    }
    for column, text in headers.items():
        label(sheet, f"{column}13", text, wrap=True)
        sheet[f"{column}13"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True)
        sheet.column_dimensions[column].width = 14
    sheet.row_dimensions[13].height = 30
    V = absolute(INPUT["V"])
    for band, frequency in enumerate(THIRD_OCTAVES):
        row = FIRST_BAND_ROW + band
        sheet[f"A{row}"] = frequency
        style(sheet[f"A{row}"], CONSTANT_FILL, "0")
        for state in (0, 1):
            style(sheet[f"{STATE_COLUMNS[state]['T']}{row}"], INPUT_FILL, "0.00")
        sheet[f"D{row}"] = f"=C{row}"
        style(sheet[f"D{row}"], RESULT_FILL, "0.00")
        # The exact mid-band frequency 1000·10^(k/10), k from the nominal frequency's band number.
        sheet[f"{EXACT_FREQUENCY}{row}"] = f"=1000*10^(ROUND(10*LOG10(A{row}/1000),0)/10)"
        style(sheet[f"{EXACT_FREQUENCY}{row}"], None, "0.0")
        for state in (0, 1):
            columns = STATE_COLUMNS[state]
            speed = f"${CLIMATE_COLUMNS[state]}${CLIMATE_ROWS['c']}"
            sheet[f"{columns['alpha']}{row}"] = air_attenuation(state, row)
            sheet[f"{columns['m']}{row}"] = f"={columns['alpha']}{row}/(10*LOG10(EXP(1)))"
            sheet[f"{columns['A']}{row}"] = (f"=55.3*{V}/({speed}*{columns['T']}{row})"
                                            f"-4*{V}*{columns['m']}{row}")
            style(sheet[f"{columns['alpha']}{row}"], None, "0.00000")
            style(sheet[f"{columns['m']}{row}"], None, "0.000000")
            style(sheet[f"{columns['A']}{row}"], None, "0.00")
        sheet[f"{SAMPLE_AREA_COLUMN}{row}"] = f"={STATE_COLUMNS[1]['A']}{row}-{STATE_COLUMNS[0]['A']}{row}"
        style(sheet[f"{SAMPLE_AREA_COLUMN}{row}"], None, "0.00")

    # The results that the report reads.
    title(sheet, "F47", "Wyniki")
    for column, text in (("F", "f [Hz]"), ("G", "αs"), ("I", "αp (oktawa)"), ("J", "A [m²]"),
                         ("K", "A [m²] oktawowo")):
        label(sheet, f"{column}48", text)
    S = absolute(INPUT["S"])
    for band in range(BANDS):
        row = FIRST_RESULT_ROW + band
        source = FIRST_BAND_ROW + band
        octave = band // 3
        first = FIRST_BAND_ROW + 3 * octave
        sheet[f"F{row}"] = f"=A{source}"
        sheet[f"G{row}"] = f"={SAMPLE_AREA_COLUMN}{source}/{S}"
        sheet[f"I{row}"] = f"='{WSKAZNIK}'!$C${FIRST_OCTAVE_ROW + octave}"
        sheet[f"J{row}"] = f"={SAMPLE_AREA_COLUMN}{source}"
        sheet[f"K{row}"] = f"=AVERAGE(${SAMPLE_AREA_COLUMN}${first}:${SAMPLE_AREA_COLUMN}${first + 2})"
        style(sheet[f"F{row}"], None, "0")
        for column, number_format in (("G", "0.00"), ("I", "0.00"), ("J", "0.0"), ("K", "0.0")):
            style(sheet[f"{column}{row}"], RESULT_FILL, number_format)

    title(sheet, "A49", "Czasy pogłosu – pusta komora")
    label(sheet, "A50", "f [Hz]")
    label(sheet, "D50", "T₁ – pusta komora [s]")
    for band in range(BANDS):
        row = FIRST_EMPTY_ROW + band
        sheet[f"A{row}"] = f"=A{FIRST_BAND_ROW + band}"
        sheet[f"D{row}"] = f"={STATE_COLUMNS[0]['T']}{FIRST_BAND_ROW + band}"
        style(sheet[f"A{row}"], None, "0")
        style(sheet[f"D{row}"], RESULT_FILL, "0.00")

    # The climate of both states and the terms of the air attenuation.
    title(sheet, "A81", "Warunki klimatyczne i tłumienie dźwięku w powietrzu (PN-ISO 9613-1:1993)")
    rows = [
        ("t", "Temperatura powietrza t [°C]", lambda c, i: f"={INPUT['t'][i]}", "0.0"),
        ("T", "Temperatura T [K]", lambda c, i: f"={climate(c, 't')}+273.15", "0.00"),
        ("pa", "Ciśnienie statyczne pa [kPa]", lambda c, i: f"={absolute(INPUT['pa'])}", "0.000"),
        ("c", "Prędkość dźwięku c = 331 + 0,6·t [m/s]", lambda c, i: f"=331+0.6*{climate(c, 't')}", "0.00"),
        ("p_ratio", "pa/pr, pr = 101,325 kPa", lambda c, i: f"={climate(c, 'pa')}/101.325", "0.00000"),
        ("T_ratio", "T/T0, T0 = 293,15 K", lambda c, i: f"={climate(c, 'T')}/293.15", "0.00000"),
        ("psat", "psat/pr = 10^(−6,8346·(T01/T)^1,261 + 4,6151), T01 = 273,16 K",
         lambda c, i: f"=10^(-6.8346*(273.16/{climate(c, 'T')})^1.261+4.6151)", "0.000000"),
        ("hr", "Wilgotność względna hr [%]", lambda c, i: f"={INPUT['hr'][i]}", "0.0"),
        ("h", "Stężenie molowe pary wodnej h = hr·(psat/pr)/(pa/pr) [%]",
         lambda c, i: f"={climate(c, 'hr')}*{climate(c, 'psat')}/{climate(c, 'p_ratio')}", "0.0000"),
        ("frO", "Częstotliwość relaksacji tlenu frO [Hz]",
         lambda c, i: (f"={climate(c, 'p_ratio')}*(24+40400*{climate(c, 'h')}*(0.02+{climate(c, 'h')})"
                       f"/(0.391+{climate(c, 'h')}))"), "0.0"),
        ("frN", "Częstotliwość relaksacji azotu frN [Hz]",
         lambda c, i: (f"={climate(c, 'p_ratio')}*{climate(c, 'T_ratio')}^(-0.5)*(9+280*{climate(c, 'h')}"
                       f"*EXP(-4.17*({climate(c, 'T_ratio')}^(-1/3)-1)))"), "0.0"),
        ("classical", "Składnik klasyczny 1,84·10⁻¹¹·(pa/pr)⁻¹·(T/T0)^½",
         lambda c, i: f"=1.84E-11/{climate(c, 'p_ratio')}*{climate(c, 'T_ratio')}^0.5", "0.000E+00"),
        ("oxygen", "Składnik tlenowy (T/T0)^(−5/2)·0,01275·e^(−2239,1/T)",
         lambda c, i: f"={climate(c, 'T_ratio')}^(-2.5)*0.01275*EXP(-2239.1/{climate(c, 'T')})", "0.000E+00"),
        ("nitrogen", "Składnik azotowy (T/T0)^(−5/2)·0,1068·e^(−3352/T)",
         lambda c, i: f"={climate(c, 'T_ratio')}^(-2.5)*0.1068*EXP(-3352/{climate(c, 'T')})", "0.000E+00"),
    ]
    for header_row in (82, 90):
        for column, text in zip(CLIMATE_COLUMNS, states):
            label(sheet, f"{column}{header_row}", text)
    for name, text, formula, number_format in rows:
        row = CLIMATE_ROWS[name]
        label(sheet, f"B{row}", text)
        for index, column in enumerate(CLIMATE_COLUMNS):
            sheet[f"{column}{row}"] = formula(column, index)
            style(sheet[f"{column}{row}"], RESULT_FILL if name in ("t", "hr") else None, number_format)
    sheet.column_dimensions["B"].width = 18


def indicator(octave_rows, comparison):
    """True when αp exceeds the shifted curve by the margin in any of the octaves (in hundredths)."""
    tests = [f"ROUND((C{row}-D{row})*100,0){comparison}ROUND({W['margin']}*100,0)" for row in octave_rows]
    return tests[0] if len(tests) == 1 else "OR(" + ",".join(tests) + ")"


def build_wskaznik(sheet):
    title(sheet, "A1", "Wskaźnik jednoliczbowy αw (PN-EN ISO 11654:1997)", 14)
    octave_rows = [FIRST_OCTAVE_ROW + k for k in range(OCTAVE_COUNT)]
    rated = octave_rows[1:]
    for column, text in (("A", "f [Hz]"), ("B", "αs średnio w oktawie"), ("C", "αp"),
                         ("D", "Krzywa odniesienia przesunięta"), ("E", "Krzywa odniesienia"),
                         ("F", "Odchylenie niekorzystne")):
        label(sheet, f"{column}4", text, wrap=True)
        sheet.column_dimensions[column].width = 16
    sheet.row_dimensions[4].height = 30
    for octave, row in enumerate(octave_rows):
        centre = FIRST_BAND_ROW + 3 * octave + 1
        first = FIRST_RESULT_ROW + 3 * octave
        sheet[f"A{row}"] = f"='{OBLICZENIA}'!A{centre}"
        sheet[f"B{row}"] = f"=AVERAGE('{OBLICZENIA}'!G{first}:G{first + 2})"
        # The mean to two decimals, then to the nearest step; a hundredth is never halfway between steps.
        sheet[f"C{row}"] = (f"=MIN({W['largest']},ROUND(ROUND(ROUND(B{row},2)/{W['step']},0)*{W['step']},2))")
        style(sheet[f"A{row}"], None, "0")
        style(sheet[f"B{row}"], None, "0.000")
        style(sheet[f"C{row}"], RESULT_FILL, "0.00")
    # At 125 Hz the curve is not defined; the row repeats its 250 Hz value, which no report shows.
    sheet[f"D{octave_rows[0]}"] = f"=D{rated[0]}"
    style(sheet[f"D{octave_rows[0]}"], RESULT_FILL, "0.00")
    label(sheet, f"E{octave_rows[0]}", "–", bold=False)
    for value, row in zip(REFERENCE_CURVE, rated):
        sheet[f"E{row}"] = value
        style(sheet[f"E{row}"], CONSTANT_FILL, "0.00")
        sheet[f"D{row}"] = f"=ROUND(E{row}-{W['shift']},2)"
        style(sheet[f"D{row}"], RESULT_FILL, "0.00")
        sheet[f"F{row}"] = f"=MAX(0,ROUND((D{row}-C{row})*100,0))/100"
        style(sheet[f"F{row}"], None, "0.00")

    # αw, the shape indicators in parentheses and the class.
    label(sheet, "G3", "αw")
    label(sheet, "H3", "Wskaźniki kształtu")
    sheet["G4"] = f"=D{rated[1]}"
    style(sheet["G4"], RESULT_FILL, "0.00", bold=True)
    comparison = ">=" if INDICATOR_AT_EXACT_MARGIN else ">"
    label(sheet, "G6", "Litery", bold=False)
    sheet[W["letters"].replace("$", "")] = (f"=IF({indicator(rated[0:1], comparison)},\"L\",\"\")"
                                            f"&IF({indicator(rated[1:3], comparison)},\"M\",\"\")"
                                            f"&IF({indicator(rated[3:5], comparison)},\"H\",\"\")")
    sheet["H4"] = f"=IF({W['letters']}=\"\",\"\",\"(\"&{W['letters']}&\")\")"
    style(sheet["H4"], RESULT_FILL, bold=True)
    label(sheet, "F11", "Klasa pochłaniania dźwięku")
    first_class, last_class = CLASS_ROW, CLASS_ROW + len(CLASS_BOUNDS) - 1
    sheet["G11"] = (f"=IF(G4<$J${first_class},\"{NOT_CLASSIFIED}\","
                    f"INDEX($I${first_class}:$I${last_class},MATCH(G4,$J${first_class}:$J${last_class},1)))")
    style(sheet["G11"], RESULT_FILL, bold=True)
    label(sheet, "F13", "Przesunięcie krzywej odniesienia")
    last_shift = FIRST_SHIFT_ROW + SHIFTS - 1
    sheet["G13"] = (f"=ROUND({W['step']}*SUMPRODUCT(--(G{FIRST_SHIFT_ROW}:G{last_shift}"
                    f">ROUND({W['allowed']}*100,0))),2)")
    style(sheet["G13"], None, "0.00")

    # The constants of the standard and the classes.
    title(sheet, "I3", "Stałe normy")
    margin_text = "co najmniej o" if INDICATOR_AT_EXACT_MARGIN else "o więcej niż"
    for row, text, value in ((4, "Krok αp i przesunięcia krzywej", RATING_STEP),
                             (5, "Największe αp", LARGEST_PRACTICAL),
                             (6, "Dopuszczalna suma odchyleń niekorzystnych", ALLOWED_DEVIATION),
                             (7, f"Wskaźnik kształtu, gdy αp przewyższa krzywą {margin_text}", INDICATOR_MARGIN)):
        label(sheet, f"I{row}", text, bold=False, wrap=True)
        sheet[f"J{row}"] = value
        style(sheet[f"J{row}"], CONSTANT_FILL, "0.00")
    label(sheet, f"I{CLASS_ROW - 1}", "Klasa")
    label(sheet, f"J{CLASS_ROW - 1}", "αw od")
    for index, (name, lowest) in enumerate(CLASS_BOUNDS):
        sheet[f"I{CLASS_ROW + index}"] = name
        sheet[f"J{CLASS_ROW + index}"] = lowest
        style(sheet[f"I{CLASS_ROW + index}"], CONSTANT_FILL)
        style(sheet[f"J{CLASS_ROW + index}"], CONSTANT_FILL, "0.00")
    sheet.column_dimensions["I"].width = 34
    sheet.column_dimensions["J"].width = 10

    # The shift search: each row moves the curve one step further down; the first row whose
    # unfavourable deviations (in hundredths) add up to the allowed sum at most gives αw.
    title(sheet, f"A{FIRST_SHIFT_ROW - 2}",
          "Przesuwanie krzywej odniesienia: odchylenia niekorzystne w setnych (αp poniżej krzywej)")
    label(sheet, f"A{FIRST_SHIFT_ROW - 1}", "Przesunięcie")
    for index, row in enumerate(rated):
        label(sheet, f"{'BCDEF'[index]}{FIRST_SHIFT_ROW - 1}", f"{THIRD_OCTAVES[3 * (index + 1) + 1]} Hz")
    label(sheet, f"G{FIRST_SHIFT_ROW - 1}", "Suma")
    for step in range(SHIFTS):
        row = FIRST_SHIFT_ROW + step
        sheet[f"A{row}"] = 0 if step == 0 else f"=ROUND(A{row - 1}+{W['step']},2)"
        sheet[f"A{row}"].number_format = "0.00"
        for index, octave_row in enumerate(rated):
            column = "BCDEF"[index]
            sheet[f"{column}{row}"] = f"=MAX(0,ROUND(($E${octave_row}-$A{row}-$C${octave_row})*100,0))"
        sheet[f"G{row}"] = f"=SUM(B{row}:F{row})"


def build_dla(sheet):
    title(sheet, "A1", "Wskaźnik jednoliczbowy DLα (PN-EN 1793-1)", 14)
    for column, text in (("A", "f [Hz]"), ("B", "Li [dB] (PN-EN 1793-3)"), ("C", "10^(0,1·Li)"), ("D", "αs"),
                         ("E", "αs·10^(0,1·Li)")):
        label(sheet, f"{column}2", text, wrap=True)
        sheet.column_dimensions[column].width = 14
    sheet.row_dimensions[2].height = 30
    last = FIRST_DLA_ROW + BANDS - 1
    for band, level in enumerate(TRAFFIC_NOISE):
        row = FIRST_DLA_ROW + band
        sheet[f"A{row}"] = f"='{OBLICZENIA}'!A{FIRST_BAND_ROW + band}"
        sheet[f"B{row}"] = level
        sheet[f"C{row}"] = f"=10^(0.1*B{row})"
        sheet[f"D{row}"] = f"='{OBLICZENIA}'!G{FIRST_RESULT_ROW + band}"
        sheet[f"E{row}"] = f"=D{row}*C{row}"
        style(sheet[f"A{row}"], None, "0")
        style(sheet[f"B{row}"], CONSTANT_FILL, "0")
        for column, number_format in (("C", "0.00000"), ("D", "0.00"), ("E", "0.00000")):
            style(sheet[f"{column}{row}"], None, number_format)
    sums = last + 1
    label(sheet, f"A{sums}", "Suma")
    sheet[f"C{sums}"] = f"=SUM(C{FIRST_DLA_ROW}:C{last})"
    sheet[f"E{sums}"] = f"=SUM(E{FIRST_DLA_ROW}:E{last})"

    label(sheet, "I22", "Największy stosunek ważony")
    sheet["J22"] = LARGEST_RATIO
    style(sheet["J22"], CONSTANT_FILL, "0.00")
    label(sheet, "I23", "Stosunek ważony Σαs·10^(0,1·Li) / Σ10^(0,1·Li)")
    sheet["J23"] = f"=MIN($J$22,E{sums}/C{sums})"
    label(sheet, "I24", "DLα przed zaokrągleniem [dB]")
    sheet["J24"] = "=-10*LOG10(ABS(1-J23))"
    label(sheet, "I26", "DLα [dB]")
    sheet["J26"] = "=ROUND(J24,0)"
    label(sheet, "I27", "Kategoria DLα")
    first, last_category = FIRST_DLA_ROW + 1, FIRST_DLA_ROW + len(DLA_CATEGORIES) - 1
    count = {edition: (f"SUMPRODUCT(ISNUMBER(${column}${first}:${column}${last_category})"
                       f"*(${column}${first}:${column}${last_category}<=J26))")
             for edition, column in zip(DLA_EDITIONS, "MN")}
    sheet["J27"] = (f"=INDEX($L${FIRST_DLA_ROW}:$L${last_category},1+IF(${DLA_EDITION_CELL[0]}"
                    f"${DLA_EDITION_CELL[1:]}={DLA_EDITIONS[1]},{count[DLA_EDITIONS[1]]},{count[DLA_EDITIONS[0]]}))")
    for ref, number_format in (("J23", "0.0000"), ("J24", "0.00"), ("J26", "0"), ("J27", None)):
        style(sheet[ref], RESULT_FILL if ref in ("J26", "J27") else None, number_format, bold=ref in ("J26", "J27"))

    # The laboratory's setting: the edition whose categories the report gives.
    label(sheet, "I29", "Kategorie według PN-EN 1793-1, wydanie (2012 albo 1997)", wrap=True)
    sheet[DLA_EDITION_CELL] = DEFAULT_DLA_EDITION
    style(sheet[DLA_EDITION_CELL], INPUT_FILL, "0")
    label(sheet, "I30", "2012: kategorie A1–A5; 1997: A1–A4 (A4 od 12 dB)", bold=False, note=True)
    editions = DataValidation(type="list", formula1='"' + ",".join(str(e) for e in DLA_EDITIONS) + '"',
                              allow_blank=False)
    editions.error = "Wpisz 2012 albo 1997"
    editions.add(DLA_EDITION_CELL)
    sheet.add_data_validation(editions)

    label(sheet, "L2", "Kategoria")
    for column, edition in zip("MN", DLA_EDITIONS):
        label(sheet, f"{column}2", f"PN-EN 1793-1:{edition}, DLα od [dB]", wrap=True)
    for index, (name, *lowest) in enumerate(DLA_CATEGORIES):
        row = FIRST_DLA_ROW + index
        sheet[f"L{row}"] = name
        style(sheet[f"L{row}"], CONSTANT_FILL)
        for column, value in zip("MN", lowest):
            if value is not None:
                sheet[f"{column}{row}"] = value
            style(sheet[f"{column}{row}"], CONSTANT_FILL, "0")
    sheet.column_dimensions["I"].width = 44
    sheet.column_dimensions["M"].width = 16
    sheet.column_dimensions["N"].width = 16


def build_workbook(people):
    book = Workbook()
    subject = "fotele z ludźmi" if people else "próbka"
    dane = book.active
    dane.title = "DANE"
    build_dane(dane, subject, people)
    build_obliczenia(book.create_sheet(OBLICZENIA), people)
    build_wskaznik(book.create_sheet(WSKAZNIK))
    build_dla(book.create_sheet(DLA))

    book.properties.creator = "Sonavel"
    book.properties.title = f"Arkusz wyników – komora pogłosowa, {subject}"
    book.properties.created = FIXED_TIME
    book.properties.modified = FIXED_TIME
    return book


def input_map():
    """The cells stage 1 fills: both states' 18 times, temperature and humidity; pressure, volume and
    area are read from the workbook (the operator's or the laboratory's values)."""
    def state(index):
        column = STATE_COLUMNS[index]["T"]
        return {
            "reverbTimes": {"sheet": OBLICZENIA,
                            "range": f"{column}{FIRST_BAND_ROW}:{column}{FIRST_BAND_ROW + BANDS - 1}"},
            "temperature": {"sheet": OBLICZENIA, "cell": INPUT["t"][index]},
            "humidity": {"sheet": OBLICZENIA, "cell": INPUT["hr"][index]},
        }

    return {
        "version": 1,
        "pusta": state(0),
        "probka": state(1),
        "pressure": {"sheet": OBLICZENIA, "cell": INPUT["pa"]},
        "volume": {"sheet": OBLICZENIA, "cell": INPUT["V"]},
        "sampleArea": {"sheet": "DANE", "cell": "B11"},
    }


def main():
    EXCEL.mkdir(parents=True, exist_ok=True)
    for name, people in (("resultsSheet", False), ("resultsSheetLudzie", True)):
        buffer = io.BytesIO()
        build_workbook(people).save(buffer)
        output = EXCEL / f"{name}.xlsm"
        output.write_bytes(macro_enabled(buffer.getvalue()))
        (EXCEL / f"{name}.inputs.json").write_text(json.dumps(input_map(), ensure_ascii=False, indent=2) + "\n",
                                                   encoding="utf-8")
        print(output)


if __name__ == "__main__":
    main()
