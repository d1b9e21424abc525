// The state of one run of the window, shared by the run's two ways: one
// document at a time on the window's thread, or documents in flight.
#pragma once

#include "core/CallSink.h"
#include "core/ConversionCall.h"
#include "core/DocumentRun.h"
#include "core/OutputNames.h"
#include "jobs/Conversion.h"
#include "jobs/TemporaryFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace vbk::conversion {

constexpr char kLocation[] = "Main - ConvertPDFToText()";

// The pages CONVERT will work through: the page range cut to the document.
double PagesToConvert(double documentPages, const ConversionOptions& options);

// One record of the error list; records are separated by an empty line. A text
// that could not be written names the destination folder when it is the cause.
void AddErrorRecord(std::string& records, const std::string& entry, bool web, std::int32_t result,
                    const std::string& destination = {});

// A temporary download, deleted however the attempt ends.
class TemporaryDownload {
public:
    explicit TemporaryDownload(std::string& path) : path_(path) {}
    ~TemporaryDownload() {
        if (!path_.empty()) RemoveTemporaryFile(path_);
        path_.clear();
    }
    TemporaryDownload(const TemporaryDownload&) = delete;
    TemporaryDownload& operator=(const TemporaryDownload&) = delete;

private:
    std::string& path_;
};

}  // namespace vbk::conversion

namespace vbk {

// The state of one run; it lives from the checks to the last step. It is the
// sink of the window's component while it lives: a wait serves the window, pages
// move the bar, and Cancel stops the document in flight.
struct Conversion::Run final : CallSink {
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Run(Conversion& owner, std::optional<std::string> given) : entry(std::move(given)), conversion(owner) {
        if (conversion.relay_ != nullptr) conversion.relay_->route(this);
    }
    ~Run() override {
        if (conversion.relay_ != nullptr) conversion.relay_->route(nullptr);
        // A worker still running goes on by itself; it holds nothing of the run.
        for (Worker& worker : workers) {
            if (!worker.thread.joinable()) continue;
            if (worker.done->load())
                worker.thread.join();
            else
                worker.thread.detach();
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void waiting() override { conversion.view_.processEvents(); }
    void pagesFinished(int pages) override {
        progress.pagesReported(pages, conversion::PagesToConvert(documentPages, conversion.options_));
    }
    bool stopRequested() override { return conversion.port_.cancelRequested(); }

    bool allWorkersDone() const {
        return std::all_of(workers.begin(), workers.end(), [](const Worker& w) { return w.done->load(); });
    }

    std::optional<std::string> entry;
    Conversion& conversion;
    std::size_t count = 0;  // N
    bool started = false;
    bool cursorOn = false;
    bool errors = false;
    bool prompted = false;  // the prompt was shown for the document in hand
    std::string ConversionErrors;
    std::string inHand;  // the entry being attempted; empty between documents
    std::vector<Worker> workers;
    RunProgress progress;
    double documentPages = 0;                      // NUMPAGES of the attempt in hand
    RunOutputs outputs;                            // the texts this run wrote, so none replaces another
    DocumentCall lastCall;                         // what the attempt in hand sent
    std::chrono::steady_clock::time_point served;  // when the window last handled its events
};

}  // namespace vbk
