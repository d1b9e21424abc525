// Many documents through the component with several in flight: one component
// host each, never more hosts than the CPUs the process may use. Both console programs run on this.
#pragma once

#include "core/ResultCodes.h"

#include "core/Automation.h"
#include "core/ConversionCall.h"
#include "core/Options.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vbk {

// How many documents may be converted at once: as many as the CPUs this process
// may use, at most `documents`; VBK_PARALLEL_DOCUMENTS lowers it (1 = one at a
// time). The hosts started for them share those CPUs as page threads (PlanCpus).
std::size_t DocumentsInFlight(std::size_t documents);

struct DocumentAnswer {
    std::int32_t result = 0;  // CONVERT's result code
    double pages = 0;         // NUMPAGES
    int pagesRead = 0;        // pages read by OCR, as a component in a host of its own tells
    std::chrono::steady_clock::duration took{};
    // With DocumentRunHooks::details only.
    Reason reason = Reason::None;  // why it failed, as finely as the component and its host tell
    std::uint64_t unmapped = 0;    // characters the encoding could not hold
};

struct DocumentRunHooks {
    // The call for document i. Called under the run's lock in the documents'
    // order, so output names reserved here come out the same however many
    // documents are in flight.
    std::function<DocumentCall(std::size_t i)> prepare;
    // Document i has answered. Called on the slot's thread, one call at a time.
    std::function<void(std::size_t i, const DocumentCall& call, const DocumentAnswer& answer)> finished;
    // Ask the component, after CONVERT, why a document failed and what its
    // encoding could not hold (one more exchange with the host when it tells).
    bool details = false;
};

enum class RunEnd { AllConverted, SomeFailed, CallFailed };

// Converts documents 0..count-1, first serving the first slot. When first lives
// in a host of its own, more slots create components of their own (a slot that
// cannot have one only means fewer documents at once); an in-process component
// serves the whole run alone. After a failing call no new document starts;
// those in flight finish.
RunEnd ConvertDocuments(Dispatch& first, std::size_t count, const ConversionOptions& options,
                        const DocumentRunHooks& hooks);

}  // namespace vbk
