// The progress line on standard error: documents done of all, pages a second,
// failures and time left, redrawn at most once an interval (a tenth of a
// second unless told), as wide as the terminal is at each redraw; the last one
// says the time taken.
#pragma once

#include "batch/Batch.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace vbk::batch {

// What the line says, in the longest form that fits width columns (0 = any):
// documents done of all, pages a second, failures, and the time left, or the
// time taken once finished.
struct ProgressState {
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t failed = 0;
    double pagesPerSecond = 0;
    double seconds = 0;  // left (unknown below 0), or taken when finished
    bool finished = false;
};
std::string ProgressLine(const ProgressState& state, std::size_t width);

class Progress {
public:
    Progress() = default;
    ~Progress() { stop(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // On a terminal the line is redrawn in place; elsewhere (Always) each update is a line of its own.
    void start(ProgressMode mode, std::size_t total,
               std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    void documentDone(bool converted, double pages);
    // A line of its own on standard error, never run into the progress line.
    void message(const std::string& text);
    // The last state, then the line is left.
    void stop();
    double elapsedSeconds() const;

private:
    void loop();
    void draw();  // mutex_ held
    std::string render(bool finished) const;

    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool shown_ = false;
    bool terminal_ = false;
    bool stopping_ = false;
    bool changed_ = false;
    bool finished_ = false;
    std::chrono::milliseconds interval_{100};
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    double pages_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vbk::batch
