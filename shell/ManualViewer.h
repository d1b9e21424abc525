// The HTML manual in a window of our own, for a desktop with no web browser:
// its own pages and pictures are followed here, web addresses go to whatever
// opens them.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QTextBrowser;

namespace vbk {

class ManualViewer : public QDialog {
public:
    // openAddress receives the links that lead out of the manual.
    ManualViewer(QWidget* owner, const std::string& manualPath, std::function<void(const std::string&)> openAddress);

    QTextBrowser* browser() const { return browser_; }

private:
    void fitToManual();
    QWidget* owner() const { return parentWidget(); }

    QTextBrowser* browser_;
    std::function<void(const std::string&)> openAddress_;
};

}  // namespace vbk
