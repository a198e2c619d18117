// The layer's narrow texts are UTF-8; the system's wide functions take and
// give UTF-16, and take any name the file system can hold, which the "A"
// functions do not. Windows only.
#pragma once

#include <cstddef>
#include <string>

std::wstring WideFromUtf8(const std::string& s);
std::string Utf8FromWide(const wchar_t* s, std::size_t length);
// Up to the text's terminating NUL.
std::string Utf8FromWide(const wchar_t* s);
