// One QApplication for every widget test, on the offscreen platform. Each test
// hands its windows a component of its own.
#include "shell/LayoutFont.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdio>

namespace {

// The offscreen platform reports every window operation it does not have; the
// rest of Qt's messages still reach the test log.
QtMessageHandler standardHandler = nullptr;

void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
    if (standardHandler != nullptr)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vbk::LoadLayoutFont();  // as the program does at start
    standardHandler = qInstallMessageHandler(QuietOffscreen);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
