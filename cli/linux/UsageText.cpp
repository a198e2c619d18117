// The usage text's Linux parts: a folder as it is written here, and the
// signals that stop a run.
#include "cli/ExportArgs.h"

const char* const kUsageFolderExample = "/srv/треки\n";

// The user's run log, where --log does not name another (nightly/NightlyLog.h).
const char* const kUsageLogPlace =
    "~/.local/state/trassant-export/nightly-log.txt\n"
    "                     (или $XDG_STATE_HOME/trassant-export/nightly-log.txt);";
const char* const kUsageLogExample = "/srv/треки/журнал.txt\n";

const char* const kUsageStopping =
    "130 - прервано (Ctrl+C);\n"
    "143 - остановлено сигналом SIGTERM. Выгрузка останавливается там же, где\n"
    "её остановила бы кнопка \"Отмена\" окна; второе нажатие Ctrl+C завершает её сразу.\n";
