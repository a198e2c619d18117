// The usage text's Windows parts: a folder as it is written here, and the
// keys that stop a run in a console.
#include "cli/ExportArgs.h"

const char* const kUsageFolderExample = "C:\\Треки\n";

// The user's run log, where --log does not name another (nightly/NightlyLog.h).
const char* const kUsageLogPlace =
    "%LOCALAPPDATA%\\Trassant\\trassant-export\\nightly-log.txt;";
const char* const kUsageLogExample = "C:\\Треки\\журнал.txt\n";

const char* const kUsageStopping =
    "130 - прервано клавишами Ctrl+C;\n"
    "143 - прервано клавишами Ctrl+Break. Выгрузка останавливается там же, где её\n"
    "остановила бы кнопка \"Отмена\" окна; второе нажатие завершает её сразу.\n";
