// Where a conversion's text goes, and how one run keeps its texts apart.
#pragma once

#include <set>
#include <string>

namespace vbk {

// The file PAGEMILL writes for pdf with OUTPUTFILENAME destination: beside the
// PDF ("") or in a folder (ending in "/"), the PDF's name with its extension
// replaced by ".txt" (".html" with simple HTML); any other destination is the
// file itself.
std::string OutputFileFor(const std::string& pdf, const std::string& destination, bool html);

// A folder of documents converted into one folder can give two documents the
// same text file (a/report.pdf, b/report.pdf, report.PDF). Within one run a
// later document never replaces a text an earlier one wrote: it gets the next
// free name, "report (2).txt", which the caller learns from OUTPUTFILENAME.
// Texts of earlier runs are replaced as always.
class RunOutputs {
public:
    // The OUTPUTFILENAME to send for pdf: destination itself, or the full path
    // of a free name when the file it would write was written earlier in this run.
    std::string destinationFor(const std::string& pdf, const std::string& destination, bool html) const;
    // Records what destinationFor's answer made PAGEMILL write.
    void written(const std::string& pdf, const std::string& destination, bool html);
    // destinationFor and written at once, before the document is converted: with
    // several documents in flight, names go in the documents' order.
    std::string reserve(const std::string& pdf, const std::string& destination, bool html);

private:
    std::set<std::string> written_;
};

}  // namespace vbk
