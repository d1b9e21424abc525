// Scans a tree into a job on a real (offscreen) window, saves the job and
// reloads it, and prints the time of each step.
#include "core/Options.h"
#include "jobs/Main.h"
#include "jobs/ui/DesktopServicesQt.h"
#include "jobs/ui/WidgetMainView.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace {

struct Window {
    QWidget window;
    QGroupBox* pdfGroup = new QGroupBox("PDF Documents");
    QGroupBox* textGroup = new QGroupBox("Text Files");
    QListWidget* pdfList = new QListWidget;
    QListWidget* textList = new QListWidget;
    QLabel* status = new QLabel("Welcome");

    Window() {
        auto* layout = new QVBoxLayout(&window);
        (new QVBoxLayout(pdfGroup))->addWidget(pdfList);
        (new QVBoxLayout(textGroup))->addWidget(textList);
        layout->addWidget(pdfGroup);
        layout->addWidget(textGroup);
        layout->addWidget(status);
        window.resize(473, 486);
        window.show();
    }
    vbk::WidgetMainView::Widgets widgets() { return {&window, pdfList, textList, pdfGroup, textGroup, status}; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <tree> <list-folder>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    vbk::ConversionOptions options;
    options.IncludeSubFolders = 1;
    vbk::Preferences preferences;
    vbk::RunState state;

    Window first;
    vbk::WidgetMainView view(first.widgets(), {});
    vbk::DesktopServicesQt desktop(&first.window);
    vbk::Main job(view, desktop, options, preferences, state);
    job.setListFolder(argv[2]);
    job.NewConversion();
    QCoreApplication::processEvents();

    auto start = std::chrono::steady_clock::now();
    job.ProcessDroppedItems({argv[1]});
    const double scan = Seconds(start);
    std::printf("scan: %zu documents in %.3f s\n", job.JobDocuments().count(), scan);

    start = std::chrono::steady_clock::now();
    job.SaveFileLists();
    std::printf("save: %.3f s\n", Seconds(start));

    Window second;
    vbk::WidgetMainView nextView(second.widgets(), {});
    vbk::Main next(nextView, desktop, options, preferences, state);
    next.setListFolder(argv[2]);
    next.NewConversion();
    QCoreApplication::processEvents();
    start = std::chrono::steady_clock::now();
    next.LoadFileLists();
    QCoreApplication::processEvents();
    const double reload = Seconds(start);
    std::printf("reload: %zu entries in %.3f s\n", next.JobDocuments().count(), reload);
    nextView.flush();
    std::printf("caption: %s\n", qPrintable(second.pdfGroup->title()));
    return next.JobDocuments().count() == job.JobDocuments().count() ? 0 : 1;
}
