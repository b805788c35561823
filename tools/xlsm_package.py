"""Turns a workbook package that openpyxl saved as .xlsx into a macro-enabled .xlsm.

An .xlsm is an .xlsx package whose workbook part has the macro-enabled content type; openpyxl
always writes the plain one. Shared by the scripts that write example and fixture workbooks.
"""

import os
import zipfile

PLAIN = b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
MACRO_ENABLED = b"application/vnd.ms-excel.sheet.macroEnabled.main+xml"


def save_macro_enabled(source, target):
    """Writes `target` from the package `source` with the macro-enabled type, then removes `source`."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(PLAIN, MACRO_ENABLED)
            dst.writestr(item, data)
    os.remove(source)
