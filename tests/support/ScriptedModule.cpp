// The scripted component as a loadable library; its calls go to the file named by VBK_SCRIPT_LOG.
#include "tests/support/ScriptedComponent.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Wraps the scripted component so that its lines reach the file after every call, not just at the
// end.
class FileLoggedComponent : public vbk::Dispatch {
public:
    FileLoggedComponent() : inner_(vbk::test::ScriptFromEnvironment(), &lines_) {}

    vbk::AutomationValue get(const std::string& m) override {
        return logged([&] { return inner_.get(m); });
    }
    void put(const std::string& m, const vbk::AutomationValue& v) override {
        logged([&] {
            inner_.put(m, v);
            return vbk::AutomationValue();
        });
    }
    vbk::AutomationValue call(const std::string& m, const std::vector<vbk::AutomationValue>& a) override {
        return logged([&] { return inner_.call(m, a); });
    }

private:
    template <typename F>
    vbk::AutomationValue logged(F&& f) {
        // The destructor runs on a normal return and on an exception alike, so a scripted failure
        // is written out before the caller sees it.
        struct Flush {
            FileLoggedComponent* self;
            ~Flush() { self->flush(); }
        } flush{this};
        return f();
    }

    void flush() {
        const char* file = std::getenv("VBK_SCRIPT_LOG");
        // Without a file name the lines stay in memory.
        if (file == nullptr) return;
        std::ofstream out(file, std::ios::app);
        for (const std::string& line : lines_) out << line << '\n';
        lines_.clear();
    }

    // Declared before inner_, which holds a pointer to it, so it is destroyed after inner_.
    std::vector<std::string> lines_;
    vbk::test::ScriptedComponent inner_;
};

}  // namespace

// Exported under its plain C name so a loader can look it up. The name is matched without regard
// to case, any other gives null, and the caller takes over the new object.
extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    if (progId == nullptr || strcasecmp(progId, "PAGEMILL.PAGEMILLCtrl") != 0) return nullptr;
    return new FileLoggedComponent();
}
