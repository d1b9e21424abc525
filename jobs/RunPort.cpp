/*
 * Turns page reports and finished documents into progress bar positions; begin supplies the port
 * and scale that later calls use.
 */
#include "jobs/RunPort.h"

#include <algorithm>
#include <climits>

namespace vbk {

namespace {
// Each document spans this many steps of the bar, so pages can move it.
constexpr int kStepsPerDocument = 100;
}  // namespace

void RunProgress::begin(RunPort& port, std::size_t documents) {
    port_ = &port;
    // Large jobs get fewer steps per document so the range fits an int: 30,000,000 documents get
    // 71.
    span_ =
        static_cast<int>(std::clamp<std::size_t>(INT_MAX / std::max<std::size_t>(documents, 1), 1, kStepsPerDocument));
    port_->setProgressRange(0, static_cast<int>(documents) * span_);
    position_ = 0;
    port_->setProgressPosition(0);
}

void RunProgress::pagesReported(int reports, double pages) {
    if (port_ == nullptr || pages <= 0) return;
    reported_ += reports;
    // With span 100, 3 of 8 pages give 37; 8 of 8 stop at 99, leaving the last step to
    // documentDone.
    const int inside = static_cast<int>(std::min<double>(span_ - 1, span_ * reported_ / pages));
    if (finished_ * span_ + inside > position_) show(finished_ * span_ + inside);
}

void RunProgress::documentDone() {
    ++finished_;
    show(finished_ * span_);
}

void RunProgress::show(int at) {
    position_ = at;
    port_->setProgressPosition(at);
}

}  // namespace vbk
