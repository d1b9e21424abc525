// The workers of the window's run with documents in flight, seen from the
// components they drive.
#include "jobs/RunAhead.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vbk::test {
namespace {

using namespace std::chrono_literals;

// What the test's components tell: how many further ones are alive, and
// whether the first is inside its call, where it waits until the gate opens.
struct Components {
    std::mutex mutex;
    std::condition_variable changed;
    int made = 0, alive = 0;
    bool firstInCall = false, open = false;

    template <typename Change>
    void note(Change change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
    template <typename Predicate>
    bool waitUntil(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, predicate);
    }
};

// Answers "cannot open" to every document, so no text needs looking after.
class GatedComponent : public Dispatch {
public:
    GatedComponent(Components& components, bool first) : components_(components), first_(first) {}
    ~GatedComponent() override {
        if (!first_) components_.note([this] { --components_.alive; });
    }
    AutomationValue get(const std::string& member) override {
        return member == "NUMPAGES" ? AutomationValue(1.0) : AutomationValue();
    }
    void put(const std::string&, const AutomationValue&) override {}
    AutomationValue call(const std::string&, const std::vector<AutomationValue>&) override {
        if (first_) {
            components_.note([this] { components_.firstInCall = true; });
            components_.waitUntil([this] { return components_.open; });
        }
        return -2.0;
    }

private:
    Components& components_;
    const bool first_;
};

TEST(RunAhead, FurtherSlotsEndTheirComponentsOnceNothingIsLeftToTake) {
    constexpr std::size_t kSlots = 4, kDocuments = 12;
    TempDir dir;
    Components components;
    GatedComponent first(components, true);
    const RunAhead::Maker maker = [&components](CallSink&) -> std::unique_ptr<Dispatch> {
        // Not before the first slot holds a document: that one is still in hand when the others run dry.
        components.waitUntil([&] { return components.firstInCall; });
        components.note([&] { ++components.made, ++components.alive; });
        return std::make_unique<GatedComponent>(components, false);
    };
    ConversionOptions options;
    std::vector<std::shared_ptr<AheadAttempt>> attempts;
    RunAhead ahead(first, nullptr, maker, kSlots, options, nullptr);
    for (std::size_t i = 0; i < kDocuments; ++i) {
        auto a = std::make_shared<AheadAttempt>();
        a->entry = a->call.pdfPath = dir / ("d" + std::to_string(i) + ".pdf");
        a->call.outputFileName = dir.path() + "/";
        attempts.push_back(a);
        ahead.push(a);
    }
    ahead.queuedAll();

    // Every further component is gone while the first still converts its document.
    EXPECT_TRUE(components.waitUntil([&] { return components.made == kSlots - 1 && components.alive == 0; }));
    std::size_t done = 0;
    for (const auto& a : attempts) done += a->done() ? 1 : 0;
    EXPECT_EQ(done, kDocuments - 1);

    // A document pushed now, as one converted again in hand, still finds the first slot.
    auto again = std::make_shared<AheadAttempt>();
    again->entry = again->call.pdfPath = dir / "again.pdf";
    again->call.outputFileName = dir.path() + "/";
    again->inHand = true;
    ahead.push(again, true);
    components.note([&] { components.open = true; });
    EXPECT_TRUE(ahead.waitFor(*again, 60s));
    EXPECT_EQ(again->result, -2);
    for (const auto& a : attempts) EXPECT_TRUE(ahead.waitFor(*a, 60s));
    ahead.stop();
}

}  // namespace
}  // namespace vbk::test
