/*
 * Works out which file a conversion will write and keeps the names within one run apart.
 * RunOutputs holds a set of those paths, compared as plain text, and offers a numbered name once a
 * path is taken. Asking and recording are separate steps, joined by reserve; the set has no lock
 * of its own.
 */
#include "core/OutputNames.h"

namespace vbk {
namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its last extension; a leading dot starts no extension.
std::string StemOf(const std::string& name) {
    // "a.tar.gz" gives "a.tar", while ".profile" stays whole.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string OutputFileFor(const std::string& pdf, const std::string& destination, bool html) {
    const std::string extension = html ? ".html" : ".txt";
    if (destination.empty()) return FolderOf(pdf) + StemOf(NameOf(pdf)) + extension;
    if (destination.back() == '/') return destination + StemOf(NameOf(pdf)) + extension;
    // Returning a full path unchanged lets an answer of destinationFor be passed to written and
    // recorded under that very name.
    return destination;
}

std::string RunOutputs::destinationFor(const std::string& pdf, const std::string& destination, bool html) const {
    const std::string file = OutputFileFor(pdf, destination, html);
    if (written_.count(file) == 0) return destination;
    const std::string folder = FolderOf(file), name = NameOf(file);
    const std::string stem = StemOf(name), extension = name.substr(stem.size());
    // The unnumbered name counts as the first, so numbering starts at 2: with "out/report.txt" and
    // "out/report (2).txt" taken, the answer is "out/report (3).txt". The set is finite, so a free
    // number turns up.
    for (int n = 2;; ++n) {
        const std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + extension;
        if (written_.count(candidate) == 0) return candidate;
    }
}

void RunOutputs::written(const std::string& pdf, const std::string& destination, bool html) {
    written_.insert(OutputFileFor(pdf, destination, html));
}

std::string RunOutputs::reserve(const std::string& pdf, const std::string& destination, bool html) {
    std::string chosen = destinationFor(pdf, destination, html);
    written(pdf, chosen, html);
    return chosen;
}

}  // namespace vbk
