#include "console/Console.h"

#include "core/ConversionCall.h"
#include "core/DocumentRun.h"
#include "core/FolderScan.h"
#include "core/HostFolders.h"
#include "core/Options.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/Registry.h"

namespace vbk::console {

namespace {

std::string ResolveDestination(const SplitPaths& paths, const std::string& fromSettings) {
    if (!paths.textFile.empty()) return paths.textFile;
    if (!paths.textFolder.empty()) return paths.textFolder;
    return WithTrailingSeparator(fromSettings);
}

int Convert(const std::vector<std::string>& documents, const ConversionOptions& options) {
    SetHostWriteFolders(WriteFoldersFor(documents, options.DestinationFolderPath));
    // Planned before the first host starts, so it starts with its share of the CPUs.
    DocumentsInFlight(documents.size());
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
    if (created.status != CreateStatus::Created) return kExitComponentFailed;
    RunOutputs outputs;
    const bool html = options.ProduceSimpleHTML != 0;
    DocumentRunHooks hooks;
    hooks.prepare = [&](std::size_t i) {
        DocumentCall call;
        call.pdfPath = documents[i];
        call.outputFileName = outputs.reserve(call.pdfPath, options.DestinationFolderPath, html);
        call.ownerPassword = options.MasterOwnerPassword;
        call.userPassword = options.MasterUserPassword;
        return call;
    };
    switch (ConvertDocuments(*created.object, documents.size(), options, hooks)) {
        case RunEnd::AllConverted: return kExitOk;
        case RunEnd::SomeFailed: return kExitSomeFailed;
        case RunEnd::CallFailed: break;
    }
    return kExitComponentFailed;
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
    // A folder named or met that could not be read is a failure, though the
    // documents found elsewhere are still converted.
    bool unreadable = false;
    FolderScanHooks hooks;
    hooks.unreadable = [&](const std::string&, int) { unreadable = true; };
    if (!paths.pdfFolder.empty())
        ScanFolder(
            paths.pdfFolder, options.IncludeSubFolders, [&](const std::string& pdf) { documents.push_back(pdf); },
            hooks);
    else
        documents.push_back(paths.pdfFile);
    const int exit = Convert(documents, options);
    return exit == kExitOk && unreadable ? kExitSomeFailed : exit;
}

}  // namespace vbk::console
