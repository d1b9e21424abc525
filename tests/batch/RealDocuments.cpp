/*
 * Writes folders of generated PDFs for bulk runs and turns what the runs leave behind into values
 * a test can compare. The relative paths from MakeDocuments tell a test which inputs to expect.
 * Output folders become maps from path to content, and report text becomes parsed objects that
 * Count sorts by input and result.
 */
#include "tests/batch/RealDocuments.h"

#include "tests/pagemill/PdfWriter.h"

#include "batch/Claims.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sstream>

namespace vbk::batchtest {

std::vector<std::string> MakeDocuments(const std::string& folder, int distinct, int copies) {
    std::vector<std::string> documents;
    for (int d = 0; d < distinct; ++d) {
        // The number makes each text its own: d = 2 gives 2 * 7919 % 1000 = 838 in the second
        // line. The PDF is made once, so its copies have the same bytes.
        const std::string pdf = pmtest::MakePdf({pmtest::TextPage({"Document " + std::to_string(d) + " of a bulk run",
                                                                   "Second line, " + std::to_string(d * 7919 % 1000),
                                                                   "The third line says nothing much."})});
        for (int c = 0; c < copies; ++c) {
            const std::string sub = "d" + std::to_string(c) + "/";
            test::MakeFolders(folder + sub);
            documents.push_back(sub + "doc-" + std::to_string(d) + ".pdf");
            test::WriteFile(folder + documents.back(), pdf);
        }
    }
    return documents;
}

std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    // A run that made no output folder compares as an empty tree; the iterator would throw here.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory() && entry.path().filename() != batch::kClaimsFile)
            files[entry.path().string().substr(folder.size())] = test::ReadFile(entry.path().string());
    return files;
}

std::vector<ReportObject> ReadReport(const std::string& text) {
    std::vector<ReportObject> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        ReportObject o;
        // An expectation does not stop the loop, so the lines after a bad one are still read.
        EXPECT_TRUE(batch::ParseJsonObject(line, o)) << line;
        if (o.count("run") == 0) objects.push_back(std::move(o));  // a run's options and version
    }
    return objects;
}

Tally Count(const std::vector<ReportObject>& report) {
    Tally tally;
    for (const ReportObject& o : report) {
        if (o.count("summary") != 0) {
            ++tally.summaries;
            continue;
        }
        const std::string& input = o.at("input").text;
        // The first entry for an input creates its count at 0, so an input reported twice as
        // converted shows 2. A result other than "0" counts as failed.
        ++(o.at("result").text == "0" ? tally.converted : tally.failed)[input];
    }
    return tally;
}

std::map<std::string, std::string> RealComponentEnvironment() {
    // The build tree's own registration finds the component and its host.
    return {{"VBK_COMPONENT_REGISTRY", ""}};
}

}  // namespace vbk::batchtest
