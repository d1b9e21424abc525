#!/usr/bin/env python3
"""Small PDFs of Helvetica text for the benchmarks, one line a page.
As a program: textpdf.py OUT LINE... writes a page a LINE into OUT."""
import sys


def text_pdf(lines):
    """The bytes of a PDF whose pages each show one of lines (plain ASCII, no parentheses)."""
    pages = len(lines)
    kids = " ".join("%d 0 R" % (4 + 2 * p) for p in range(pages))
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for p, line in enumerate(lines):
        text = "BT /F1 12 Tf 72 720 Td (%s) Tj ET" % line
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                    " /Resources << /Font << /F1 3 0 R >> >> >>" % (5 + 2 * p))
        objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i, o)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    for o in offsets:
        out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
    return out


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(text_pdf(sys.argv[2:]))
