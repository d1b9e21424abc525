/*
 * Checks that a held automation object is destroyed at the right moment when its holder is told to
 * release it. Probe stands in for the object: it reports its lifetime through a flag owned by the
 * test and runs a test step inside each call. An idle holder lets go at once, while a release made
 * during a call waits until the outermost call has returned. After that, further use throws
 * AutomationError.
 */
#include "shell/HeldComponent.h"

#include "core/LocalServer.h"

#include <gtest/gtest.h>
#include <functional>

namespace vbk::shell {
namespace {

// Runs a step of the test in the middle of each call, as a wait hook would.
class Probe : public Dispatch {
public:
    // The flag belongs to the test and must outlive the probe, whose destructor writes to it.
    Probe(bool& alive, std::function<void()> during) : alive_(alive), during_(std::move(during)) { alive_ = true; }
    ~Probe() override { alive_ = false; }
    AutomationValue get(const std::string&) override { return run(); }
    void put(const std::string&, const AutomationValue&) override { run(); }
    AutomationValue call(const std::string&, const std::vector<AutomationValue>&) override { return run(); }

private:
    AutomationValue run() {
        if (during_) during_();
        return alive_ ? 1 : 0;
    }
    bool& alive_;
    std::function<void()> during_;
};

TEST(HeldComponent, ReleasedAtOnceWhenIdle) {
    bool alive = false;
    HeldComponent held(std::make_unique<Probe>(alive, nullptr));
    EXPECT_EQ(held.call("X").toNumber(), 1);
    ASSERT_NE(held.object(), nullptr);
    held.release();
    EXPECT_FALSE(alive);
    EXPECT_TRUE(held.released());
    EXPECT_EQ(held.object(), nullptr);
    EXPECT_THROW(held.get("X"), AutomationError);
    EXPECT_THROW(held.put("X", 1), AutomationError);
}

TEST(HeldComponent, ReleasedDuringACallGoesWhenTheCallReturns) {
    bool alive = false;
    HeldComponent* self = nullptr;
    bool aliveAfterRelease = false;
    HeldComponent held(std::make_unique<Probe>(alive, [&] {
        self->release();
        aliveAfterRelease = alive;
    }));
    // The step needs the holder's address, which exists only now; no call may be made before this
    // assignment.
    self = &held;
    EXPECT_EQ(held.call("X").toNumber(), 1);  // the object answered after the release
    EXPECT_TRUE(aliveAfterRelease);
    EXPECT_FALSE(alive);
    EXPECT_THROW(held.call("X"), AutomationError);
}

TEST(HeldComponent, NestedCallsKeepItUntilTheOutermostReturns) {
    bool alive = false;
    HeldComponent* self = nullptr;
    int depth = 0;
    bool aliveAfterInner = false;
    HeldComponent held(std::make_unique<Probe>(alive, [&] {
        // The outer call makes depth 1 and calls again; the inner one makes it 2 and releases. The
        // inner return must not destroy the probe, whose outer call is still running.
        if (++depth == 1) {
            self->get("inner");
            aliveAfterInner = alive;
        } else {
            self->release();
        }
    }));
    self = &held;
    held.call("outer");
    EXPECT_TRUE(aliveAfterInner);
    EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace vbk::shell
