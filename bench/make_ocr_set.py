#!/usr/bin/env python3
"""Writes the OCR triage benchmark's documents into a folder, by our own tools only.

  nowriting/  pages with ink but no scanned writing: photographs (ImageMagick
              noise, plasma and shapes as JPEG), shadings (PDF shading objects)
              and gradient pictures, vector drawings, logos, forms with a few
              words, born-digital text (LaTeX and plain PDF text)
  scans/      printed text rasterised at 150-600 dpi and wrapped by img2pdf: English
              from LaTeX, Russian and Greek from ImageMagick; each with NAME.truth
              (the words printed) and, for the other scripts, the language in NAME.lang
  hard/       scans the triage finds hard, each with NAME.truth, to look at by hand:
              dense print at 75-150 dpi and in low contrast, under uneven light, on
              coloured paper, beside a photograph; a photograph with a caption, and
              with words over it

Usage: make_ocr_set.py FOLDER
"""
import os
import random
import subprocess
import sys
import zlib

out = sys.argv[1]
rnd = random.Random(7)
for sub in ("nowriting", "scans", "tmp"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)
tmp = os.path.join(out, "tmp")


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def pdf(path, pages, resources="", extra_objects=()):
    """A PDF of letter pages: pages are content streams; resources one dictionary for all."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    objects += list(extra_objects)
    kids = []
    for content in pages:
        data = zlib.compress(content.encode("latin-1"))
        objects.append("<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data.decode("latin-1") +
                       "\nendstream")
        stream = len(objects)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> %s >> "
                       "/Contents %d 0 R >>" % (resources, stream))
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))
    body = "%PDF-1.5\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(body.encode("latin-1")))
        body += "%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    xref = len(body.encode("latin-1"))
    body += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    body += "".join("%010d 00000 n \n" % o for o in offsets)
    body += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(body.encode("latin-1"))


def img2pdf(images, path, dpi=None):
    args = ["img2pdf"] + images + ["-o", path]
    if dpi:
        args[1:1] = ["--imgsize", "%ddpix%ddpi" % (dpi, dpi)]
    run(*args)


def nowriting(name):
    return os.path.join(out, "nowriting", name + ".pdf")


# Photographs: noise, plasma, blurred shapes, in colour and grey, 1 to 3 pages.
for i in range(24):
    images = []
    for p in range(1 + i % 3):
        w, h = rnd.choice([(1600, 1200), (1200, 1600), (2000, 1500), (1024, 768)])
        kind = i % 4
        img = os.path.join(tmp, "photo%d-%d.jpg" % (i, p))
        if kind == 0:
            run("convert", "-size", "%dx%d" % (w, h), "-seed", str(i * 10 + p), "plasma:fractal", "-blur", "0x2",
                "-quality", "85", img)
        elif kind == 1:
            run("convert", "-size", "%dx%d" % (w, h), "-seed", str(i * 10 + p), "xc:gray50", "+noise", "Random",
                "-blur", "0x%d" % (3 + p), "-quality", "85", img)
        elif kind == 2:
            draw = []
            for _ in range(40):
                x, y, r = rnd.randrange(w), rnd.randrange(h), rnd.randrange(20, 300)
                draw += ["-fill", "rgb(%d,%d,%d)" % (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)),
                         "-draw", "circle %d,%d %d,%d" % (x, y, x + r, y)]
            run("convert", "-size", "%dx%d" % (w, h), "gradient:skyblue-darkgreen", *draw, "-blur", "0x4",
                "-quality", "85", img)
        else:
            run("convert", "-size", "%dx%d" % (w, h), "-seed", str(i * 10 + p), "plasma:", "-colorspace", "gray",
                "-quality", "80", img)
        images.append(img)
    img2pdf(images, nowriting("photo%02d" % i))

# Shadings: axial and radial shading objects; gradient pictures.
for i in range(10):
    kind = 2 + i % 2
    coords = "[0 0 612 792]" if kind == 2 else "[306 396 0 306 396 %d]" % (300 + 40 * i)
    shading = ("<< /ShadingType %d /ColorSpace /DeviceRGB /Coords %s /Extend [true true] /Function << /FunctionType 2 "
               "/Domain [0 1] /C0 [%.2f %.2f %.2f] /C1 [%.2f %.2f %.2f] /N 1 >> >>" %
               ((kind, coords) + tuple(rnd.random() for _ in range(6))))
    pdf(nowriting("shading%02d" % i), ["/Sh1 sh\n"], "/Shading << /Sh1 4 0 R >>", [shading])
for i in range(6):
    img = os.path.join(tmp, "gradient%d.png" % i)
    run("convert", "-size", "1275x1650", "gradient:%s" % rnd.choice(["white-black", "navy-gold", "red-blue",
                                                                    "gray90-gray10"]), img)
    img2pdf([img], nowriting("gradient%02d" % i), 150)


# Vector drawings: lines, curves, filled polygons, a chart.
def drawing(seed):
    r = random.Random(seed)
    ops = ["1 w"]
    for _ in range(r.randrange(30, 120)):
        ops.append("%.2f %.2f %.2f RG %.2f %.2f %.2f rg" % tuple(r.random() for _ in range(6)))
        x, y = r.uniform(40, 570), r.uniform(40, 750)
        if r.random() < 0.5:
            ops.append("%.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c S" %
                       (x, y, x + r.uniform(-99, 99), y + r.uniform(-99, 99), x + r.uniform(-99, 99),
                        y + r.uniform(-99, 99), x + r.uniform(-150, 150), y + r.uniform(-150, 150)))
        else:
            pts = [(x + r.uniform(-80, 80), y + r.uniform(-80, 80)) for _ in range(r.randrange(3, 7))]
            ops.append("%.1f %.1f m " % pts[0] + " ".join("%.1f %.1f l" % p for p in pts[1:]) + " h B")
    return "\n".join(ops) + "\n"


for i in range(15):
    pdf(nowriting("drawing%02d" % i), [drawing(100 + i)])
# Bar charts without labels.
for i in range(5):
    bars = "".join("%.2f %.2f %.2f rg %d 100 30 %d re f\n" % (rnd.random(), rnd.random(), rnd.random(), 80 + 45 * b,
                                                            rnd.randrange(50, 600)) for b in range(10))
    pdf(nowriting("chart%02d" % i), ["0 G 2 w 70 90 m 70 720 l S 70 90 m 540 90 l S\n" + bars])

# Logos: a vector emblem and a small picture, alone on the page.
for i in range(10):
    cx, cy = 306, 600
    star = " ".join("%.1f %.1f l" % (cx + (60 if k % 2 == 0 else 25) * __import__("math").cos(k * 3.14159 / 5),
                                     cy + (60 if k % 2 == 0 else 25) * __import__("math").sin(k * 3.14159 / 5))
                    for k in range(1, 10))
    content = "0.8 0.1 0.1 rg %d %d m %s h f\n" % (cx + 60, cy, star)
    content += "0.1 0.2 0.7 rg 256 480 100 40 re f\n"
    if i % 2:
        img = os.path.join(tmp, "logo%d.png" % i)
        run("convert", "-size", "300x300", "xc:white", "-fill", "orange", "-draw", "circle 150,150 150,20",
            "-fill", "white", "-draw", "circle 150,150 150,80", img)
        img2pdf([img], nowriting("logo%02d" % i), 600)
    else:
        pdf(nowriting("logo%02d" % i), [content])


# Forms: boxes and rules with a few words of real text.
def text(x, y, size, s):
    return "BT /F1 %d Tf %d %d Td (%s) Tj ET\n" % (size, x, y, s)


for i in range(10):
    c = "0 G 0.8 w\n"
    labels = ["Name", "Date", "Signature", "Address", "Total", "Account", "Reference"]
    for k, label in enumerate(rnd.sample(labels, 4)):
        y = 680 - 70 * k
        c += text(72, y + 6, 10, label) + "150 %d 380 24 re S\n" % y
    c += "72 300 468 150 re S 72 250 m 540 250 l S\n"
    pdf(nowriting("form%02d" % i), [c])

# Born-digital text: plain PDF text and LaTeX.
words = ("the of and to in is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her she there one all we their been has when who will more no if out so said what up its "
         "about into than them can only other new some could time these two may then do first any my now such").split()


def sentence(n):
    return " ".join(rnd.choice(words) for _ in range(n))


for i in range(8):
    pages = []
    for p in range(1 + i % 2):
        pages.append("".join(text(72, 720 - 16 * k, 11, sentence(12)) for k in range(40)))
    pdf(nowriting("text%02d" % i), pages)
latex_body = r"""\documentclass[11pt]{article}\usepackage[margin=1in]{geometry}\begin{document}
\section*{Report %d}
%s
\end{document}
"""
for i in range(8):
    tex = os.path.join(tmp, "born%d.tex" % i)
    with open(tex, "w") as f:
        f.write(latex_body % (i, "\n\n".join(sentence(60) + "." for _ in range(6 + i))))
    run("pdflatex", "-interaction=batchmode", "-output-directory", tmp, tex)
    os.replace(os.path.join(tmp, "born%d.pdf" % i), nowriting("latex%02d" % i))

# Scans: English from LaTeX at several sizes and resolutions.
dpis = [150, 200, 300, 400, 600]
for i in range(15):
    size = [10, 11, 12][i % 3]
    paragraphs = [sentence(50) + "." for _ in range(4 + i % 4)]
    tex = os.path.join(tmp, "scan%d.tex" % i)
    with open(tex, "w") as f:
        f.write((r"\documentclass[%dpt]{article}\usepackage[margin=1in]{geometry}\pagestyle{empty}\begin{document}" %
                 size) + "\n\n".join(paragraphs) + r"\end{document}")
    run("pdflatex", "-interaction=batchmode", "-output-directory", tmp, tex)
    dpi = dpis[i % len(dpis)]
    base = os.path.join(tmp, "scan%d" % i)
    run("pdftoppm", "-r", str(dpi), "-gray", "-png", base + ".pdf", base)
    pngs = sorted(p for p in os.listdir(tmp) if p.startswith("scan%d-" % i) and p.endswith(".png"))
    name = os.path.join(out, "scans", "eng%02d-%ddpi" % (i, dpi))
    img2pdf([os.path.join(tmp, p) for p in pngs], name + ".pdf", dpi)
    with open(name + ".truth", "w") as f:
        f.write("\n".join(paragraphs) + "\n")

# Russian and Greek from ImageMagick, drawn at the resolution of the scan.
other = {
    "rus": ["съешь же ещё этих мягких французских булок да выпей чаю",
            "широкая электрификация южных губерний даст мощный толчок",
            "в чащах юга жил бы цитрус да но фальшивый экземпляр"],
    "ell": ["ξεσκεπάζω την ψυχοφθόρα βδελυγμία",
            "η γρήγορη καφέ αλεπού πηδάει πάνω από τον τεμπέλη σκύλο",
            "ταχίστη αλώπηξ βαφής ψημένη γη δρασκελίζει"],
}
for lang, lines in other.items():
    for i, dpi in enumerate([200, 300, 400]):
        w, h = int(8.5 * dpi), int(5 * dpi)
        args = ["convert", "-size", "%dx%d" % (w, h), "-density", str(dpi), "xc:white", "-font", "DejaVu-Sans",
                "-pointsize", "12", "-fill", "black"]
        chosen = [lines[(i + k) % len(lines)] for k in range(len(lines))] * 2
        for k, line in enumerate(chosen):
            args += ["-annotate", "+%d+%d" % (dpi, dpi + k * dpi // 3), line]
        img = os.path.join(tmp, "%s%d.png" % (lang, i))
        run(*(args + [img]))
        name = os.path.join(out, "scans", "%s%02d-%ddpi" % (lang, i, dpi))
        img2pdf([img], name + ".pdf", dpi)
        with open(name + ".truth", "w") as f:
            f.write("\n".join(chosen) + "\n")
        with open(name + ".lang", "w") as f:
            f.write(lang + "\n")

# Hard cases, for looking at the triage by hand (the bench does not time them):
# dense print scanned at 75-150 dpi, in low contrast, under uneven light, on
# coloured paper, beside and under a photograph. Each with NAME.truth.
os.makedirs(os.path.join(out, "hard"), exist_ok=True)


def dense_page(dpi, pt, lines):
    """A page of print filling the paper to half-inch margins, grey at dpi; its text."""
    pitch = dpi * pt * 12 // (72 * 10)
    chosen = [sentence(22) for _ in range(lines)]
    args = ["convert", "-size", "%dx%d" % (dpi * 17 // 2, dpi * 11), "-density", str(dpi), "xc:white", "-font",
            "DejaVu-Serif", "-fill", "black", "-pointsize", str(pt)]
    for k, line in enumerate(chosen):
        args += ["-annotate", "+%d+%d" % (dpi // 2, dpi // 2 + k * pitch), line]
    img = os.path.join(tmp, "dense%d.png" % dpi)
    run(*(args + ["-colorspace", "gray", img]))
    return img, chosen


def hard(name, dpi, img, chosen, *convert):
    jpg = os.path.join(tmp, name + ".jpg")
    run("convert", img, *convert, "-quality", "75", jpg)
    img2pdf([jpg], os.path.join(out, "hard", name + ".pdf"), dpi)
    with open(os.path.join(out, "hard", name + ".truth"), "w") as f:
        f.write("\n".join(chosen) + "\n")


for dpi in (75, 100, 150):
    img, chosen = dense_page(dpi, 10, 50)
    hard("dense-%ddpi" % dpi, dpi, img, chosen)
    hard("dense-low-%ddpi" % dpi, dpi, img, chosen, "+level", "40%,70%")
img, chosen = dense_page(200, 10, 50)
colour = ["-colorspace", "sRGB", "-type", "TrueColor"]
hard("lit-200dpi", 200, img, chosen, "(", "-size", "1700x2200", "gradient:white-gray55", "-rotate", "30", "-gravity",
     "center", "-extent", "1700x2200", ")", "-compose", "multiply", "-composite")
hard("vignette-200dpi", 200, img, chosen, "(", "-size", "1700x2200", "radial-gradient:white-gray40", ")", "-compose",
     "multiply", "-composite")
hard("pink-200dpi", 200, img, chosen, *colour, "(", "+clone", "-fill", "rgb(255,200,210)", "-colorize", "100", ")",
     "-compose", "multiply", "-composite")
hard("sepia-200dpi", 200, img, chosen, *colour, "-sepia-tone", "80%")
hard("beside-photo-200dpi", 200, img, chosen, *colour, "(", "-size", "900x1000", "-seed", "21", "plasma:fractal",
     "-blur", "0x2", ")", "-geometry", "+700+400", "-composite")
caption = [sentence(10) for _ in range(3)]
photo = os.path.join(tmp, "captioned.png")
run("convert", "-size", "1275x1100", "-seed", "9", "plasma:fractal", "-blur", "0x2", photo)
hard("caption-150dpi", 150, photo, caption, "-background", "white", "-extent", "1275x1650", "-font", "DejaVu-Sans",
     "-fill", "black", "-pointsize", "11", "-density", "150",
     *sum((["-annotate", "+150+%d" % (1200 + 40 * k), line] for k, line in enumerate(caption)), []))
over = [sentence(4) for _ in range(4)]
hard("over-photo-150dpi", 150, photo, over, "-extent", "1275x1650", "-font", "DejaVu-Sans-Bold", "-pointsize", "28",
     "-density", "150", "-fill", "white", "-stroke", "black",
     *sum((["-annotate", "+100+%d" % (300 + 150 * k), line] for k, line in enumerate(over)), []))

subprocess.run(["rm", "-rf", tmp], check=True)
