// The progress line on standard error: documents done of all, pages a second,
// failures and time left, redrawn at most ten times a second.
#pragma once

#include "batch/Batch.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace vbk::batch {

class Progress {
public:
    Progress() = default;
    ~Progress() { stop(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // On a terminal the line is redrawn in place; elsewhere (Always) each update is a line of its own.
    void start(ProgressMode mode, std::size_t total);
    void documentDone(bool converted, double pages);
    // A line of its own on standard error, never run into the progress line.
    void message(const std::string& text);
    // The last state, then the line is left.
    void stop();
    double elapsedSeconds() const;

    static constexpr auto kInterval = std::chrono::milliseconds(100);

private:
    void loop();
    void draw();  // mutex_ held
    std::string render() const;

    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool shown_ = false;
    bool terminal_ = false;
    bool stopping_ = false;
    bool changed_ = false;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    double pages_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vbk::batch
