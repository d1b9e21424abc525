// The main window's keyboard routing, applied before any widget sees a key: the
// six accelerators, and Enter as a click of the default button (a list with a
// selected entry keeps Enter for itself). It filters the
// whole application's keys and acts only on those that reach its window.
#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QPushButton;
class QWidget;

namespace vbk::shell {

class KeyboardRouter : public QObject {
public:
    // dispatch runs a command id; cancel takes Enter when no push button has the focus.
    KeyboardRouter(QWidget& window, QPushButton& cancel, std::function<void(int)> dispatch);
    ~KeyboardRouter() override;

    void install();
    void uninstall();
    // True while the accelerators would act on a key press.
    bool acceleratorsActive() const;

    // Holds the accelerators back while a long operation empties the event queue.
    class Suspension {
    public:
        explicit Suspension(KeyboardRouter& router) : router_(router) { ++router_.suspended_; }
        ~Suspension() { --router_.suspended_; }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        KeyboardRouter& router_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleAccelerator(const QKeyEvent* key);
    bool HandleEnter(const QKeyEvent* key);

    QWidget& window_;
    QPushButton& cancel_;
    std::function<void(int)> dispatch_;
    int suspended_ = 0;
    bool installed_ = false;
};

}  // namespace vbk::shell
