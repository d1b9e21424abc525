/*
 * Keeps a progress line on standard error, drawn by a thread of its own. documentDone only updates
 * counters under mutex_ and marks them changed; loop draws at intervals, so a burst of documents
 * costs few writes. message takes the same mutex, which keeps its text from mixing with the line.
 * stop joins the thread and draws the final counts.
 */
#include "batch/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace vbk::batch {

namespace {

// Rounds to whole seconds: 75.2 gives "1:15", 3599.6 gives "1:00:00".
std::string Clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

void Progress::start(ProgressMode mode, std::size_t total) {
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // With no thread started, stop returns at once and message still prints.
    if (mode == ProgressMode::Never || (mode == ProgressMode::Terminal && !terminal)) return;
    std::lock_guard lock(mutex_);
    terminal_ = terminal;
    total_ = total;
    changed_ = true;
    thread_ = std::thread([this] { loop(); });
}

void Progress::documentDone(bool converted, double pages) {
    std::lock_guard lock(mutex_);
    ++done_;
    if (!converted) ++failed_;
    pages_ += pages;
    changed_ = true;
}

void Progress::message(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (shown_ && terminal_) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    // The message took the line's place; changed_ has loop draw it again.
    if (shown_) {
        shown_ = false;
        changed_ = true;
    }
}

void Progress::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    // The lock is released by now: loop needs it to finish, so joining while holding it would
    // hang.
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    changed_ = true;
    draw();
    if (terminal_) std::fputs("\n", stderr);
    std::fflush(stderr);
}

double Progress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void Progress::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        // The clock moves the time left, so a quiet terminal is redrawn once a second.
        if (changed_ || (terminal_ && now - lastDraw_ >= std::chrono::seconds(1))) draw();
        // Gives up the lock while waiting, and stop can end the wait early.
        wake_.wait_for(lock, kInterval, [this] { return stopping_; });
    }
}

// The caller holds mutex_. On a terminal the line is overwritten and the rest of a longer one
// erased.
void Progress::draw() {
    if (!changed_ && shown_ && !terminal_) return;
    const std::string line = render();
    if (terminal_)
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    shown_ = true;
    changed_ = false;
    lastDraw_ = std::chrono::steady_clock::now();
}

std::string Progress::render() const {
    const double elapsed = elapsedSeconds();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", elapsed > 0 ? pages_ / elapsed : 0.0);
    std::string left = "--:--";
    // Average time per document times those left: 10 of 40 done in 30 s gives 3 * 30 = 90, "1:30".
    // done_ must not exceed total_, or the unsigned difference wraps.
    if (done_ > 0) left = Clock(elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_));
    return "vbkbatch: " + std::to_string(done_) + "/" + std::to_string(total_) + " documents, " + rate +
           " pages/s, " + std::to_string(failed_) + " failed, " + left + " left";
}

}  // namespace vbk::batch
