/*
 * Holds the Linux host's usage text. It lists the command-line parameters and their Russian
 * descriptions, and adds that TRASSANT_HOST_ARGS supplies parameters ahead of the command line's.
 */
#include "hostapp/HostOptions.h"

namespace hostapp {

// Adjacent literals join into one string, each line ending in a newline.
const char* const kHostUsage =
    "Использование: trassant-host [параметры]\n"
    "Заменитель программы Трассант: служба автоматизации на сеансовой шине D-Bus.\n"
    "  --db ФАЙЛ              база парка SQLite (без параметра: демонстрационный парк\n"
    "                         в $XDG_DATA_HOME/trassant-host/fleet.sqlite)\n"
    "  --journal ФАЙЛ         журнал: строка на каждый вызов (вход, аргументы, HRESULT)\n"
    "  --fail ВХОД=HRESULT[@N] вход отвечает этим HRESULT (только N-й вызов, если указан)\n"
    "  --compute-ms N         расчёт длится не меньше N мс\n"
    "  --exit-after N         аварийный выход на N-м вызове, без ответа на него\n"
    "Параметры берутся также из переменной окружения TRASSANT_HOST_ARGS (перед\n"
    "параметрами командной строки).\n";

} // namespace hostapp
