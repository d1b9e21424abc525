/*
 * Keeps a progress line on standard error up to date from a thread of its own. Callers add to the
 * counts under mutex_ through documentDone, and loop redraws at intervals when something changed,
 * so fast documents do not flood the terminal. start must come before stop for anything to be
 * drawn; stop joins the thread and then draws the final state itself. ProgressLine and Clock are
 * plain formatting and touch no shared state.
 */
#include "batch/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace vbk::batch {

namespace {

// Rounds to the nearest second before splitting, so 59.6 shows as 1:00 and 3725.4 as 1:02:05.
std::string Clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Columns of the terminal on standard error now (it may have been resized); 0 when unknown.
std::size_t TerminalWidth() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

std::string ProgressLine(const ProgressState& s, std::size_t width) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", s.pagesPerSecond);
    const std::string count = std::to_string(s.done) + "/" + std::to_string(s.total);
    const std::string failed = std::to_string(s.failed);
    const std::string time = s.seconds < 0 ? "--:--" : Clock(s.seconds);
    const std::string when = s.finished ? "took " + time : time + " left";
    // Longest first; failures and the time stay to the last.
    const std::vector<std::string> forms = {
        "vbkbatch: " + count + " documents, " + rate + " pages/s, " + failed + " failed, " + when,
        "vbkbatch: " + count + " documents, " + failed + " failed, " + when,
        count + " documents, " + failed + " failed, " + when,
        count + ", " + failed + " failed, " + when,
        count + " " + failed + "f " + (s.finished ? "took " : "") + time,
    };
    // The last column is left free: writing it makes some terminals wrap.
    for (const std::string& form : forms)
        if (width == 0 || form.size() < width) return form;
    // Not even the shortest form fits, so it is cut to leave the last column free; a width of 1
    // leaves nothing.
    return forms.back().substr(0, width > 1 ? width - 1 : 0);
}

void Progress::start(ProgressMode mode, std::size_t total, std::chrono::milliseconds interval) {
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // Without a thread the line is never drawn, and stop returns at once; counting and messages
    // still work.
    if (mode == ProgressMode::Never || (mode == ProgressMode::Terminal && !terminal)) return;
    std::lock_guard lock(mutex_);
    terminal_ = terminal;
    total_ = total;
    interval_ = interval;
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
    // The terminal line has no newline after it, so it is erased first: back to column one, then
    // clear to the end.
    if (shown_ && terminal_) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (shown_) {
        shown_ = false;
        // The line was wiped or pushed up, so the loop has to draw it again although no count
        // moved.
        changed_ = true;
    }
}

void Progress::stop() {
    {
        // This lock must end before the join: loop needs the mutex to see stopping_ and leave. A
        // second stop, such as the destructor's, finds no joinable thread and does nothing.
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    changed_ = true;
    finished_ = true;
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
        // Waiting gives up the mutex, which lets documentDone and message in; the predicate ends
        // the wait early on stop.
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}

void Progress::draw() {
    if (!changed_ && shown_ && !terminal_) return;
    const std::string line = render(finished_);
    if (terminal_)
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    shown_ = true;
    changed_ = false;
    lastDraw_ = std::chrono::steady_clock::now();
}

std::string Progress::render(bool finished) const {
    const double elapsed = elapsedSeconds();
    ProgressState state;
    state.done = done_;
    state.total = total_;
    state.failed = failed_;
    state.pagesPerSecond = elapsed > 0 ? pages_ / elapsed : 0.0;
    state.finished = finished;
    // The time left assumes the average so far: 10 of 40 documents in 20 seconds gives 2 seconds
    // each and 60 left. With none done it is unknown. done_ must not exceed total_, as the
    // difference is unsigned.
    state.seconds = finished    ? elapsed
                    : done_ > 0 ? elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_)
                                : -1;
    return ProgressLine(state, terminal_ ? TerminalWidth() : 0);
}

}  // namespace vbk::batch
