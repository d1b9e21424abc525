// TEMPORARY: web documents are built here.
#include "jobs/WebDocuments.h"

#include "jobs/Main.h"

namespace vbk {

void Main::ProcessWebPDFSelection() {}

}  // namespace vbk
