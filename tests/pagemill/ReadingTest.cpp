// Reading text: pages of words placed as a typesetter places them, read in
// the order a person reads them, against the text they were set from.
#include "pagemill/PageMill.h"
#include "pagemill/Reading.h"
#include "tests/pagemill/PdfWriter.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pagemill::PlacedWord;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

// One line of words from x on the baseline y, each character half the size
// wide, words a third of the size apart unless space is given.
struct Set {
    double x, y;
    std::string text;
    double size = 10;
    double space = 0;
};

std::vector<PlacedWord> Place(const std::vector<Set>& lines) {
    std::vector<PlacedWord> words;
    for (const Set& line : lines) {
        double x = line.x;
        std::istringstream in(line.text);
        int previous = -1;
        for (std::string word; in >> word;) {
            PlacedWord w;
            w.x0 = x;
            w.x1 = x + 0.5 * line.size * static_cast<double>(word.size());
            w.y0 = line.y - 0.8 * line.size;
            w.y1 = line.y + 0.2 * line.size;
            w.baseline = line.y;
            w.size = line.size;
            w.text = word;
            if (previous >= 0) words[static_cast<size_t>(previous)].next = static_cast<int>(words.size());
            previous = static_cast<int>(words.size());
            x = w.x1 + (line.space > 0 ? line.space : line.size / 3);
            words.push_back(std::move(w));
        }
    }
    return words;
}

// Lines of a column, at most `width` characters, that make up paragraphs of
// these words, each paragraph's first line indented by two characters.
std::vector<Set> Column(double x, double y, const std::vector<std::string>& paragraphs, size_t width,
                        double pitch = 12) {
    std::vector<Set> lines;
    for (const std::string& p : paragraphs) {
        std::istringstream in(p);
        std::string line;
        bool first = true;
        auto put = [&] {
            lines.push_back({first ? x + 10 : x, y, line});
            y += pitch;
            line.clear();
            first = false;
        };
        for (std::string word; in >> word;) {
            if (!line.empty() && line.size() + 1 + word.size() > width - (first ? 2 : 0)) put();
            line += (line.empty() ? "" : " ") + word;
        }
        put();
    }
    return lines;
}

std::vector<Set> operator+(std::vector<Set> a, const std::vector<Set>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string kLeftA = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho";
const std::string kLeftB = "sigma tau upsilon phi chi psi omega first second third fourth fifth sixth seventh";
const std::string kRightA = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
const std::string kRightB = "red orange yellow green blue indigo violet black white grey brown pink cyan";

struct PageCase {
    const char* name;
    std::vector<Set> lines;
    std::string expected;
};

class Reading : public testing::TestWithParam<PageCase> {};

TEST_P(Reading, GivesTheTextThePageWasSetFrom) {
    EXPECT_EQ(pagemill::ReadingText(Place(GetParam().lines)), GetParam().expected);
}

const std::vector<Set> kTwoColumns =
    Column(50, 100, {kLeftA, kLeftB}, 24) + Column(50 + 24 * 5 + 12, 100, {kRightA, kRightB}, 24);

INSTANTIATE_TEST_SUITE_P(
    Pages, Reading,
    testing::Values(
        // Side by side on the same baselines, 12 points apart: one column, then the other.
        PageCase{"two_columns", kTwoColumns, kLeftA + "\n\n" + kLeftB + "\n\n" + kRightA + "\n\n" + kRightB + "\n\n"},
        // A title across both columns is read before them.
        PageCase{"title_across",
                 std::vector<Set>{{60, 70, "A title that spans the gutter of the page", 14}} + kTwoColumns,
                 "A title that spans the gutter of the page\n\n" + kLeftA + "\n\n" + kLeftB + "\n\n" + kRightA +
                     "\n\n" + kRightB + "\n\n"},
        // A running head and a page number, far from the text, stand apart at the top and the bottom,
        // even when the head's gap lines up with the gutter.
        PageCase{"head_and_foot",
                 std::vector<Set>{{50, 60, "Journal of Tests", 9}, {230, 60, "7", 9}} + kTwoColumns +
                     std::vector<Set>{{150, 400, "page 7", 9}},
                 "Journal of Tests 7\n\n" + kLeftA + "\n\n" + kLeftB + "\n\n" + kRightA + "\n\n" + kRightB +
                     "\n\npage 7\n\n"},
        // Lines set so close that their boxes touch are one block of text: the head and the
        // foot still stand apart from it.
        PageCase{"head_and_foot_of_close_lines",
                 std::vector<Set>{{50, 60, "Running head", 9}} + Column(50, 100, {kLeftA}, 24, 9.5) +
                     Column(50 + 24 * 5 + 12, 100, {kRightA}, 24, 9.5) + std::vector<Set>{{50, 300, "page 3", 9}},
                 "Running head\n\n" + kLeftA + "\n\n" + kRightA + "\n\npage 3\n\n"},
        // A paragraph that the left column leaves open goes on at the top of the right one.
        PageCase{"paragraph_over_columns",
                 {{60, 100, "alpha beta gamma delta"},
                  {50, 112, "epsilon zeta eta theta"},
                  {50, 124, "iota kappa lambda mu nu"},
                  {50, 136, "xi omicron pi rho sig-"},
                  {182, 100, "ma tau upsilon phi chi"},
                  {182, 112, "psi omega and the end."},
                  {192, 124, "one two three four five"},
                  {182, 136, "six seven eight nine"}},
                 "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau "
                 "upsilon phi chi psi omega and the end.\n\none two three four five six seven eight nine\n\n"},
        // Spaces of a widely set heading that line up are no gutter.
        PageCase{"wide_heading",
                 {{50, 100, "Mozilla Public Li-", 14, 19},
                  {50, 118, "cense Version Two", 14, 19},
                  {50, 136, "First Definitions", 14, 19}},
                 "Mozilla Public License Version Two First Definitions\n\n"}));

struct JoinCase {
    const char* name;
    std::string first, second;  // the end of one line, the start of the next
    std::string elsewhere;      // more words on the page
    std::string expected;
};

class Hyphens : public testing::TestWithParam<JoinCase> {};

TEST_P(Hyphens, AreRemovedOnlyWhereTheySplitAWord) {
    const JoinCase& c = GetParam();
    // Two lines of one paragraph; the page's other words in a paragraph of their own.
    const std::string first = "aaaa bbbb cccc dddd " + c.first;
    const std::string second = c.second + " eeee ffff gggg hhhh";
    std::vector<Set> lines{{50, 100, first}, {50, 112, second}};
    if (!c.elsewhere.empty()) lines.push_back({50, 160, c.elsewhere});
    const std::string text = pagemill::ReadingText(Place(lines));
    EXPECT_NE(text.find("dddd " + c.expected + " eeee"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Words, Hyphens,
                         testing::Values(JoinCase{"split_word", "fundamen-", "tal", "", "fundamental"},
                                         JoinCase{"hyphenated_anyway", "well-", "known", "a well-known fact.",
                                                  "well-known"},
                                         JoinCase{"capitals", "CONDI-", "TIONS", "", "CONDITIONS"},
                                         JoinCase{"before_a_name", "anti-", "Darwinian", "", "anti-Darwinian"},
                                         JoinCase{"before_digits", "COVID-", "19", "", "COVID-19"}));

// A right-to-left page: the right column first, each line from the right, a
// run of left-to-right words within a line in its own order.
TEST(ReadingRightToLeft, ColumnsAndWordsFromTheRight) {
    std::vector<PlacedWord> words = Place({{182, 100, "d c b a"},
                                           {182, 112, "h g f e"},
                                           {182, 124, "l. k j i"},
                                           {50, 100, "p o n m"},
                                           {50, 112, "t s r q"},
                                           {50, 124, "x w v u"}});
    for (PlacedWord& w : words) w.rightToLeft = true;
    words[1].rightToLeft = words[2].rightToLeft = false;  // "c b" is a run of left-to-right words
    EXPECT_EQ(pagemill::ReadingText(words, true), "a c b d e f g h i j k l.\n\nm n o p q r s t u v w x\n\n");
}

// A short line ends its paragraph; an indented line starts one.
TEST(ReadingParagraphs, EndAtAShortLineAndStartAtAnIndent) {
    const std::vector<Set> lines{{50, 100, "the first paragraph runs over"},
                                 {50, 112, "two lines and ends."},
                                 {62, 124, "An indented line begins the"},
                                 {50, 136, "second paragraph which is full"},
                                 {50, 148, "at the end of every line"}};
    EXPECT_EQ(pagemill::ReadingText(Place(lines)),
              "the first paragraph runs over two lines and ends.\n\nAn indented line begins the second paragraph "
              "which is full at the end of every line\n\n");
}

// Every word is written once, whatever the page: 20,000 words in a grid, piled
// on each other, or one below the other far past any depth of cutting.
TEST(ReadingWords, EveryWordIsWrittenOnce) {
    std::vector<Set> grid, pile, ladder;
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 200; ++c) grid.push_back({40.0 + 40 * c, 60.0 + 20 * r, "w" + std::to_string(r * 200 + c)});
    for (int k = 0; k < 50; ++k) pile.push_back({100, 100, "p" + std::to_string(k)});
    for (int k = 0; k < 200; ++k) ladder.push_back({10.0 + 3 * k, 10.0 + 30 * k, "l" + std::to_string(k)});
    for (const auto& page : {grid, pile, ladder}) {
        const std::vector<PlacedWord> words = Place(page);
        std::istringstream in(pagemill::ReadingText(words));
        std::vector<std::string> read;
        for (std::string w; in >> w;) read.push_back(w);
        std::vector<std::string> placed;
        for (const PlacedWord& w : words) placed.push_back(w.text);
        std::sort(read.begin(), read.end());
        std::sort(placed.begin(), placed.end());
        EXPECT_EQ(read, placed);
    }
}

// Through poppler: a two-column page with a running head, set in Courier.
TEST(ReadingDocument, TwoColumnsWithARunningHead) {
    pmtest::Page page;
    page.lines.push_back({72, 760, "Running head of the test journal", 9});
    const std::vector<std::string> left{"The left column holds the", "first paragraph, which goes",
                                        "on over three lines here.", "A second one starts after it",
                                        "and ends where the column", "does, on a full line of its"};
    const std::vector<std::string> right{"own: the right column takes", "it up at its top line.",
                                         "Its last paragraph is short."};
    for (size_t i = 0; i < left.size(); ++i) page.lines.push_back({72, 700 - 14.0 * i, left[i], 10});
    for (size_t i = 0; i < right.size(); ++i) page.lines.push_back({300, 700 - 14.0 * i, right[i], 10});
    page.lines.push_back({290, 60, "12", 9});
    TempDir dir;
    WriteFile(dir / "columns.pdf", pmtest::MakePdf({page}));
    pagemill::Engine engine;
    pagemill::Settings s;
    s.lineEnd = 1;
    s.encoding = 2;
    s.noPageBreaks = true;
    s.outputFileName = dir / "columns.txt";
    ASSERT_EQ(engine.convert(dir / "columns.pdf", s), pagemill::kWritten);
    EXPECT_EQ(ReadFile(dir / "columns.txt"),
              "Running head of the test journal\n\n"
              "The left column holds the first paragraph, which goes on over three lines here.\n\n"
              "A second one starts after it and ends where the column does, on a full line of its own: the right "
              "column takes it up at its top line.\n\n"
              "Its last paragraph is short.\n\n"
              "12\n\n");
}

}  // namespace
