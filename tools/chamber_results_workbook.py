"""Filled reverberation chamber results workbooks, laid out in the cells that the report reads.

Shared by the scripts that write the chamber test fixtures and the chamber example job. The values
are computed here the way a laboratory's workbook computes them (ISO 354, ISO 11654, EN 1793-1) and
stored as plain numbers, as a spreadsheet application leaves its formula results in the file.

Where the report reads what (rows and columns as the spreadsheet shows them):

  DANE           B3..B66     job data, report flags (B49..B55) and database ids, column A labels
  Obliczenia     A14:A31     band frequencies; C14:C31 T1 (empty chamber), D14:D31 T2 (with sample)
                 A51:A68     band frequencies again; D51:D68 T1 (empty chamber)
                 G49:G66     absorption coefficient alpha_s per band; I49:I66 the practical octave
                             value alpha_p of the band's octave
                 J49:J66     equivalent absorption area A_T per band; K49:K66 its octave mean
                 C83 / D83   air temperature, empty chamber / with sample
                 C91 / D91   relative humidity, empty chamber / with sample
  Obl_wskaźnika  A5:A10      octave frequencies 125..4000 Hz; C5:C10 alpha_p; D5:D10 the shifted
                             reference curve (at 125 Hz, where the curve is not defined, its 250 Hz
                             value); G4 alpha_w, H4 shape indicators, G11 absorption class
  DLa            J26         DL_alpha in dB; J27 its category

The report cards and the main report print text 1 of a band row (D51..) as T1 and text 2 (D14..)
as T2.
"""

import datetime
import io
import math
import os
import re
import sys
import zipfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xlsm_package import save_macro_enabled  # noqa: E402

BANDS = [100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000]
OCTAVES = [125, 250, 500, 1000, 2000, 4000]
VOLUME = 180.4
# EN 1793-3 normalised traffic noise spectrum, dB, 100 Hz to 5 kHz.
TRAFFIC_NOISE = [-20, -20, -18, -16, -15, -14, -13, -12, -11, -9, -8, -9, -10, -11, -13, -15, -16, -18]
# ISO 11654 reference curve, 250 Hz to 4 kHz.
REFERENCE = [0.80, 1.00, 1.00, 1.00, 0.90]

DANE_LABELS = {
    3: "Tytuł opracowania", 4: "Tytuł opracowania (EN)", 5: "Typ ustroju", 6: "Typ ustroju (EN)",
    7: "Nazwa ustroju", 8: "Wymiary próbki", 9: "Wymiary elementów", 10: "Liczba elementów",
    11: "Pole powierzchni próbki [m²]", 13: "Typ montażu", 14: "Typ montażu (EN)", 15: "Opis ustroju",
    16: "Opis ustroju (EN)", 17: "Opis montażu", 18: "Opis montażu (EN)", 23: "Zleceniodawca",
    24: "Producent", 25: "Nr umowy", 26: "Data zlecenia", 27: "Data przyjęcia zlecenia",
    28: "Nr przyjęcia zlecenia", 29: "Nr raportu", 30: "Kierownik pracy", 31: "E-mail",
    32: "Data na okładce", 33: "Data na okładce (EN)", 38: "Data pomiaru", 43: "Wykonawcy",
    49: "Karta alfa PL", 50: "Karta alfa EN", 51: "Karta A PL", 52: "Karta A EN", 53: "Fotele (z ludźmi)",
    54: "Wskaźnik DLa", 55: "Raport EN", 61: "typ_materialu_id", 62: "zleceniodawca_id",
    63: "producent_id", 64: "typ_raportu_id", 65: "Długość [m]", 66: "Szerokość / wysokość [m]",
}
FLAG_ROWS = {"raportAlphaPL": 49, "raportAlphaEN": 50, "raportAPL": 51, "raportAEN": 52, "fotele": 53,
             "raportDLa": 54, "raportEN": 55}


def speed_of_sound(temperature):
    return 331 + 0.6 * temperature


class Chamber:
    """One measured pair: the reverberation times of the empty chamber and with the sample (rounded
    to 0.01 s as the measuring program gives them), the climate of both, and every result computed
    from them."""

    def __init__(self, t1, t2, climate_empty, climate_sample, area):
        self.t1 = [round(t, 2) for t in t1]
        self.t2 = [round(t, 2) for t in t2]
        self.climate_empty = climate_empty
        self.climate_sample = climate_sample
        self.area = area
        c1 = speed_of_sound(climate_empty[0])
        c2 = speed_of_sound(climate_sample[0])
        self.a = [55.3 * VOLUME * (1 / (c2 * b) - 1 / (c1 * e)) for e, b in zip(self.t1, self.t2)]
        self.alpha = [a / area for a in self.a]
        self.alpha_p = [round(min(1.0, round(sum(self.alpha[3 * k:3 * k + 3]) / 3 / 0.05) * 0.05), 2) for k in range(6)]
        self.a_octave = [sum(self.a[3 * k:3 * k + 3]) / 3 for k in range(6)]
        self.alpha_w, self.shape, self.absorption_class = weighted_coefficient(self.alpha_p)
        self.dl_alpha, self.dl_category = dl_alpha(self.alpha)

    @staticmethod
    def from_absorption(t1, alpha, climate_empty, climate_sample, area, scatter=None):
        """The times with the sample that give the wanted absorption coefficients."""
        c1 = speed_of_sound(climate_empty[0])
        c2 = speed_of_sound(climate_sample[0])
        t2 = []
        for k, (e, wanted) in enumerate(zip(t1, alpha)):
            a = wanted * area * (1 + (scatter[k] if scatter else 0))
            t2.append(1 / (c2 * (a / (55.3 * VOLUME) + 1 / (c1 * e))))
        return Chamber(t1, t2, climate_empty, climate_sample, area)


def weighted_coefficient(alpha_p):
    """ISO 11654: the reference curve moved in steps of 0.05 until the unfavourable deviations add
    up to at most 0.10; alpha_w is its value at 500 Hz, with the shape indicators and the class."""
    measured = alpha_p[1:]
    shift = 0.0
    for step in range(0, 21):
        shift = step * 0.05
        curve = [r - shift for r in REFERENCE]
        if sum(max(0.0, c - m) for c, m in zip(curve, measured)) <= 0.10 + 1e-9:
            break
    curve = [r - shift for r in REFERENCE]
    alpha_w = round(curve[1], 2)
    shape = ""
    above = [m - c >= 0.25 - 1e-9 for m, c in zip(measured, curve)]
    if above[0]:
        shape += "L"
    if above[1] or above[2]:
        shape += "M"
    if above[3] or above[4]:
        shape += "H"
    for bound, name in ((0.90, "A"), (0.80, "B"), (0.60, "C"), (0.30, "D"), (0.15, "E")):
        if alpha_w >= bound - 1e-9:
            return alpha_w, shape, name
    return alpha_w, shape, "niesklasyfikowany"


def dl_alpha(alpha):
    weights = [10 ** (0.1 * level) for level in TRAFFIC_NOISE]
    absorbed = sum(min(a, 1.0) * w for a, w in zip(alpha, weights)) / sum(weights)
    value = round(-10 * math.log10(1 - absorbed)) if absorbed < 1 else 99
    for bound, name in ((15, "A5"), (11, "A4"), (7, "A3"), (3, "A2")):
        if value > bound:
            return value, name
    return value, "A1"


def reference_column(alpha_w):
    shift = 1.0 - alpha_w
    curve = [round(r - shift, 2) for r in REFERENCE]
    return [curve[0]] + curve


def fill_dane(sheet, values, flags):
    for row, label in DANE_LABELS.items():
        sheet.cell(row=row, column=1, value=label)
    for row, value in values.items():
        cell = sheet.cell(row=row, column=2, value=value)
        if isinstance(value, datetime.date):
            cell.number_format = "DD.MM.YYYY"
    for key, value in flags.items():
        if value is not None:
            sheet.cell(row=FLAG_ROWS[key], column=2, value=value)
    sheet.cell(row=70, column=1, value="koniec danych")


def fill_calculation(sheet, chamber):
    sheet["A1"] = "Obliczenia: metoda komory pogłosowej (PN-EN ISO 354), V = %.1f m³" % VOLUME
    sheet["A13"], sheet["C13"], sheet["D13"] = "f [Hz]", "T1 [s]", "T2 [s]"
    for k, band in enumerate(BANDS):
        sheet.cell(row=14 + k, column=1, value=band)
        sheet.cell(row=14 + k, column=3, value=chamber.t1[k])
        sheet.cell(row=14 + k, column=4, value=chamber.t2[k])
    sheet["F48"], sheet["G48"], sheet["I48"], sheet["J48"], sheet["K48"] = (
        "f [Hz]", "alfa_s", "alfa_p", "A_T [m²]", "A_T okt. [m²]")
    for k, band in enumerate(BANDS):
        row = 49 + k
        sheet.cell(row=row, column=6, value=band)
        sheet.cell(row=row, column=7, value=chamber.alpha[k])
        sheet.cell(row=row, column=9, value=chamber.alpha_p[k // 3])
        sheet.cell(row=row, column=10, value=chamber.a[k])
        sheet.cell(row=row, column=11, value=chamber.a_octave[k // 3])
    sheet["A50"], sheet["D50"] = "f [Hz]", "T1 [s]"
    for k, band in enumerate(BANDS):
        sheet.cell(row=51 + k, column=1, value=band)
        sheet.cell(row=51 + k, column=4, value=chamber.t1[k])
    sheet["A83"], sheet["C83"], sheet["D83"] = "Temperatura [°C]", chamber.climate_empty[0], chamber.climate_sample[0]
    sheet["A91"], sheet["C91"], sheet["D91"] = "Wilgotność [%]", chamber.climate_empty[1], chamber.climate_sample[1]


def fill_rating(sheet, chamber):
    sheet["A1"] = "Wskaźnik pochłaniania dźwięku (PN-EN ISO 11654)"
    sheet["G3"], sheet["H3"] = "alfa_w", "wskaźniki kształtu"
    sheet["G4"] = chamber.alpha_w
    if chamber.shape:
        sheet["H4"] = "(%s)" % chamber.shape
    reference = reference_column(chamber.alpha_w)
    for k, band in enumerate(OCTAVES):
        sheet.cell(row=5 + k, column=1, value=band)
        sheet.cell(row=5 + k, column=3, value=chamber.alpha_p[k])
        sheet.cell(row=5 + k, column=4, value=reference[k])
    sheet["F11"], sheet["G11"] = "Klasa", chamber.absorption_class


def fill_dla(sheet, chamber):
    sheet["A1"] = "Wskaźnik DLa (PN-EN 1793-1)"
    for k, band in enumerate(BANDS):
        sheet.cell(row=3 + k, column=1, value=band)
        sheet.cell(row=3 + k, column=2, value=TRAFFIC_NOISE[k])
    sheet["I26"], sheet["J26"] = "DLa [dB]", chamber.dl_alpha
    sheet["I27"], sheet["J27"] = "Kategoria", chamber.dl_category


SHEETS = ("DANE", "Obliczenia", "Obl_wskaźnika", "DLa")
FIXED_TIME = datetime.datetime(2026, 1, 1, 0, 0, 0)


def reproducible(package):
    """The package with fixed entry times and document stamps, so that unchanged content gives an
    unchanged file."""
    stamp = FIXED_TIME.strftime("%Y-%m-%dT%H:%M:%SZ")
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(package)) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "docProps/core.xml":
                data = re.sub(rb"(<dcterms:(?:created|modified)[^>]*>)[^<]*(<)",
                              rb"\g<1>" + stamp.encode() + rb"\g<2>", data)
            entry = zipfile.ZipInfo(info.filename, date_time=FIXED_TIME.timetuple()[:6])
            entry.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(entry, data)
    return out.getvalue()


def write_results_workbook(path, chamber, dane=None, flags=None, sheets=SHEETS, mutate=None):
    """Writes a macro-enabled results workbook; `mutate(book)` may damage it afterwards."""
    book = openpyxl.Workbook()
    book.remove(book.active)
    fillers = {
        "DANE": lambda s: fill_dane(s, dane or {}, flags or {}),
        "Obliczenia": lambda s: fill_calculation(s, chamber),
        "Obl_wskaźnika": lambda s: fill_rating(s, chamber),
        "DLa": lambda s: fill_dla(s, chamber),
    }
    for name in sheets:
        fillers[name](book.create_sheet(name))
    if mutate:
        mutate(book)
    book.properties.created = FIXED_TIME
    book.properties.modified = FIXED_TIME
    buffer = io.BytesIO()
    book.save(buffer)
    temporary = path + ".xlsx"
    with open(temporary, "wb") as f:
        f.write(reproducible(buffer.getvalue()))
    save_macro_enabled(temporary, path)
