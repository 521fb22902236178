#pragma once
#include <QString>

// True when standard input is an interactive terminal.
bool StdinIsTerminal();
// Reads one line from standard input (without the line break); false at the end of input.
bool ReadStdinLine(QString* line);
// Makes the console show UTF-8 output as text (Windows); nothing elsewhere.
void PrepareConsoleOutput();
