// The usage text's Linux parts: a folder as it is written here, and the
// signals that stop a run.
#include "cli/ExportArgs.h"

const char* const kUsageFolderExample = "/srv/треки\n";

const char* const kUsageStopping =
    "130 - прервано (Ctrl+C);\n"
    "143 - остановлено сигналом SIGTERM. Выгрузка останавливается там же, где\n"
    "её остановила бы кнопка \"Отмена\" окна; второе нажатие Ctrl+C завершает её сразу.\n";
