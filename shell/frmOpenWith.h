// The Open With chooser: the installed applications that declare the file's
// type, or any program the user names.
#pragma once

#include "jobs/DesktopEntries.h"
#include "shell/Prompts.h"

#include <QDialog>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;

namespace vbk {

class frmOpenWith : public QDialog {
public:
    // prompts: the program chooser of Browse, owned by this window. An application
    // that needs a terminal runs inside terminal (TerminalEmulator()).
    frmOpenWith(QWidget* owner, const QString& path, std::vector<DesktopApplication> applications,
                shell::Prompts& prompts, std::vector<std::string> terminal = {});

    // The command that opens path with the choice made; empty when none.
    std::vector<std::string> chosenCommand(const std::string& path) const;

private:
    void updateOk();
    void browse();

    std::vector<DesktopApplication> applications_;
    std::vector<std::string> terminal_;
    shell::Prompts& prompts_;
    QListWidget* list_;
    QLineEdit* program_;
    QDialogButtonBox* buttons_;
};

}  // namespace vbk
