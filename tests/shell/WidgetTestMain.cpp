// One QApplication for every widget test, on the offscreen platform, with a
// component registered so the main window finds PAGEMILL.
#include "core/ConversionCall.h"
#include "core/Registry.h"
#include "tests/support/ScriptedComponent.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vbk::ComponentRegistry::instance().registerFactory(vbk::kPageMillProgId, [] {
        return std::make_unique<vbk::test::ScriptedComponent>(vbk::test::Script{});
    });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
