#include <unistd.h>

#include "platform/win/ExitDeadline.h"

void EndProcessAtOnce(int code) {
    // Not exit(): its handlers and the libraries' destructors may be what waits.
    _exit(code);
}
