// The component as a local server: a proxy that implements Dispatch by talking
// to a host process, so a document that crashes, hangs or floods the component
// costs that document and never the caller.
//
// A registration with Kind=server names either a component library, which the
// generic host `vbkhost` serves (`vbkhost --library <path> --progid <id>
// [--registration <file>]`, the file passed on to the library), or a
// server executable of its own that speaks the same protocol on descriptor 3.
// Its limits are settings of the registration, with these defaults:
//   [LocalServer]
//   ProgressTimeout=60   ; seconds without a finished page before the host is stopped
//   DocumentTimeout=900  ; seconds one call may take at most, progress or not
//   ReadPageTimeout=20   ; seconds DocumentTimeout grows by for each page read by OCR
//   MemoryLimit=2048     ; MiB of address space for the host, 0 = none
//
// A put of a member and value kind (empty, number, numeric text, other text) that
// the host has accepted before is held back and sent with the next get or call,
// so a document costs two exchanges with the host instead of fourteen. So is a put
// of a member and kind that the component says it accepts whatever the value
// (VBK_ACCEPTED_PUTS_SYMBOL), which spares the first document too. Should such
// a put fail after all, the host skips the held-back puts after it and the get or
// call raises the put's error: the component sees the calls it would see
// in-process, and only a component whose acceptance depends on more than the kind
// would have its error raised a call later.
//
// What the caller sees when the host dies or is stopped during a get or call:
//   - CONVERT answers -5 (any other method too); a get answers 0 (NUMPAGES never fails);
//   - the document is marked failed until the next PDFFILENAME: its CONVERT answers
//     -5 without reaching the new host, which knows nothing of it;
//   - until then its gets answer 0 and its puts are dropped without starting a
//     host, so a host that never answers costs one limit per document, not one per call;
//   - the next get or call starts a fresh host; so does one that finds the host
//     gone since the last, which costs nothing. A host that dies while it starts
//     is started again a few times before the call fails.
// The host runs in a process group of its own, stopped as a whole: a process it
// forked cannot outlive it holding the socket.
//
// Before its first document a host is told where it may write (the folders of
// SetHostWriteFolders, core/HostFolders.h) and confines itself there. A
// document whose text would go elsewhere (a later job's destination, a web
// document's folder) gets a host of its own, told that folder too; the puts of
// the document are sent to it again, so the caller sees nothing of the change.
#pragma once

#include "core/Automation.h"
#include "core/CallSink.h"

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A component library may export this factory besides the plain one; the host
// hands the object it makes two reports, each called from any thread with the
// host's context:
//   pageDone(context) whenever a page is finished, which keeps the host from
//     being stopped while a long document makes progress;
//   reading(context, begun) for pages that take seconds each (read by OCR):
//     begun 1 when one begins, 0 while it is being read. Each page begun grows
//     the call's whole limit; any report keeps the host from being stopped.
// Without it a whole call is one step.
#define VBK_REPORTING_FACTORY_SYMBOL "VbkCreateReportingComponent"
extern "C" {
using VbkProgressFn = void (*)(void* context);
using VbkReadingFn = void (*)(void* context, int begun);
using VbkCreateReportingComponentFn = vbk::Dispatch* (*)(const char* progId, VbkProgressFn pageDone,
                                                         VbkReadingFn reading, void* context);
}

namespace vbk {

namespace localserver {
struct Frame;
class HostProcess;
}  // namespace localserver

struct LocalServerLimits {
    std::chrono::milliseconds progressTimeout{60'000};
    std::uint64_t memoryLimit = std::uint64_t{2048} << 20;  // bytes; 0 = none
    // A document of thousands of pages that share one huge content stream keeps
    // reporting pages; this bounds a call however it progresses. The largest
    // manual the benchmarks use converts in about a second.
    std::chrono::milliseconds documentTimeout{900'000};
    // A scanned page takes seconds to read: a call may take this much longer for
    // each page its component reports it begins to read (a few times the usual
    // page, well below the component's own budget for one).
    std::chrono::milliseconds readPageTimeout{20'000};
};

// The program to run and its arguments (without argv[0]).
struct LocalServerCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// The exit code of a host whose component ran out of memory under its limit.
constexpr int kHostExitOutOfMemory = 86;

// Why the host of the current document (since its PDFFILENAME) was lost, if it was.
enum class HostLoss { None, Timeout, OutOfMemory, Died };

// How long a wait may go without calling the caller's sink.
constexpr std::chrono::milliseconds kWaitHookInterval{25};

class LocalServerProxy : public Dispatch {
public:
    // sink, when given, hears the waits and page reports of every call and may
    // stop one; it must outlive the proxy.
    LocalServerProxy(LocalServerCommand command, LocalServerLimits limits, CallSink* sink = nullptr);
    ~LocalServerProxy() override;
    LocalServerProxy(const LocalServerProxy&) = delete;
    LocalServerProxy& operator=(const LocalServerProxy&) = delete;

    // Starts the host and waits until its component is ready; a host that dies
    // while it starts is started again a few times, the first one too. False
    // with a reason when it cannot be started. Calls start it again whenever needed.
    bool start(std::string& detail);

    AutomationValue get(const std::string& member) override;
    void put(const std::string& member, const AutomationValue& value) override;
    AutomationValue call(const std::string& member, const std::vector<AutomationValue>& args = {}) override;

    // The running host's process id, 0 when none runs (for tests and logs).
    pid_t hostProcessId() const;
    // The pages the last call began to read by OCR, as the host reported them.
    int pagesReadInLastCall() const { return pagesRead_; }

    // What ended the host during the current document: a report's reason.
    HostLoss documentLoss() const { return documentLoss_; }

private:
    class Busy;
    enum class Outcome { Answered, Lost };

    Outcome exchange(const std::string& request, localserver::Frame& answer);
    localserver::Frame roundTrip(const localserver::Frame& request, bool& lost);
    Outcome lose(std::string why, HostLoss loss = HostLoss::Died);
    bool ensureHost(std::string& detail);
    bool restartHost(std::string& detail);
    bool startOnce(std::string& detail);
    void tellSink(const std::function<void()>& report);
    void stopHost();
    void checkOutput(const std::string& destination);
    std::string folderFrame();

    LocalServerCommand command_;
    LocalServerLimits limits_;
    CallSink* sink_;
    std::unique_ptr<localserver::HostProcess> host_;
    std::string lastFailure_;
    std::string pendingPuts_;             // quiet puts, sent with the next exchange
    std::set<std::string> acceptedPuts_;  // member and value kinds the host accepted or declared
    bool documentFailed_ = false;
    HostLoss documentLoss_ = HostLoss::None;
    int pagesRead_ = 0;
    bool startLost_ = false;  // the last start failed because the host died
    bool busy_ = false;
    // Where the running host may write, once told (with the first request).
    bool confinable_ = false;  // the generic host, which takes the folders
    bool told_ = false;
    std::vector<std::string> hostWritable_;
    std::string ownFolder_;     // the current document's, when the run's folders miss it
    std::string pdf_;           // the current document
    std::string documentPuts_;  // its puts, for a host started for it midway
    bool replay_ = false;       // the next exchange goes to such a host
};

}  // namespace vbk
