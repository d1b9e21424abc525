#!/usr/bin/env python3
"""Makes the reading benchmark's documents: LaTeX articles at one to three
columns from licence texts found on the machine, each with its truth (the
paragraphs in reading order, as JSON). Usage: make_docs.py OUTDIR"""
import json
import os
import re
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


if __name__ == "__main__":
    main()
