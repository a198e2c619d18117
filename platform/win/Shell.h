// ShellExecuteA: hands a web address, a mailto link or a file to the user's
// default programs. On Windows it is the system's; on Linux it hands the text
// to xdg-open. Narrow texts are UTF-8.
#pragma once

#include <WinApi.h>
