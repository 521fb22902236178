#pragma once
#include <QString>

#include <cstdio>

// True when standard input is an interactive terminal.
bool StdinIsTerminal();
// Reads one line from standard input (without the line break); false at the end of input.
bool ReadStdinLine(QString* line);
// Makes the console show UTF-8 output as text (Windows); nothing elsewhere.
void PrepareConsoleOutput();
// Reads one UTF-8 line from a stream, trimmed; false at the end of input.
bool ReadUtf8Line(FILE* stream, QString* line);
