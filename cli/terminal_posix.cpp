/*
 * Checks for a terminal with isatty and reads stdin as UTF-8 bytes.
 */
#include "cli/terminal.h"

#include <unistd.h>

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool ReadStdinLine(QString* line)
{
    return ReadUtf8Line(stdin, line);
}

void PrepareConsoleOutput() {}
