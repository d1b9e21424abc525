#include "jobs/Errors.h"

#include "core/Automation.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace vbk {
namespace {

int NumberForErrno(int code) {
    switch (code) {
        case ENOENT:
            return 53;
        case EACCES:
        case EPERM:
        case EROFS:
            return 70;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EISDIR:
            return 76;
        case ENOSPC:
        case EDQUOT:
            return 61;
        case ENOMEM:
            return 7;
        default:
            return 51;
    }
}

}  // namespace

int ErrorNumberFor(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return 7;
    } catch (const std::out_of_range&) {
        return 9;
    } catch (const AutomationError& e) {
        return e.number();
    } catch (const std::system_error& e) {
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category())
            return NumberForErrno(e.code().value());
        return 51;
    } catch (...) {
        return 51;
    }
}

std::string ErrorMessageFor(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void ReportCurrentException(MainView& view, const std::string& location) {
    const auto failure = std::current_exception();
    view.reportError(ErrorNumberFor(failure), ErrorMessageFor(failure), location);
}

}  // namespace vbk
