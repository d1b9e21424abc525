#include "pagemill/Reading.h"

#include "pagemill/ReadingLines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

namespace pagemill {
namespace {

using namespace reading;

// Below this depth of cuts a region is read as it stands: hostile pages of
// words stacked one per cut cannot make the reading quadratic.
constexpr int kMaxDepth = 24;

// ---- characters -------------------------------------------------------------

char32_t FirstChar(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return c;
    const int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n && k < static_cast<int>(s.size()); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[static_cast<size_t>(k)]) & 0x3F);
    return cp;
}

bool IsLower(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3AC && c <= 0x3CE) ||
           (c >= 0x430 && c <= 0x45F);
}

bool IsLetter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// The length of the hyphen the word ends in, after at least one letter; 0 when none.
size_t TrailingHyphen(std::string_view word) {
    for (std::string_view h : {"-", "\u2010", "\u00AD"}) {
        if (word.size() > h.size() && word.substr(word.size() - h.size()) == h &&
            IsLetter(word[word.size() - h.size() - 1]))
            return h.size();
    }
    return 0;
}

bool AllCapitals(std::string_view s) {
    if (s.size() < 2) return false;
    for (char c : s)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

std::string_view Trimmed(std::string_view s) {
    auto punct = [](char c) {
        return c == ',' || c == '.' || c == ';' || c == ':' || c == ')' || c == '(' || c == '"' || c == '\'' ||
               c == '!' || c == '?';
    };
    while (!s.empty() && punct(s.front())) s.remove_prefix(1);
    while (!s.empty() && punct(s.back())) s.remove_suffix(1);
    return s;
}

// ---- paragraphs ---------------------------------------------------------------

struct Paragraph {
    std::string text;
    double size = 0;
    bool startsFlush = false;  // the first of its column, not indented
    bool endsOpen = false;     // the last of its column, its last line full
};

class Reader {
public:
    Reader(const Words& w, bool rightToLeft) : w_(w), rightToLeft_(rightToLeft) {
        for (const PlacedWord& word : w) {
            const std::string_view t = Trimmed(word.text);
            if (t.find('-') != std::string_view::npos) compounds_.emplace(t);
        }
    }

    std::string read() {
        Ids all(w_.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
        std::vector<Ids> slabs = Slabs(w_, all);
        const double body = MedianSize(w_, all);
        std::vector<Ids> heads, feet;
        while (heads.size() < 2 && slabs.size() > 1 && StandsApart(slabs, 0, body)) {
            heads.push_back(std::move(slabs.front()));
            slabs.erase(slabs.begin());
        }
        while (feet.size() < 2 && slabs.size() > 1 && StandsApart(slabs, slabs.size() - 1, body)) {
            feet.insert(feet.begin(), std::move(slabs.back()));
            slabs.pop_back();
        }
        for (const Ids& h : heads) Alone(h);
        Ids rest;
        for (const Ids& s : slabs) rest.insert(rest.end(), s.begin(), s.end());
        read(rest, 0);
        for (const Ids& f : feet) Alone(f);
        return Written();
    }

private:
    // A running head or foot: one line of at most body size, with a gap wider
    // than a line and a half between it and the rest.
    bool StandsApart(const std::vector<Ids>& slabs, size_t k, double body) const {
        const Ids& s = slabs[k];
        double y0 = w_[s.front()].y0, y1 = y0, size = 0;
        for (int i : s) {
            y0 = std::min(y0, w_[i].y0);
            y1 = std::max(y1, w_[i].y1);
            size = std::max(size, w_[i].size);
        }
        if (y1 - y0 > 1.6 * size || size > 1.15 * body) return false;
        const Ids& other = slabs[k == 0 ? 1 : k - 1];
        double gap = 1e9;
        for (int i : other) gap = std::min(gap, k == 0 ? w_[i].y0 - y1 : y0 - w_[i].y1);
        return gap >= 1.5 * body;
    }

    void Alone(const Ids& ids) {
        std::vector<Paragraph> lines = Leaf(ids, true);
        for (Paragraph& p : lines) {
            p.startsFlush = p.endsOpen = false;
            out_.push_back(std::move(p));
        }
    }

    void read(const Ids& ids, int depth) {
        if (ids.empty()) return;
        if (depth >= kMaxDepth || ids.size() < 2) return Append(Leaf(ids, false));
        double x0 = w_[ids.front()].x0, x1 = w_[ids.front()].x1;
        for (int i : ids) {
            x0 = std::min(x0, w_[i].x0);
            x1 = std::max(x1, w_[i].x1);
        }
        const double size = MedianSize(w_, ids);
        const double minGutter = 0.7 * size;
        // Slabs that share an open column form a group; a group's open column
        // that has words on both sides is where it is cut.
        Ids pending;
        Ids group;
        std::vector<Span> open;
        auto finish = [&] {
            if (group.empty()) return;
            if (std::optional<double> cut = Cut(group, open, x0, x1, size)) {
                Append(Leaf(pending, false));
                pending.clear();
                Ids left, right;
                for (int i : group) ((w_[i].x0 + w_[i].x1) / 2 < *cut ? left : right).push_back(i);
                read(left, depth + 1);
                read(right, depth + 1);
            } else {
                pending.insert(pending.end(), group.begin(), group.end());
            }
            group.clear();
        };
        for (const Ids& slab : Slabs(w_, ids)) {
            std::vector<Span> columns = OpenColumns(w_, slab, x0, x1, minGutter);
            std::vector<Span> shared = Intersect(open, columns, minGutter);
            // Only a gap inside the region joins slabs: a margin they share is no column.
            const bool inside =
                std::any_of(shared.begin(), shared.end(), [&](const Span& g) { return g.from > x0 && g.to < x1; });
            if (!group.empty() && inside) {
                open = std::move(shared);
            } else {
                finish();
                open = std::move(columns);
            }
            group.insert(group.end(), slab.begin(), slab.end());
        }
        finish();
        Append(Leaf(pending, false));
    }

    // The widest open column inside the group with words on both sides, where
    // the sides hold enough lines that the gap cannot be spaces that line up.
    std::optional<double> Cut(const Ids& group, const std::vector<Span>& open, double x0, double x1,
                              double size) const {
        const Span* best = nullptr;
        for (const Span& s : open)
            if (s.from > x0 && s.to < x1 && (!best || s.width() > best->width())) best = &s;
        if (!best) return std::nullopt;
        const double cut = (best->from + best->to) / 2;
        Ids left, right;
        for (int i : group) ((w_[i].x0 + w_[i].x1) / 2 < cut ? left : right).push_back(i);
        if (left.empty() || right.empty()) return std::nullopt;
        if (best->width() >= 2.0 * size) return cut;
        const size_t fewer = std::min(LineCount(left), LineCount(right));
        const size_t more = std::max(LineCount(left), LineCount(right));
        // Spaces seldom line up over more than a few lines.
        if (fewer < 2 || more < 3 || (more < 6 && !Gutter(group, cut))) return std::nullopt;
        return cut;
    }

    // How many baselines the words stand on, roughly: enough to tell one line from many.
    size_t LineCount(const Ids& ids) const {
        std::vector<double> bases;
        bases.reserve(ids.size());
        for (int i : ids) bases.push_back(w_[i].baseline);
        std::sort(bases.begin(), bases.end());
        size_t lines = 1;
        for (size_t k = 1; k < bases.size(); ++k) lines += bases[k] - bases[k - 1] > 2 ? 1 : 0;
        return lines;
    }

    // Whether the lines that reach across the cut are wider apart there than
    // between their words: else the gap is spaces that happen to line up.
    bool Gutter(const Ids& group, double cut) const {
        size_t across = 0, wide = 0;
        for (const Line& line : Lines(w_, group)) {
            std::vector<double> spaces;
            double at = -1;
            for (size_t k = 1; k < line.words.size(); ++k) {
                const PlacedWord& a = w_[line.words[k - 1]];
                const PlacedWord& b = w_[line.words[k]];
                if (a.x1 <= cut && b.x0 >= cut)
                    at = b.x0 - a.x1;
                else
                    spaces.push_back(b.x0 - a.x1);
            }
            if (at < 0 || spaces.empty()) continue;
            ++across;
            if (at >= 2.0 * Median(std::move(spaces))) ++wide;
        }
        return wide * 3 >= across * 2;
    }

    // A paragraph that a column leaves open goes on at the top of the next one:
    // notes in a smaller size at the foot of the column stay after it.
    void Append(std::vector<Paragraph> paragraphs) {
        for (Paragraph& p : paragraphs) {
            Paragraph* open = nullptr;
            if (p.startsFlush) {
                for (auto it = out_.rbegin(); it != out_.rend(); ++it) {
                    if (it->endsOpen && std::abs(it->size - p.size) <= 0.15 * p.size) open = &*it;
                    if (it->endsOpen || it->size >= 0.9 * p.size) break;
                }
                // Only the last paragraph of a column is open: one that is not, is closed.
                for (Paragraph& q : out_) q.endsOpen = q.endsOpen && &q == open;
            }
            if (open) {
                Join(open->text, p.text);
                open->endsOpen = p.endsOpen;
            } else {
                out_.push_back(std::move(p));
            }
        }
    }

    // Lines of one column into paragraphs. alone: every line its own paragraph.
    std::vector<Paragraph> Leaf(const Ids& ids, bool alone) const {
        std::vector<Paragraph> paragraphs;
        if (ids.empty()) return paragraphs;
        const std::vector<Line> lines = Lines(w_, ids);
        double left = lines.front().x0, right = lines.front().x1;
        std::vector<double> pitches;
        for (size_t k = 0; k < lines.size(); ++k) {
            left = std::min(left, lines[k].x0);
            right = std::max(right, lines[k].x1);
            if (k > 0) pitches.push_back(lines[k].baseline - lines[k - 1].baseline);
        }
        const double pitch = pitches.size() >= 2 ? Median(pitches) : 0;
        std::vector<size_t> lastLine;
        std::vector<double> sizes;
        for (size_t k = 0; k < lines.size(); ++k) {
            sizes.push_back(lines[k].size);
            const Line& line = lines[k];
            std::string text = Text(line);
            if (k == 0 || alone || Breaks(lines, k, left, right, pitch)) {
                Paragraph p;
                p.text = std::move(text);
                p.size = line.size;
                p.startsFlush = k == 0 && line.x0 <= left + 0.3 * line.size;
                paragraphs.push_back(std::move(p));
                lastLine.push_back(k);
            } else {
                Join(paragraphs.back().text, text);
                lastLine.back() = k;
            }
        }
        if (alone) return paragraphs;
        // The column's last paragraph of text, before any notes at its foot.
        const double size = Median(std::move(sizes));
        size_t j = paragraphs.size() - 1;
        while (j > 0 && paragraphs[j].size < 0.9 * size) --j;
        Paragraph& p = paragraphs[j];
        const Line& last = lines[lastLine[j]];
        const char end = p.text.empty() ? '.' : p.text.back();
        p.endsOpen = TrailingHyphen(p.text) > 0 || (lastLine[j] > 0 && last.x1 >= right - last.size && end != '.' &&
                                                    end != ':' && end != '!' && end != '?');
        return paragraphs;
    }

    // Whether line k starts a paragraph of its own.
    bool Breaks(const std::vector<Line>& lines, size_t k, double left, double right, double pitch) const {
        const Line& prev = lines[k - 1];
        const Line& line = lines[k];
        if (std::abs(line.size - prev.size) > 0.15 * std::max(line.size, prev.size)) return true;
        if (TrailingHyphen(w_[prev.words.back()].text) > 0) return false;
        const double step = line.baseline - prev.baseline;
        if (pitch > 0 ? step > 1.3 * pitch + 0.5 : step > 2.0 * line.size) return true;
        // The next line's first word would have fitted: the line ended by choice.
        const PlacedWord& first = w_[line.words.front()];
        if (prev.x1 + 0.35 * prev.size + (first.x1 - first.x0) < right - 0.5 * prev.size) return true;
        // A first line indented where the line after it is not.
        if (line.x0 - prev.x0 > 0.7 * line.size && line.x0 > left + 0.7 * line.size) {
            if (k + 1 == lines.size() || lines[k + 1].x0 < line.x0 - 0.35 * line.size) return true;
        }
        return false;
    }

    std::string Text(const Line& line) const {
        std::string text;
        for (size_t k = 0; k < line.words.size(); ++k) {
            const PlacedWord& word = w_[line.words[Visual(line, k)]];
            if (k > 0) {
                const PlacedWord& before = w_[line.words[Visual(line, k - 1)]];
                const double gap = word.x0 - before.x1;
                const bool space = before.next == line.words[Visual(line, k)]
                                       ? before.spaceAfter
                                       : gap > 0.12 * std::min(before.size, word.size) || gap < -0.5 * word.size;
                if (space) text += ' ';
            }
            text += word.text;
        }
        return text;
    }

    // Where the k-th word read stands in the line. On a right-to-left page the
    // line runs mirrored, so a run of left-to-right words is taken back to front.
    size_t Visual(const Line& line, size_t k) const {
        if (!rightToLeft_ || w_[line.words[k]].rightToLeft) return k;
        size_t first = k, last = k;
        while (first > 0 && !w_[line.words[first - 1]].rightToLeft) --first;
        while (last + 1 < line.words.size() && !w_[line.words[last + 1]].rightToLeft) ++last;
        return first + last - k;
    }

    // Appends a line to a paragraph: a hyphen that split a word is removed.
    void Join(std::string& text, std::string_view next) const {
        const size_t hyphen = TrailingHyphen(text);
        if (hyphen == 0 || next.empty()) {
            if (!text.empty() && !next.empty()) text += ' ';
            text += next;
            return;
        }
        const size_t wordStart = text.find_last_of(' ') == std::string::npos ? 0 : text.find_last_of(' ') + 1;
        const std::string_view nextWord = next.substr(0, next.find(' '));
        const std::string compound = text.substr(wordStart) + std::string(nextWord);
        // Kept where the word is hyphenated anyway (seen so on the page), or goes on
        // in capitals or digits after a word that is not in capitals.
        const std::string_view before(text.data() + wordStart, text.size() - hyphen - wordStart);
        const bool capitals = AllCapitals(before) && AllCapitals(Trimmed(nextWord));
        const bool keep =
            (!IsLower(FirstChar(next)) && !capitals) || compounds_.count(std::string(Trimmed(compound))) > 0;
        if (!keep) text.erase(text.size() - hyphen);
        text += next;
    }

    std::string Written() const {
        std::string text;
        for (const Paragraph& p : out_) {
            if (p.text.empty()) continue;
            text += p.text;
            text += "\n\n";
        }
        return text;
    }

    const Words& w_;
    const bool rightToLeft_;
    std::unordered_set<std::string> compounds_;  // hyphenated words seen whole on the page
    std::vector<Paragraph> out_;
};

}  // namespace

std::string ReadingText(const std::vector<PlacedWord>& words, bool rightToLeftPage) {
    if (words.empty()) return std::string();
    if (!rightToLeftPage) return Reader(words, false).read();
    // Read in a mirror: columns, lines and the margins of paragraphs all turn round.
    Words mirrored = words;
    for (size_t k = 0; k < mirrored.size(); ++k) {
        mirrored[k].x0 = -words[k].x1;
        mirrored[k].x1 = -words[k].x0;
        mirrored[k].next = -1;  // poppler's order within a line is left to right
    }
    return Reader(mirrored, true).read();
}

}  // namespace pagemill
