// The hidden files a run puts beside a text while it writes or replaces it, and
// the sweep that settles those of a process that is gone:
//   .NAME.PID-N.part   a text not yet in place (PAGEMILL's temporary): removed;
//   .NAME.PID-N.older  the text that was at NAME, moved aside by a run with
//                      documents in flight: put back at NAME, which is what one
//                      document at a time leaves for a document the run never took.
// PID is the process that made the file; while it lives its files are its own.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace vbk {

// The hidden name beside path for kind ("part" or "older"); NAME is path's own
// name, cut to keep bytes when keep is not 0 (a cut name cannot be put back).
std::string LeftoverName(const std::string& path, const char* kind, unsigned serial, std::size_t keep = 0);

// What one sweep of a folder did.
struct SweepTally {
    int removed = 0;   // .part files of gone processes
    int restored = 0;  // .older files put back at their names
};

// Settles the leftovers of gone processes in folder ("" = the current one).
SweepTally SweepLeftovers(const std::string& folder);

// Sweeps the folder of each output met, once per folder: a run meets its
// folders one document at a time. Safe from several threads.
class LeftoverSweep {
public:
    void meet(const std::string& outputPath);
    // The sweep every writer in this process shares.
    static LeftoverSweep& process();

private:
    std::mutex mutex_;
    std::set<std::string> swept_;
};

}  // namespace vbk
