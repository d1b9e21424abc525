#include "core/DocumentRun.h"

#include "core/Cpus.h"
#include "core/LocalServer.h"
#include "core/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vbk {

namespace {

Reason FromHostLoss(HostLoss loss) {
    switch (loss) {
        case HostLoss::None: return Reason::None;
        case HostLoss::Timeout: return Reason::Timeout;
        case HostLoss::OutOfMemory: return Reason::Memory;
        case HostLoss::Died: return Reason::Crash;
    }
    return Reason::None;
}

// A component that knows neither member answers with an error; that is no failure of the document.
AutomationValue Detail(Dispatch& component, const char* member) {
    try {
        return component.get(member);
    } catch (const AutomationError&) {
        return {};
    }
}

// What a run with details asks after CONVERT.
// What the file itself says when a component cannot tell why it could not open it.
Reason FileReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Reason::Missing : Reason::Unreadable;
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) return Reason::Unreadable;
    return Reason::None;
}

void AddDetails(Dispatch& component, const DocumentCall& call, const ConversionOptions& options,
                DocumentAnswer& answer) {
    if (answer.result == Code(ConvertResult::Written)) {
        if (options.OutputEncoding == 2) return;  // UTF-8 holds every character
        const AutomationValue count = Detail(component, member::kUnmappedChars);
        if (count.isNumber() && count.toNumber() > 0) answer.unmapped = static_cast<std::uint64_t>(count.toNumber());
        return;
    }
    Reason finer = Reason::None;
    if (const auto* proxy = dynamic_cast<LocalServerProxy*>(&component)) finer = FromHostLoss(proxy->documentLoss());
    if (finer == Reason::None) {
        const AutomationValue token = Detail(component, member::kFailureReason);
        if (token.isText()) finer = ReasonFromToken(token.toText());
    }
    if (finer == Reason::None && answer.result == Code(ConvertResult::CannotOpen)) finer = FileReason(call.pdfPath);
    answer.reason = Refine(answer.result, finer);
}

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
                    // The component belongs to this thread and is destroyed when the slot ends. A
                    // slot that gets none leaves quietly, and the others take its share.
                    if (created.status == CreateStatus::Created) convertNext(*created.object);
                });
            } catch (const std::system_error&) {
                break;  // no thread to be had: fewer documents at once
            }
        }
        convertNext(first);
        // The threads use this object, so they must have ended before it returns. After the joins
        // the flags can be read without the lock.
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
                if (hooks_.details) AddDetails(component, call, options_, answer);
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
    // Guards next_ and both flags while slots are running.
    std::mutex mutex_;
    std::mutex finishedMutex_;
    std::size_t next_ = 0;
    bool someFailed_ = false;
    bool callFailed_ = false;
};

}  // namespace

std::size_t DocumentsInFlight(std::size_t documents) {
    return PlanCpus(documents).documents;
}

RunEnd ConvertDocuments(Dispatch& first, std::size_t count, const ConversionOptions& options,
                        const DocumentRunHooks& hooks) {
    const bool ownHosts = dynamic_cast<LocalServerProxy*>(&first) != nullptr;
    Run run(count, options, hooks);
    return run.run(first, DocumentsInFlight(ownHosts ? count : 1));
}

}  // namespace vbk
