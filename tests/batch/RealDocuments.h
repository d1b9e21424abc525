// Folders of real documents for whole-program runs of vbkbatch through the
// real component, and what to compare the runs by.
#pragma once

#include "batch/Batch.h"
#include "tests/support/TestFiles.h"

#include <map>
#include <string>
#include <vector>

namespace vbk::batchtest {

// `distinct` one-page documents of their own text, copied `copies` times into
// subfolders d0, d1, ... of folder (which ends in '/'). Returns their relative paths.
std::vector<std::string> MakeDocuments(const std::string& folder, int distinct, int copies);

// Every file under folder by relative path, with its content (the names file of the runs aside).
std::map<std::string, std::string> Tree(const std::string& folder);

using ReportObject = std::map<std::string, batch::JsonField>;
// The objects of a report but its run lines; a line that is not one fails the test.
std::vector<ReportObject> ReadReport(const std::string& text);

// How many entries name each input, by result: converted[input] and failed[input].
struct Tally {
    std::map<std::string, int> converted;
    std::map<std::string, int> failed;
    int summaries = 0;
};
Tally Count(const std::vector<ReportObject>& report);

// A test's environment for the real component: the build tree's registry and a
// settings file of its own.
std::map<std::string, std::string> RealComponentEnvironment();

}  // namespace vbk::batchtest
