// The error list window: a conversion run's error records, read-only, modal.
#pragma once

#include <QDialog>
#include <QSize>
#include <string>

class QPlainTextEdit;
class QWidget;

namespace vbk {

class frmErrors : public QDialog {
public:
    // The window's outer size when it opens, its frame included.
    static constexpr QSize kOuterSize{615, 317};

    frmErrors(QWidget* owner, const std::string& records);

    QPlainTextEdit* textBox() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyOuterSize();

    QPlainTextEdit* text_;
    bool sized_ = false;
};

// Shows records unchanged over owner until the user closes the window.
void ShowErrorList(QWidget* owner, const std::string& records);

}  // namespace vbk
