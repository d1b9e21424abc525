#include "core/DocumentRun.h"

#include "core/LocalServer.h"
#include "core/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vbk {

namespace {

class Run {
public:
    Run(std::size_t count, const ConversionOptions& options, const DocumentRunHooks& hooks)
        : count_(count), options_(options), hooks_(hooks) {}

    RunEnd run(Dispatch& first, std::size_t slots) {
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < slots; ++i) {
            try {
                others.emplace_back([this] {
                    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
                    if (created.status == CreateStatus::Created) convertNext(*created.object);
                });
            } catch (const std::system_error&) {
                break;  // no thread to be had: fewer documents at once
            }
        }
        convertNext(first);
        for (std::thread& t : others) t.join();
        if (callFailed_) return RunEnd::CallFailed;
        return someFailed_ ? RunEnd::SomeFailed : RunEnd::AllConverted;
    }

private:
    void convertNext(Dispatch& component) {
        for (;;) {
            std::size_t i = 0;
            DocumentCall call;
            {
                std::lock_guard lock(mutex_);
                if (callFailed_ || next_ == count_) return;
                i = next_++;
                call = hooks_.prepare(i);
            }
            DocumentAnswer answer;
            const auto start = std::chrono::steady_clock::now();
            try {
                answer.result = ConvertDocument(component, call, options_, &answer.pages);
                if (const auto* host = dynamic_cast<const LocalServerProxy*>(&component))
                    answer.pagesRead = host->pagesReadInLastCall();
            } catch (...) {
                // Any failing call ends the run; nothing may leave a thread.
                std::lock_guard lock(mutex_);
                callFailed_ = true;
                return;
            }
            answer.took = std::chrono::steady_clock::now() - start;
            {
                std::lock_guard lock(mutex_);
                if (answer.result != Code(ConvertResult::Written)) someFailed_ = true;
            }
            if (hooks_.finished) {
                std::lock_guard lock(finishedMutex_);
                hooks_.finished(i, call, answer);
            }
        }
    }

    const std::size_t count_;
    const ConversionOptions& options_;
    const DocumentRunHooks& hooks_;
    std::mutex mutex_;
    std::mutex finishedMutex_;
    std::size_t next_ = 0;
    bool someFailed_ = false;
    bool callFailed_ = false;
};

}  // namespace

std::size_t DocumentsInFlight(std::size_t documents) {
    std::size_t slots = std::max(1u, std::thread::hardware_concurrency());
    if (const char* limit = std::getenv("VBK_PARALLEL_DOCUMENTS")) {
        const long asked = std::strtol(limit, nullptr, 10);
        if (asked > 0) slots = std::min<std::size_t>(slots, static_cast<std::size_t>(asked));
    }
    return std::max<std::size_t>(1, std::min(slots, documents));
}

RunEnd ConvertDocuments(Dispatch& first, std::size_t count, const ConversionOptions& options,
                        const DocumentRunHooks& hooks) {
    const bool ownHosts = dynamic_cast<LocalServerProxy*>(&first) != nullptr;
    Run run(count, options, hooks);
    return run.run(first, ownHosts ? DocumentsInFlight(count) : 1);
}

std::string ResultMessage(std::int32_t result) {
    switch (static_cast<ConvertResult>(result)) {
        case ConvertResult::InvalidFormat:
            return "Conversion not completed.  An invalid OUTPUT format was selected.";
        case ConvertResult::CannotOpen:
            return "Conversion not completed.  An error occurred opening the PDF document.";
        case ConvertResult::CannotCreateOutput:
            return "Conversion not completed.  An error occurred opening the output file.";
        case ConvertResult::PasswordRequired:
            return "Conversion not completed.  Password(s) required to open the PDF document.";
        case ConvertResult::DownloadFailed:
            return "Conversion not completed.  Unable to download PDF file.";
        case ConvertResult::NotPdf:
            return "Conversion not completed.  File does not appear to be a valid PDF File.";
        default:
            return "Conversion not completed.  An unknown has error occurred.";
    }
}

}  // namespace vbk
