/*
 * Builds the About dialog: fixed controls are placed first, then the labels are filled from the
 * application's information record. Both the filling and the OK handler run under Trap, so
 * failures go to the dialog's error reporter.
 */
#include "shell/frmAbout.h"

#include "jobs/Errors.h"
#include "shell/AppInfo.h"
#include "shell/Icons.h"
#include "shell/Text.h"

#include <QLabel>
#include <QPushButton>

namespace vbk::shell {

// VersionLine(1, 2, 3, 4) gives "Version: 1.2.3 build 4".
std::string VersionLine(int major, int minor, int revision, int build) {
    return "Version: " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision) +
           " build " + std::to_string(build);
}

frmAbout::frmAbout(QWidget* owner, Prompts& prompts)
    : FixedDialog(owner, "frmAbout", "VERBATIK_FRMABOUT", "About", QSize(401, 264), true, prompts) {
    setWindowIcon(MainIcon());
    auto* ok = Place(new QPushButton(QStringLiteral("OK")), "cmdOK", 1, {156, 201, 80, 24});
    ok->setDefault(true);
    auto* logo = Place(new QLabel, "pctLogo", 1007, {5, 9, 48, 48});
    logo->setPixmap(AboutLogo());
    lblTitle_ = Place(new QLabel, "lblTitle", 1005, {64, 8, 299, 24}, 19);
    lblVersion_ = Place(new QLabel(QStringLiteral("Version: ")), "lblVersion", 1006, {64, 35, 299, 24});
    lblPublisher_ = Place(new QLabel(QStringLiteral("Publisher")), "lblPublisher", 1003, {64, 60, 320, 24});
    connect(ok, &QPushButton::clicked, this,
            [this] { Trap(errors(), "FRMABOUT_CMDOK_BN_CLICKED", [&] { accept(); }); });
    // The labels already exist with placeholder texts, so a failure here leaves those in place,
    // and the constructor goes on to set the focus.
    Trap(errors(), "FRMABOUT_WM_CREATE", [&] {
        lblTitle_->setText(QString::fromLatin1(kAppInfo.title));
        lblVersion_->setText(ToQt(VersionLine(kAppInfo.major, kAppInfo.minor, kAppInfo.revision, kAppInfo.build)));
        lblPublisher_->setText(QString::fromLatin1(kAppInfo.companyName));
    });
    ok->setFocus();
}

}  // namespace vbk::shell
