// What a program without windows needs of its console: the application object
// that needs no display, whether an output goes to a terminal (and how wide it
// is), and Ctrl+C taken as a request to stop rather than the end of the process.
#pragma once

#include <memory>
#include <string>

// The application object of a program without windows: the toolkit's core
// application, so the parts of the platform that look for one find it, and no
// display is opened. One per process, made first thing in main.
class TConsoleApplication {
public:
    TConsoleApplication(int& argc, char** argv);
    ~TConsoleApplication();
    TConsoleApplication(const TConsoleApplication&) = delete;
    TConsoleApplication& operator=(const TConsoleApplication&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A program of the window subsystem (Windows) has no console of its own: run
// from one, this makes its standard streams that console's, unless they go to
// a pipe or a file already. First thing a command's main does.
void UseStartingConsole();

// Writes UTF-8 text to the standard output (1) or error (2) stream, flushed at
// once. To a Windows console it goes as UTF-16 through the console's own wide
// output, readable whatever the console's code page; to a file, a pipe or a
// Linux terminal as the UTF-8 bytes themselves.
void WriteConsoleText(int stream, const std::string& text);

// Whether the standard output (1) or error (2) stream is a terminal.
bool IsConsoleTerminal(int stream);
// The terminal's width in characters, or 0 when the stream is not a terminal.
int ConsoleColumns(int stream);

// From here on, the first Ctrl+C (SIGINT) or SIGTERM (on Windows Ctrl+Break,
// reported as SIGTERM) only sets the break flag, for the program to stop at a
// point of its choosing; a second one ends the process as usual, for a program
// that does not stop.
void WatchConsoleBreak();
// The signal that asked to stop (SIGINT, SIGTERM), or 0 when none has.
int ConsoleBreakSignal();
