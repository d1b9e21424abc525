// The marks a run leaves on the PDF list: each document it could not convert
// carries a warning picture, and its tooltip gives the record's error line.
// The next run starts with the marks gone.
#pragma once

#include "jobs/FailedDocuments.h"

#include <vector>

class QListWidget;

namespace vbk::shell {

void MarkFailedDocuments(QListWidget& list, const std::vector<FailedDocument>& failed);
void ClearFailureMarks(QListWidget& list);

}  // namespace vbk::shell
