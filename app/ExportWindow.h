// The window as the export run's front end: every read of a control and every
// update of the progress controls is made on the main thread, in order.
#pragma once

#include <memory>

#include "export/ExportFrontEnd.h"

class TFormReport;
class TThread;

std::unique_ptr<IExportFrontEnd> MakeWindowFrontEnd(TFormReport* form, TThread* thread);

// A run the window no longer waits for (it is closing, or idle again while a
// silent host holds the run) reads and writes the window no more: its reads
// answer as for an empty list, its updates show nowhere. Main thread.
void DetachWindowFrontEnd(IExportFrontEnd* frontEnd);

// Names the progress bars for assistive technology from what the labels of the
// progress box show: the vehicle under way and how many of the ticked ones
// are reached ("Выполнено, ТС: 3 из 8"). Main thread.
void NameProgressBars(TFormReport* form);
