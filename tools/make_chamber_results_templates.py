#!/usr/bin/python3
"""Writes the reverberation chamber results workbook templates.

resources/reports/reverbChamberAbs/excel/resultsSheet.xlsm is the form of a series measured with
the sample; resultsSheetLudzie.xlsm the same form for seating measured occupied by people. Stage 1
copies them into the series folder beside pusta.txt, probka.txt and dane.txt (and their "Ludzie"
twins); the operator fills in sheet "DANE" and saves; the report stage and the database step read
the cells listed below. The output is byte-for-byte reproducible.

Every sheet is one table of cells, so the form grows by adding rows to a table: "DANE" lists the
input cells with their labels; the calculation sheets list their titles, the columns of band
values and the single cells, each with the label written beside it.
"""

import io
import pathlib

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils.cell import coordinate_from_string

from make_tube_results_template import FIXED_TIME, macro_enabled

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXCEL = ROOT / "resources/reports/reverbChamberAbs/excel"

THIRD_OCTAVES = [100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000]
OCTAVES = [125, 250, 500, 1000, 2000, 4000]

OPTION = "Dowolny tekst (np. x) włącza opcję; puste pole ją wyłącza"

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
    ("B11", "Pole powierzchni próbki [m²]", "number", ""),
    ("B13", "Typ montażu", "text", ""),
    ("B14", "Typ montażu (EN)", "text", ""),
    ("B15", "Opis badanego ustroju", "long", "Nowy wiersz w komórce: Alt+Enter"),
    ("B16", "Opis badanego ustroju (EN)", "long", ""),
    ("B17", "Opis montażu", "long", ""),
    ("B18", "Opis montażu (EN)", "long", ""),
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
    ("B38", "Data pomiaru", "date", "Data, np. 05.03.2026"),
    ("B43", "Wykonawcy pomiaru", "long", ""),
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
]

DANE_SECTIONS = [
    (2, "Opracowanie i badany ustrój"),
    (12, "Montaż"),
    (22, "Zlecenie"),
    (37, "Pomiar"),
    (48, "Opcje raportu"),
    (60, "Baza danych"),
]

# The calculation sheets. "titles": (cell, text) written in bold. "columns": (first cell, count,
# values, header): a column of band cells with its header in the cell above; values "thirds" and
# "octaves" are the band frequencies, "results" leaves the cells for the results. "cells": (cell,
# label cell, label): one result cell and the label beside it.
OBLICZENIA = {
    "titles": [
        ("A1", "Obliczenia – komora pogłosowa"),
        ("A2", "Na podstawie plików pusta.txt, probka.txt i dane.txt z folderu serii pomiarowej"),
        ("A12", "Czasy pogłosu – komora z próbką"),
        ("F47", "Wyniki"),
        ("A49", "Czasy pogłosu – pusta komora"),
        ("A81", "Warunki klimatyczne (dane.txt)"),
        ("B83", "Temperatura powietrza [°C]"),
        ("B91", "Wilgotność względna [%]"),
    ],
    "columns": [
        ("A14", 18, "thirds", "f [Hz]"),
        ("D14", 18, "results", "T₂ – z próbką [s]"),
        ("F49", 18, "thirds", "f [Hz]"),
        ("G49", 18, "results", "αs"),
        ("I49", 18, "results", "αs oktawowo"),
        ("J49", 18, "results", "A [m²]"),
        ("K49", 18, "results", "A [m²] oktawowo"),
        ("A51", 18, "thirds", "f [Hz]"),
        ("D51", 18, "results", "T₁ – pusta komora [s]"),
    ],
    "cells": [
        ("C83", "C82", "Pusta komora"),
        ("D83", "D82", "Komora z próbką"),
        ("C91", "C90", "Pusta komora"),
        ("D91", "D90", "Komora z próbką"),
    ],
}

OBL_WSKAZNIKA = {
    "titles": [("A1", "Wskaźnik jednoliczbowy αw (PN-EN ISO 11654)")],
    "columns": [
        ("A5", 6, "octaves", "f [Hz]"),
        ("C5", 6, "results", "αp"),
        ("D5", 6, "results", "Krzywa odniesienia przesunięta"),
    ],
    "cells": [
        ("G4", "G3", "αw"),
        ("H4", "H3", "Wskaźniki kształtu"),
        ("G11", "F11", "Klasa pochłaniania dźwięku"),
    ],
}

DLA = {
    "titles": [("A1", "Wskaźnik jednoliczbowy DLα (PN-EN 1793-1)")],
    "columns": [],
    "cells": [
        ("J26", "I26", "DLα [dB]"),
        ("J27", "I27", "Kategoria DLα"),
    ],
}

THIN = Side(style="thin", color="808080")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
INPUT_FILL = PatternFill("solid", fgColor="FFF8DC")
RESULT_FILL = PatternFill("solid", fgColor="E2EFDA")
SECTION_FILL = PatternFill("solid", fgColor="D9E1F2")
NOTE_FONT = Font(italic=True, color="595959")


def cell_below(ref, rows):
    column, row = coordinate_from_string(ref)
    return f"{column}{row + rows}"


def cell_above(ref):
    return cell_below(ref, -1)


def build_dane(sheet, title):
    sheet.column_dimensions["A"].width = 48
    sheet.column_dimensions["B"].width = 60
    sheet.column_dimensions["C"].width = 58
    sheet.freeze_panes = "B3"
    sheet["A1"] = title
    sheet["A1"].font = Font(bold=True, size=14)
    sheet["C1"] = "Wypełnij żółte pola kolumny B i zapisz skoroszyt"
    sheet["C1"].font = NOTE_FONT

    for row, text in DANE_SECTIONS:
        for column in "ABC":
            sheet[f"{column}{row}"].fill = SECTION_FILL
        sheet[f"A{row}"] = text
        sheet[f"A{row}"].font = Font(bold=True, size=12)

    for ref, label, kind, note in DANE:
        _, row = coordinate_from_string(ref)
        label_cell = sheet[f"A{row}"]
        label_cell.value = label
        label_cell.font = Font(bold=True)
        label_cell.alignment = Alignment(vertical="top", wrap_text=True)

        cell = sheet[ref]
        cell.fill = INPUT_FILL
        cell.border = BOX
        cell.alignment = Alignment(vertical="top", wrap_text=kind == "long")
        cell.number_format = {"date": "DD.MM.YYYY", "number": "General"}.get(kind, "@")
        if kind == "long":
            sheet.row_dimensions[row].height = 45

        if note:
            note_cell = sheet[f"C{row}"]
            note_cell.value = note
            note_cell.font = NOTE_FONT
            note_cell.alignment = Alignment(vertical="top", wrap_text=True)


def build_calculations(sheet, layout):
    for ref, text in layout["titles"]:
        sheet[ref] = text
        sheet[ref].font = Font(bold=True, size=14 if ref == "A1" else 11)

    for first, count, values, header in layout["columns"]:
        header_cell = sheet[cell_above(first)]
        header_cell.value = header
        header_cell.font = Font(bold=True)
        header_cell.alignment = Alignment(horizontal="center", wrap_text=True)
        bands = {"thirds": THIRD_OCTAVES, "octaves": OCTAVES}.get(values)
        for index in range(count):
            cell = sheet[cell_below(first, index)]
            cell.border = BOX
            if bands:
                cell.value = bands[index]
                cell.number_format = "0"
            else:
                cell.fill = RESULT_FILL
                cell.number_format = "0.00"
        sheet.column_dimensions[coordinate_from_string(first)[0]].width = 16

    for ref, label_ref, label in layout["cells"]:
        sheet[label_ref] = label
        sheet[label_ref].font = Font(bold=True)
        sheet[ref].fill = RESULT_FILL
        sheet[ref].border = BOX


def build_workbook(people):
    book = Workbook()
    subject = "fotele z ludźmi" if people else "próbka"
    dane = book.active
    dane.title = "DANE"
    build_dane(dane, f"Dane do raportu z pomiaru w komorze pogłosowej – {subject}")
    for name, layout in (("Obliczenia", OBLICZENIA), ("Obl_wskaźnika", OBL_WSKAZNIKA), ("DLa", DLA)):
        build_calculations(book.create_sheet(name), layout)

    book.properties.creator = "Sonavel"
    book.properties.title = f"Arkusz wyników – komora pogłosowa, {subject}"
    book.properties.created = FIXED_TIME
    book.properties.modified = FIXED_TIME
    return book


def main():
    EXCEL.mkdir(parents=True, exist_ok=True)
    for name, people in (("resultsSheet.xlsm", False), ("resultsSheetLudzie.xlsm", True)):
        buffer = io.BytesIO()
        build_workbook(people).save(buffer)
        output = EXCEL / name
        output.write_bytes(macro_enabled(buffer.getvalue()))
        print(output)


if __name__ == "__main__":
    main()
