#include "console/Console.h"

#include "core/ConversionCall.h"
#include "core/FolderScan.h"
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
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
    if (created.status != CreateStatus::Created) return kExitComponentFailed;
    int exitCode = kExitOk;
    const bool html = options.ProduceSimpleHTML != 0;
    RunOutputs outputs;
    try {
        for (const std::string& document : documents) {
            const std::string destination = outputs.destinationFor(document, options.DestinationFolderPath, html);
            const DocumentCall call{document, destination, options.MasterOwnerPassword, options.MasterUserPassword};
            if (ConvertDocument(*created.object, call, options) == 0)
                outputs.written(document, destination, html);
            else
                exitCode = kExitSomeFailed;
        }
    } catch (...) {
        // A failing call ends the run; the remaining documents are not converted.
        return kExitComponentFailed;
    }
    return exitCode;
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
