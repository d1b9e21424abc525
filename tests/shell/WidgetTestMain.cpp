// One QApplication for every widget test, on the offscreen platform, with a
// component registered so the main window finds PAGEMILL.
#include "core/ConversionCall.h"
#include "core/Registry.h"
#include "tests/support/ScriptedComponent.h"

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
    standardHandler = qInstallMessageHandler(QuietOffscreen);
    vbk::ComponentRegistry::instance().registerFactory(
        vbk::kPageMillProgId, [] { return std::make_unique<vbk::test::ScriptedComponent>(vbk::test::Script{}); });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
