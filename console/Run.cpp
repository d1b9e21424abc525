#include "console/Console.h"

#include "core/ConversionCall.h"
#include "core/FolderScan.h"
#include "core/LocalServer.h"
#include "core/Options.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace vbk::console {

namespace {

std::string ResolveDestination(const SplitPaths& paths, const std::string& fromSettings) {
    if (!paths.textFile.empty()) return paths.textFile;
    if (!paths.textFolder.empty()) return paths.textFolder;
    return WithTrailingSeparator(fromSettings);
}

// How many documents may be converted at once: one component host each, never
// more hosts than cores. VBK_PARALLEL_DOCUMENTS lowers it (1 = one at a time).
std::size_t DocumentsInFlight(std::size_t documents) {
    std::size_t slots = std::max(1u, std::thread::hardware_concurrency());
    if (const char* limit = std::getenv("VBK_PARALLEL_DOCUMENTS")) {
        const long asked = std::strtol(limit, nullptr, 10);
        if (asked > 0) slots = std::min<std::size_t>(slots, static_cast<std::size_t>(asked));
    }
    return std::max<std::size_t>(1, std::min(slots, documents));
}

// One run over the documents: each slot converts through a component of its
// own, taking the next document in order. Output names are reserved in that
// order, so the files are the same however many documents are in flight.
class FolderRun {
public:
    FolderRun(const std::vector<std::string>& documents, const ConversionOptions& options)
        : documents_(documents), options_(options), html_(options.ProduceSimpleHTML != 0) {}

    int run(Dispatch& first, std::size_t slots) {
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < slots; ++i) {
            try {
                others.emplace_back([this] {
                    // A host that cannot be had only means fewer documents at once.
                    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
                    if (created.status == CreateStatus::Created) convertNext(*created.object);
                });
            } catch (const std::system_error&) {
                break;  // no thread to be had: fewer documents at once
            }
        }
        convertNext(first);
        for (std::thread& t : others) t.join();
        if (callFailed_) return kExitComponentFailed;
        return someFailed_ ? kExitSomeFailed : kExitOk;
    }

private:
    void convertNext(Dispatch& component) {
        for (;;) {
            DocumentCall call;
            {
                std::lock_guard lock(mutex_);
                // After a failing call no new document starts; those in flight finish.
                if (callFailed_ || next_ == documents_.size()) return;
                call.pdfPath = documents_[next_++];
                call.outputFileName = outputs_.reserve(call.pdfPath, options_.DestinationFolderPath, html_);
            }
            call.ownerPassword = options_.MasterOwnerPassword;
            call.userPassword = options_.MasterUserPassword;
            try {
                if (ConvertDocument(component, call, options_) != Code(ConvertResult::Written)) {
                    std::lock_guard lock(mutex_);
                    someFailed_ = true;
                }
            } catch (...) {
                // Any failing call ends the run, as it always has; nothing may leave a thread.
                std::lock_guard lock(mutex_);
                callFailed_ = true;
                return;
            }
        }
    }

    const std::vector<std::string>& documents_;
    const ConversionOptions& options_;
    const bool html_;
    std::mutex mutex_;
    std::size_t next_ = 0;
    RunOutputs outputs_;
    bool someFailed_ = false;
    bool callFailed_ = false;
};

int Convert(const std::vector<std::string>& documents, const ConversionOptions& options) {
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
    if (created.status != CreateStatus::Created) return kExitComponentFailed;
    FolderRun run(documents, options);
    // Only components in hosts of their own convert side by side; an in-process
    // one serves the whole run alone.
    const bool ownHosts = dynamic_cast<LocalServerProxy*>(created.object.get()) != nullptr;
    return run.run(*created.object, ownHosts ? DocumentsInFlight(documents.size()) : 1);
}

}  // namespace

int Run(const std::string& tail, std::FILE* out) {
    if (tail.empty() || tail == "/?" || tail == "/h") {
        const std::string& usage = UsageText();
        std::fwrite(usage.data(), 1, usage.size(), out);
        std::fflush(out);
        return kExitOk;
    }
    ConversionOptions options;
    ReadConsoleOptions(SettingsFilePath(), options);
    const SplitPaths paths = SplitCommandTail(tail);
    options.DestinationFolderPath = ResolveDestination(paths, options.DestinationFolderPath);
    std::vector<std::string> documents;
    if (!paths.pdfFolder.empty())
        ScanFolder(paths.pdfFolder, options.IncludeSubFolders,
                   [&](const std::string& pdf) { documents.push_back(pdf); });
    else
        documents.push_back(paths.pdfFile);
    return Convert(documents, options);
}

}  // namespace vbk::console
