// A text file's lines, as the record and the log are read back: ended by LF
// or CR LF (a log edited in Notepad, a record copied between systems).
#pragma once

#include <string>
#include <vector>

std::vector<std::string> TextLines(const std::string& text);
