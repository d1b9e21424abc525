// What the host gives up before it serves its first call: a document that takes
// over the component can start no program, open no connection, read none of
// the user's secrets and write only where the run writes.
#pragma once

#include <string>
#include <vector>

namespace vbk::host {

struct Confinement {
    bool noNewPrivs = false;
    bool seccomp = false;
    int landlockAbi = 0;    // 0: the kernel offers no Landlock
    long microseconds = 0;  // what setting it up took
    std::string missing;    // what the kernel could not give, for the debug output
};

// The folders (or single files, such as /dev/null) a run may write to, besides
// the temporary folder. Their real paths are taken; those that do not exist are
// left out, as nothing could be written there anyway.
struct SandboxPlan {
    std::vector<std::string> writable;
    // Folders nothing in the host may read or write: the protection key's and
    // the settings'. Missing ones stay out of reach if they appear later.
    std::vector<std::string> unreadable;
};

// The plan for the current user: writable plus the temporary folder, the
// user's secret folders unreadable.
SandboxPlan PlanFor(std::vector<std::string> writable);

// Confines the calling thread and every thread it starts later, for good:
// call it while the process has no other thread (Landlock binds one thread).
// What the kernel lacks is left out and named in missing; this never fails.
Confinement Confine(const SandboxPlan& plan);

// Covers each withheld folder that exists with an empty folder nobody may
// enter, in a user and mount namespace of the host's own, and gives up every
// capability there; not for root or a host with capabilities. The folders it
// could not cover are returned: those missing, those that hold the host's
// working folder or one of reachable (the folders it writes to), or all where
// the kernel offers no such namespace. Call it single-threaded, before the
// Landlock domain (which forbids mounting).
std::vector<std::string> CoverWithheld(const std::vector<std::string>& folders,
                                       const std::vector<std::string>& reachable);

// The system-call filter alone (Confine sets it last); false when not offered.
bool ApplySeccomp();

}  // namespace vbk::host
