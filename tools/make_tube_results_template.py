#!/usr/bin/python3
"""Writes the impedance tube results workbook template (resources/reports/impedanceTubeAbs/excel/resultsSheet.xlsm).

The operator fills in sheet "DANE" after stage 1 copies the template into the measurement folder;
stage 2 and the database step read column B, and the sample table (rows 69-88: the sample's name as the
tube export gives it, the laboratory's identification, the air gap behind it) columns A to C. Run again
after changing the form; the output is byte-for-byte reproducible, so an unchanged form gives an
unchanged file.
"""

import datetime
import io
import pathlib
import re
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "resources/reports/impedanceTubeAbs/excel/resultsSheet.xlsm"

MACRO_ENABLED = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
PLAIN = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
FIXED_TIME = datetime.datetime(2026, 1, 1, 0, 0, 0)

# Notes of the cells both kinds' templates share.
APPROVER_NOTE = ("Imię i nazwisko osoby zatwierdzającej, jak w profilu laboratorium; puste: pierwsza osoba "
                 "uprawniona w profilu")
BINDING_NOTE = "Gdy sprawozdanie jest także po angielsku: PL (wiąże wersja polska, domyślnie) albo EN"

# (row, label, kind, note); kind: "text", "long" (several lines), "date", "option", "number".
FIELDS = [
    (3, "Tytuł opracowania", "long", ""),
    (4, "Tytuł opracowania (EN)", "long", ""),
    (5, "Tytuł opracowania – ciąg dalszy", "long", ""),
    (6, "Tytuł opracowania – ciąg dalszy (EN)", "long", ""),
    (7, "Opis badanego ustroju", "long", "Nowy wiersz w komórce: Alt+Enter"),
    (8, "Opis badanego ustroju (EN)", "long", "Do raportu angielskiego; puste: tekst polski i ostrzeżenie"),
    (23, "Zleceniodawca", "long", ""),
    (24, "Producent", "long", ""),
    (25, "Numer umowy", "text", ""),
    (26, "Data zlecenia", "date", "Data, np. 05.03.2026"),
    (27, "Data przyjęcia zlecenia", "date", "Data, np. 05.03.2026"),
    (28, "Numer przyjęcia zlecenia", "text", ""),
    (29, "Numer raportu", "text", ""),
    (30, "Kierownik pracy", "text", ""),
    (31, "Adres e-mail", "text", ""),
    (32, "Data na okładce", "text", "Tekst daty na okładce raportu"),
    (33, "Data na okładce (EN)", "text", "Tekst daty na okładce raportu angielskiego"),
    (34, "Zatwierdzający", "text", APPROVER_NOTE),
    (35, "Wersja wiążąca (PL albo EN)", "text", BINDING_NOTE),
    (38, "Data pomiaru", "date", "Data, np. 05.03.2026"),
    (39, "Data przyjęcia próbek", "date", "Data, np. 05.03.2026"),
    (40, "Stan próbek przy przyjęciu", "long", ""),
    (41, "Stan próbek przy przyjęciu (EN)", "long", ""),
    (43, "Wykonawcy pomiaru", "long", ""),
    (44, "Odstępstwa od metody", "long", "Puste: w sprawozdaniu „Brak.”"),
    (45, "Odstępstwa od metody (EN)", "long", ""),
    (49, "Karty wyników po polsku", "option", "Dowolny tekst (np. x) włącza opcję; puste pole ją wyłącza"),
    (50, "Karty wyników po angielsku", "option", "Dowolny tekst (np. x) włącza opcję; puste pole ją wyłącza"),
    (51, "Raport również po angielsku", "option", "Dowolny tekst (np. x) włącza opcję; puste pole ją wyłącza"),
    (61, "Typ materiału – id w bazie danych", "number", "Liczba całkowita"),
    (62, "Zleceniodawca – id w bazie danych", "number", "Liczba całkowita"),
    (63, "Producent – id w bazie danych", "number", "Liczba całkowita"),
    (64, "Typ raportu – id w bazie danych", "number", "Liczba całkowita"),
    (65, "Długość próbki", "number", ""),
    (66, "Szerokość i wysokość próbki", "number", "Jedna komórka dla obu wymiarów"),
]

SECTIONS = [
    (2, "Opracowanie"),
    (22, "Zlecenie"),
    (37, "Pomiar"),
    (48, "Opcje raportu"),
    (60, "Baza danych"),
    (67, "Próbki"),
]

# The sample table: a heading row, then one row per sample.
SAMPLE_HEADINGS = ("Próbka (nazwa jak w eksporcie rury)", "Oznaczenie laboratoryjne próbki",
                   "Szczelina powietrzna za próbką [mm] (0: brak)")
SAMPLE_ROWS = range(69, 89)


def build_workbook():
    book = Workbook()
    sheet = book.active
    sheet.title = "DANE"
    sheet.column_dimensions["A"].width = 40
    sheet.column_dimensions["B"].width = 60
    sheet.column_dimensions["C"].width = 58
    sheet.freeze_panes = "B3"

    thin = Side(style="thin", color="808080")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    input_fill = PatternFill("solid", fgColor="FFF8DC")
    section_fill = PatternFill("solid", fgColor="D9E1F2")

    sheet["A1"] = "Dane do raportu z pomiaru w rurze impedancyjnej"
    sheet["A1"].font = Font(bold=True, size=14)
    sheet["C1"] = "Wypełnij żółte pola kolumny B i zapisz skoroszyt"
    sheet["C1"].font = Font(italic=True, color="595959")

    for row, title in SECTIONS:
        for column in "ABC":
            sheet[f"{column}{row}"].fill = section_fill
        sheet[f"A{row}"] = title
        sheet[f"A{row}"].font = Font(bold=True, size=12)

    for row, label, kind, note in FIELDS:
        label_cell = sheet[f"A{row}"]
        label_cell.value = label
        label_cell.font = Font(bold=True)
        label_cell.alignment = Alignment(vertical="top", wrap_text=True)

        cell = sheet[f"B{row}"]
        cell.fill = input_fill
        cell.border = box
        cell.alignment = Alignment(vertical="top", wrap_text=kind == "long")
        if kind == "date":
            cell.number_format = "DD.MM.YYYY"
        elif kind == "number":
            cell.number_format = "0"
        else:
            cell.number_format = "@"
        if kind == "long":
            sheet.row_dimensions[row].height = 45

        if note:
            note_cell = sheet[f"C{row}"]
            note_cell.value = note
            note_cell.font = Font(italic=True, color="595959")
            note_cell.alignment = Alignment(vertical="top", wrap_text=True)
    sheet.row_dimensions[7].height = 90

    for column, heading in zip("ABC", SAMPLE_HEADINGS):
        heading_cell = sheet[f"{column}68"]
        heading_cell.value = heading
        heading_cell.font = Font(bold=True)
        heading_cell.alignment = Alignment(vertical="top", wrap_text=True)
    sheet.row_dimensions[68].height = 30
    for row in SAMPLE_ROWS:
        for column in "ABC":
            cell = sheet[f"{column}{row}"]
            cell.fill = input_fill
            cell.border = box
            cell.number_format = "General" if column == "C" else "@"

    book.properties.creator = "Sonavel"
    book.properties.title = "Arkusz wyników – rura impedancyjna"
    book.properties.created = FIXED_TIME
    book.properties.modified = FIXED_TIME
    return book


def macro_enabled(package):
    """Marks the workbook part as macro-enabled and fixes every entry's time stamp."""
    source = zipfile.ZipFile(io.BytesIO(package))
    output = io.BytesIO()
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as target:
        # Packages conventionally start with their content types.
        entries = sorted(source.infolist(), key=lambda info: info.filename != "[Content_Types].xml")
        for info in entries:
            data = source.read(info.filename)
            if info.filename == "[Content_Types].xml":
                text = data.decode("utf-8")
                if PLAIN not in text:
                    sys.exit("unexpected [Content_Types].xml: no workbook part found")
                data = text.replace(PLAIN, MACRO_ENABLED).encode("utf-8")
            if info.filename == "docProps/core.xml":
                data = rewrite_times(data.decode("utf-8")).encode("utf-8")
            entry = zipfile.ZipInfo(info.filename, date_time=FIXED_TIME.timetuple()[:6])
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            target.writestr(entry, data)
    return output.getvalue()


def rewrite_times(core):
    """openpyxl stamps the save time into "modified"; the template keeps a fixed one."""
    stamp = FIXED_TIME.strftime("%Y-%m-%dT%H:%M:%SZ")
    return re.sub(r"(<dcterms:(?:created|modified)[^>]*>)[^<]*(<)", rf"\g<1>{stamp}\g<2>", core)


def main():
    buffer = io.BytesIO()
    build_workbook().save(buffer)
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_bytes(macro_enabled(buffer.getvalue()))
    print(OUTPUT)


if __name__ == "__main__":
    main()
