#!/usr/bin/env python3
"""Stands in for lualatex in tests of control flow, locks, names and faults, where what TeX would make
of the templates does not matter: it takes the engine's arguments, writes a small valid PDF named after
the job in the output directory (one page per card a card run lists in "<job>.cards", whose pages it
accounts for in "<job>.pages", as the card document does) and the engine's log and aux files beside it.
SONAVEL_STUB_FAIL=<text> makes a run fail like a TeX error when the text occurs in its document's
name or in one of its cards' settings: it prints "<document>:1: ..." and writes no PDF."""
import os
import sys


def argument(name):
    arguments = sys.argv[1:]
    return arguments[arguments.index(name) + 1] if name in arguments else ""


def read(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except OSError:
        return None


def pdf(pages):
    """A PDF with one page per text, each showing its text in Helvetica."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for text in pages:
        escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        stream = f"BT /F1 12 Tf 72 720 Td ({escaped}) Tj ET".encode("latin-1", "replace")
        objects.append(f"<< /Length {len(stream)} >>\nstream\n".encode() + stream + b"\nendstream")
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {len(objects)} 0 R "
                       f"/Resources << /Font << /F1 3 0 R >> >> >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    out = bytearray(b"%PDF-1.5\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + (body if isinstance(body, bytes) else body.encode()) + b"\nendobj\n"
    start = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{offset:010d} 00000 n \n".encode() for offset in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{start}\n%%EOF\n".encode()
    return bytes(out)


def main():
    output = argument("-output-directory")
    job = argument("-jobname")
    document = sys.argv[-1]
    listed = read(os.path.join(output, job + ".cards"))
    cards = [name for name in (listed or "").splitlines() if name]
    settings = [read(os.path.join(output, name)) or "" for name in cards]
    failure = os.environ.get("SONAVEL_STUB_FAIL", "")
    with open(os.path.join(output, job + ".log"), "w", encoding="utf-8") as log:
        log.write(f"stub engine: {document}\n")
    with open(os.path.join(output, job + ".aux"), "w", encoding="utf-8") as aux:
        aux.write("\\relax\n")
    if failure and (failure in os.path.basename(document) or any(failure in text for text in settings)):
        print(f"{document}:1: Stub failure: {failure}")
        return 1
    if listed is not None:
        with open(os.path.join(output, job + ".pages"), "w", encoding="utf-8") as pages:
            for page, name in enumerate(cards, start=1):
                pages.write(f"{page}\t{page}\t{name}\t\t{name}\t\t\t\n")
    texts = [f"{os.path.basename(document)} {name}" for name in cards] or [os.path.basename(document)]
    with open(os.path.join(output, job + ".pdf"), "wb") as file:
        file.write(pdf(texts))
    print(f"Output written on {job}.pdf")
    return 0


sys.exit(main())
