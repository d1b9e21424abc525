// Downloads web documents with libcurl.
//
// The system's internet settings are the proxy variables libcurl honours
// (http_proxy, https_proxy, no_proxy). Certificates and host names are checked
// against the system's trust store. Redirects are followed up to
// DownloadLimits::maxRedirects times, to http and https addresses only. A
// status of 400 or more, a connection that takes longer than connectTimeout,
// no data for stallTimeout, a transfer longer than wholeTimeout, a body longer
// than the size limit (announced or not), a body shorter than announced or a
// failed write fails the download and leaves the file empty.
#pragma once

#include "jobs/WebDocuments.h"

#include <string>

namespace vbk {

class CurlDownloader : public Downloader {
public:
    // caFile: the certificates to trust instead of the system's (tests); empty
    // for the system's.
    explicit CurlDownloader(DownloadLimits limits = {}, std::string caFile = {});

    // The file is opened without following a link at its name, and created
    // (owner-only) when missing. Runs on the calling thread; whileWaiting is
    // called about every 25 ms until the transfer ends, and false from it
    // stops the transfer within that time.
    bool DownloadWebPage(const std::string& address, const std::string& file,
                         const std::function<bool()>& whileWaiting) override;

private:
    // The transfer into the open file; true when it succeeded.
    bool Fetch(const std::string& address, int fd, const std::function<bool()>& whileWaiting) const;

    DownloadLimits limits_;
    std::string caFile_;
};

}  // namespace vbk
