// Output names across runs. Every run into an output folder records the names
// it gives in OUTDIR/.vbkbatch-claims (input NUL output NUL, appended under an
// exclusive lock), so no two runs, at once or one after the other, claim one
// text: a name another input holds is passed over for "name (2).txt" and the
// next, and the report names the one it was planned as.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vbk::batch {

constexpr const char* kClaimsFile = ".vbkbatch-claims";

class OutputClaims {
public:
    ~OutputClaims();
    // Reads the claims; with lock, holds the folder's lock until commit or the end.
    bool open(const std::string& outFolder, bool lock, std::string& error);
    // The name input gets for planned: planned itself unless another input claims it.
    std::string claim(const std::string& input, const std::string& planned);
    // Appends this run's new claims; false when they cannot be written.
    bool commit(std::string& error);

private:
    bool takenByOther(const std::string& input, const std::string& output) const;

    std::string file_;
    int fd_ = -1;
    std::map<std::string, std::string> owner_;  // output -> input
    std::string added_;
};

// The next name after "name.txt": "name (2).txt", "name (3).txt", ...
std::string NextName(const std::string& output, int n);

}  // namespace vbk::batch
