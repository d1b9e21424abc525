#include "jobs/TemporaryFiles.h"
#include "jobs/WebDocuments.h"
#include "shell/Application.h"

int main(int argc, char** argv) {
    // Downloads of an earlier run that was killed go now; this run's go even on SIGTERM.
    vbk::RemoveStaleTemporaryFiles(vbk::TemporaryFolder());
    vbk::RemoveTemporaryFilesOnSignals();
    return vbk::shell::RunVerbatik(argc, argv);
}
