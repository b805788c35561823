#!/usr/bin/python3
"""Writes the workbooks that bench_workbook_read times, into the folder given as argument:
big.xls and big.xlsx with 600,000 cells each (60,000 rows of texts, numbers and dates), and
tube_export.xls laid out like an impedance tube export (eight samples side by side on two data
sheets, 800 frequency lines each, and the project setup sheet)."""

import datetime
import os
import sys

import openpyxl
import xlwt

ROWS, COLS = 60000, 10


def value(row, col):
    if col == 0:
        return f"Próbka {row % 5000} – pomiar"
    if col == 8:
        return row * 3 + col
    if col == 9:
        return datetime.datetime(2019, 1, 1) + datetime.timedelta(minutes=row)
    return row * 0.137 + col / 7


def big_xls(path):
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="DD.MM.YYYY hh:mm")
    sheet = book.add_sheet("Dane")
    for row in range(ROWS):
        for col in range(COLS):
            if col == 9:
                sheet.write(row, col, value(row, col), date_style)
            else:
                sheet.write(row, col, value(row, col))
        if row % 1000 == 999:
            sheet.flush_row_data()
    book.save(path)


def big_xlsx(path):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Dane")
    for row in range(ROWS):
        sheet.append([value(row, col) for col in range(COLS)])
    book.save(path)


def tube_export(path):
    book = xlwt.Workbook(encoding="utf-8")
    samples = [f"Pianka PU {25 + 5 * i}mm próbka {i + 1}" for i in range(8)]
    lines = 800
    for title, scale in (("Absorption Coefficient", 1.0), ("Impedance Ratio", 3.0)):
        sheet = book.add_sheet(title)
        sheet.write(0, 0, "Frequency [Hz]")
        for index, name in enumerate(samples):
            col = 1 + index
            sheet.write(0, col, name)
            sheet.write(1, col, "Large tube" if index % 2 else "Small tube")
            for line in range(lines):
                row = 10 + line
                if index == 0:
                    sheet.write(row, 0, 50 + line * 8)
                sheet.write(row, col, scale * ((line + index) % 97) / 97)
    setup = book.add_sheet("Project Setup")
    for row, (label, item) in enumerate([("Project", "Zlecenie 12/2026"), ("Operator", "J. Kowalski"),
                                         ("Temperature [C]", 22.5), ("Relative Humidity", 0.45),
                                         ("Atmospheric Pressure [Pa]", 101325)]):
        setup.write(row, 0, label)
        setup.write(row, 1, item)
    book.save(path)


def main():
    folder = sys.argv[1]
    tube_export(os.path.join(folder, "tube_export.xls"))
    big_xls(os.path.join(folder, "big.xls"))
    big_xlsx(os.path.join(folder, "big.xlsx"))


if __name__ == "__main__":
    main()
