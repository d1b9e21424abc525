#!/usr/bin/env python3
"""Makes the reading benchmark's documents: LaTeX articles at one to three
columns from licence texts found on the machine, and LibreOffice documents at
one and two columns in English, Greek, Russian and Hebrew (made-up words of
those alphabets), each with its truth (the paragraphs in reading order, as
JSON). Usage: make_docs.py OUTDIR"""
import json
import os
import random
import re
import shutil
import subprocess
import sys

LICENCES = "/usr/share/common-licenses"
# (name, licence, columns, gutter in pt)
LAYOUTS = [
    ("one-gpl3", "GPL-3", 1, 0),
    ("one-apache", "Apache-2.0", 1, 0),
    ("two-gpl3-10pt", "GPL-3", 2, 10),
    ("two-mpl-10pt", "MPL-2.0", 2, 10),
    ("two-apache-18pt", "Apache-2.0", 2, 18),
    ("two-lgpl-2pc", "LGPL-2.1", 2, 24),
    ("two-gfdl-12pt", "GFDL-1.3", 2, 12),
    ("three-gpl3-10pt", "GPL-3", 3, 10),
    ("three-mpl-18pt", "MPL-2.0", 3, 18),
    ("three-apache-12pt", "Apache-2.0", 3, 12),
]
# LibreOffice documents: (name, source, columns, language); a source of
# "greek", "cyrillic" or "hebrew" is made-up words of that alphabet.
WRITER = [
    ("lo-two-apache", "Apache-2.0", 2, "en"),
    ("lo-one-mpl", "MPL-2.0", 1, "en"),
    ("lo-two-greek", "greek", 2, "el"),
    ("lo-one-cyrillic", "cyrillic", 1, "ru"),
    ("lo-two-cyrillic", "cyrillic", 2, "ru"),
    ("lo-one-hebrew", "hebrew", 1, "he"),
    ("lo-two-hebrew", "hebrew", 2, "he"),
]
ALPHABETS = {"greek": (0x3B1, 0x3C9), "cyrillic": (0x430, 0x44F), "hebrew": (0x5D0, 0x5EA)}
MAX_WORDS = 3000
# Words of running heads, feet and notes: not prose, left out of the truth.
MARKS = ("HEADMARK", "FOOTMARK", "NOTEMARK")


def paragraphs(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    out, words = [], 0
    for block in re.split(r"\n\s*\n", text):
        line = " ".join(block.split())
        line = re.sub(r"[^A-Za-z0-9 .,;:()!?'-]", " ", line)
        line = re.sub(r"-{2,}", " ", line)
        line = re.sub(r"(^| )-+( |$)", " ", line)
        line = " ".join(line.split())
        if len(line) < 2:
            continue
        out.append(line)
        words += len(line.split())
        if words >= MAX_WORDS:
            break
    return out


def latex(paras, columns, gutter):
    cls = "[twocolumn]" if columns == 2 else ""
    head = [
        r"\documentclass%s{article}" % cls,
        r"\usepackage{multicol}\usepackage{fancyhdr}",
        r"\usepackage[margin=2cm]{geometry}",
        r"\setlength{\columnsep}{%dpt}" % max(gutter, 1),
        r"\pagestyle{fancy}\fancyhf{}\lhead{HEADMARK Licence text}\rhead{\thepage}",
        r"\cfoot{FOOTMARK \thepage}\renewcommand{\headrulewidth}{0pt}",
        # Notes without marks: a mark's digit glued to a word is no word of the truth.
        r"\renewcommand{\thefootnote}{}",
        r"\begin{document}",
    ]
    body = []
    notes = 0
    for k, p in enumerate(paras):
        words = p.split()
        if len(words) <= 8 and not p.endswith("."):
            body.append(r"\section*{%s}" % p)
            continue
        if k % 7 == 3 and len(words) > 20:
            notes += 1
            p = p + r"\footnote{NOTEMARK %d}" % notes
        body.append(p + "\n")
    if columns == 3:
        body = [r"\begin{multicols}{3}"] + body + [r"\end{multicols}"]
    return "\n".join(head + body + [r"\end{document}"]) + "\n"


def made_up(alphabet, seed):
    rng = random.Random(seed)
    lo, hi = ALPHABETS[alphabet]
    paras = []
    for k in range(40):
        if k % 6 == 0:
            paras.append(" ".join(word(rng, lo, hi) for _ in range(3)))
            continue
        words = [word(rng, lo, hi) for _ in range(rng.randint(30, 90))]
        paras.append(" ".join(words) + ".")
    return paras


def word(rng, lo, hi):
    return "".join(chr(rng.randint(lo, hi)) for _ in range(rng.randint(2, 9)))


def fodt(paras, columns, language):
    esc = lambda t: t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    rtl = ' style:writing-mode="rl-tb"' if language == "he" else ""
    body = []
    for p in paras:
        if len(p.split()) <= 8 and not p.endswith("."):
            body.append('<text:h text:outline-level="2" text:style-name="H">%s</text:h>' % esc(p))
        else:
            body.append("<text:p>%s</text:p>" % esc(p))
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph"><style:paragraph-properties fo:text-align="justify"%s/>
<style:text-properties style:font-name="DejaVu Serif" fo:font-size="10pt" fo:language="%s"/></style:default-style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties fo:margin-top="8pt" fo:margin-bottom="4pt"/>
<style:text-properties fo:font-size="13pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties%s fo:page-width="21cm"
 fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm">
<style:columns fo:column-count="%d" fo:column-gap="0.6cm"/></style:page-layout-properties>
<style:header-style><style:header-footer-properties fo:margin-bottom="0.8cm"/></style:header-style>
<style:footer-style><style:header-footer-properties fo:margin-top="0.8cm"/></style:footer-style></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p>HEADMARK Running head</text:p></style:header>
<style:footer><text:p>FOOTMARK <text:page-number text:select-page="current"/></text:p></style:footer>
</style:master-page></office:master-styles>
<office:body><office:text>
%s
</office:text></office:body></office:document>
""" % (rtl, language, rtl, columns, "\n".join(body))


def writer_documents(out):
    if not shutil.which("soffice"):
        return
    made = []
    for name, source, columns, language in WRITER:
        if source in ALPHABETS:
            paras = made_up(source, name)
        elif os.path.exists(os.path.join(LICENCES, source)):
            paras = paragraphs(os.path.join(LICENCES, source))
        else:
            continue
        with open(os.path.join(out, name + ".fodt"), "w", encoding="utf-8") as f:
            f.write(fodt(paras, columns, language))
        with open(os.path.join(out, name + ".truth.json"), "w") as f:
            json.dump({"paragraphs": paras, "marks": list(MARKS)}, f)
        made.append(os.path.join(out, name + ".fodt"))
    profile = "file://" + os.path.join(os.path.abspath(out), ".lo-profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                    "--outdir", out] + made, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    for f in made:
        os.remove(f)
    shutil.rmtree(os.path.join(out, ".lo-profile"), ignore_errors=True)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, licence, columns, gutter in LAYOUTS:
        source = os.path.join(LICENCES, licence)
        if not os.path.exists(source):
            continue
        paras = paragraphs(source)
        tex = os.path.join(out, name + ".tex")
        with open(tex, "w") as f:
            f.write(latex(paras, columns, gutter))
        for _ in range(2):
            subprocess.run(["pdflatex", "-interaction=batchmode", "-output-directory", out, tex],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        with open(os.path.join(out, name + ".truth.json"), "w") as f:
            json.dump({"paragraphs": paras, "marks": list(MARKS)}, f)
        for ext in (".aux", ".log", ".tex"):
            try:
                os.remove(os.path.join(out, name + ext))
            except OSError:
                pass
    writer_documents(out)


if __name__ == "__main__":
    main()
