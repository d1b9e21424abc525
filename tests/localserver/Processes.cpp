/*
 * Watches other processes through Linux's /proc folder, reading state, processor time and
 * environment afresh on each call, so a process that disappears meanwhile simply counts as ended
 * or not found.
 */
#include "tests/localserver/Processes.h"

#include <dirent.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace vbk::test {

// A zombie counts as ended: it does no more work, but keeps its entry until its parent collects
// it.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The command may itself hold spaces and brackets, so the last bracket is the one to trust; in
    // "12 (a) b) Z" the state is two characters after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!Ended(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th, stime the 15th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
    // User and system time together: 150 ticks at 100 per second are 1.5 seconds.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        // Names that are not numbers, such as "self", become 0 and are skipped.
        if (pid <= 0 || Ended(pid)) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        const std::string environ((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Entries are separated by zero bytes. The one put in front lets the first entry match
        // too, and both ends must fit: "A=1" is not found in "BA=1" or "A=12".
        if (('\0' + environ).find('\0' + entry + '\0') != std::string::npos) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

}  // namespace vbk::test
