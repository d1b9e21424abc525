#!/usr/bin/env python3
"""Scores texts of the reading benchmark's documents against their truth.
Usage: score.py TRUTH.json TEXT [REFERENCE_TEXT]
Prints one line of figures: word order (share of the truth's words found in
their order), word recall, words split by a line-end hyphen, head/foot/note
lines inside a paragraph, lines per paragraph (per page), and with a reference
text (pdftotext's) the share of its words found here."""
import collections
import difflib
import json
import sys
import unicodedata


def norm(token):
    token = unicodedata.normalize("NFKC", token).lower()
    return "".join(c for c in token if c.isalnum())


def tokens_of(text):
    """(normalized token, raw token, page, line) for every word of the text."""
    out = []
    for page, page_text in enumerate(text.split("\f")):
        for line_no, line in enumerate(page_text.split("\n")):
            for raw in line.split():
                n = norm(raw)
                if n:
                    out.append((n, raw, page, line_no))
    return out


def main():
    truth = json.load(open(sys.argv[1]))
    text = open(sys.argv[2], encoding="utf-8", errors="replace").read()
    marks = {norm(m) for m in truth["marks"]}
    truth_words, truth_para = [], []
    for k, p in enumerate(truth["paragraphs"]):
        for raw in p.split():
            n = norm(raw)
            if n:
                truth_words.append(n)
                truth_para.append(k)
    out = tokens_of(text)
    words = [t[0] for t in out]
    matcher = difflib.SequenceMatcher(None, truth_words, words, autojunk=False)
    to_truth = {}
    for a, b, size in matcher.get_matching_blocks():
        for k in range(size):
            to_truth[b + k] = a + k
    order = len(to_truth) / max(1, len(truth_words))
    have = collections.Counter(words)
    want = collections.Counter(truth_words)
    recall = sum(min(c, have[w]) for w, c in want.items()) / max(1, len(truth_words))
    vocabulary = set(truth_words)
    splits = 0
    for k in range(len(out) - 1):
        a, b = out[k], out[k + 1]
        joined = a[0] + b[0]
        if joined in vocabulary and (a[0] not in vocabulary or b[0] not in vocabulary or a[1].endswith("-")):
            splits += 1
    page_of = {a: out[b][2] for b, a in to_truth.items()}
    inside = 0
    for k, t in enumerate(out):
        if t[0] not in marks:
            continue
        before = next((to_truth[j] for j in range(k - 1, -1, -1) if j in to_truth), None)
        after = next((to_truth[j] for j in range(k + 1, len(out)) if j in to_truth), None)
        # Where a paragraph goes on over a page, the page's foot and the next head come between.
        if (before is not None and after == before + 1 and truth_para[before] == truth_para[after]
                and page_of[before] == page_of[after]):
            inside += 1
    lines = collections.defaultdict(set)
    sizes = collections.Counter(truth_para)
    for b, a in to_truth.items():
        if sizes[truth_para[a]] >= 8:
            lines[(truth_para[a], out[b][2])].add(out[b][3])
    per_paragraph = sum(len(v) for v in lines.values()) / max(1, len(lines))
    figures = "order %.4f recall %.4f splits %d inside %d lines/para %.2f" % (
        order, recall, splits, inside, per_paragraph)
    if len(sys.argv) > 3:
        reference = tokens_of(open(sys.argv[3], encoding="utf-8", errors="replace").read())
        ref = collections.Counter(t[0] for t in reference)
        figures += " ref-words %.4f" % (sum(min(c, have[w]) for w, c in ref.items()) / max(1, sum(ref.values())))
        # Its words as characters: what it glued or split differently still counts as written.
        mine = collections.Counter("".join(words))
        theirs = collections.Counter("".join(t[0] for t in reference))
        figures += " ref-chars %.4f" % (sum(min(c, mine[ch]) for ch, c in theirs.items()) / max(1, sum(theirs.values())))
    print(figures)


if __name__ == "__main__":
    main()
