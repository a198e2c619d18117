// The window as the export run's front end: every read of a control and every
// update of the progress controls is made on the main thread, in order, and
// none once the run is asked to stop.
#pragma once

#include <memory>

#include "export/ExportFrontEnd.h"

class TFormReport;
class TThread;

std::unique_ptr<IExportFrontEnd> MakeWindowFrontEnd(TFormReport* form, TThread* thread);
