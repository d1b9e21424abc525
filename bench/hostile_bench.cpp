// The engine over the hostile test set (broken structures and random mutations
// of a valid document; no decompression bomb), in-process: how long each result
// takes. Build it at two commits and run them alternately to see what a change
// in opening documents costs on damaged files. Then, apart from the set, the
// bitmap bomb (a JBIG2 content stream), with no memory limit at all.
// Usage: vbk-hostile-bench [runs] [bomb] [each]   (default 3; prints the median of
//        the runs; "bomb" times the bitmap bomb too, "each" prints every document's
//        result and median time, to be joined with another build's)
#include "pagemill/PageMill.h"
#include "tests/localserver/HostilePdfs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
    int documents = 0;
    double seconds = 0;
};

bool Wanted(int argc, char** argv, const std::string& word) {
    for (int i = 2; i < argc; ++i)
        if (argv[i] == word) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<vbk::test::HostileDocument> docs = vbk::test::MalformedStructures();
    const std::string valid = vbk::test::ValidPdf({"Hello valid document", "Its second page"});
    for (auto& d : vbk::test::Mutations(valid, 500, 20261215)) docs.push_back(std::move(d));

    char folderTemplate[] = "/tmp/vbk-hostile-XXXXXX";
    if (!::mkdtemp(folderTemplate)) return 1;
    const std::filesystem::path folder = folderTemplate;
    for (const auto& d : docs) std::ofstream(folder / d.name, std::ios::binary) << d.bytes;

    std::vector<double> totals;
    std::map<int, Tally> byResult;
    std::map<std::string, std::vector<double>> each;
    std::map<std::string, int> resultOf;
    for (int run = 0; run < runs; ++run) {
        byResult.clear();
        pagemill::Engine engine;
        engine.setOcr({false, "eng"});
        pagemill::Settings s;
        s.encoding = 2;
        s.outputFileName = folder / "out.txt";
        const auto start = Clock::now();
        for (const auto& d : docs) {
            const auto begin = Clock::now();
            const std::string pdf = folder / d.name;
            engine.pageCount(pdf, "", "");
            const int result = static_cast<int>(engine.convert(pdf, s));
            Tally& t = byResult[result];
            ++t.documents;
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            t.seconds += seconds;
            each[d.name].push_back(seconds);
            resultOf[d.name] = result;
        }
        totals.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (Wanted(argc, argv, "bomb")) {
        const vbk::test::HostileDocument bomb = vbk::test::BitmapBomb();
        std::ofstream(folder / bomb.name, std::ios::binary) << bomb.bytes;
        std::vector<double> seconds;
        int result = 0;
        for (int run = 0; run < runs; ++run) {
            pagemill::Engine engine;
            engine.setOcr({false, "eng"});
            pagemill::Settings s;
            s.outputFileName = folder / "bomb.txt";
            const auto begin = Clock::now();
            result = static_cast<int>(engine.convert(folder / bomb.name, s));
            seconds.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("bitmap bomb: result %d, median of %d runs: %.4f s\n", result, runs, seconds[seconds.size() / 2]);
    }
    std::filesystem::remove_all(folder);
    std::sort(totals.begin(), totals.end());
    std::printf("documents %zu, median of %d runs: %.3f s\n", docs.size(), runs, totals[totals.size() / 2]);
    for (const auto& [result, t] : byResult)
        std::printf("  result %5d: %4d documents, %.3f s (last run)\n", result, t.documents, t.seconds);
    std::vector<double> medians;
    for (auto& [name, seconds] : each) {
        std::sort(seconds.begin(), seconds.end());
        medians.push_back(seconds[seconds.size() / 2]);
        if (Wanted(argc, argv, "each"))
            std::printf("%s %d %.1f\n", name.c_str(), resultOf[name], seconds[seconds.size() / 2] * 1e6);
    }
    std::sort(medians.begin(), medians.end());
    std::printf("  per document: median %.0f us, slowest %.2f ms\n", medians[medians.size() / 2] * 1e6,
                medians.back() * 1e3);
    return 0;
}
