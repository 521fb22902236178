/*
 * Reads a real console through the wide-character console API, and redirected input as UTF-8
 * bytes.
 */
#include "cli/terminal.h"

#include <windows.h>

#include <io.h>
#include <cstdio>

bool StdinIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

bool ReadStdinLine(QString* line)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails when input is redirected, so piped input falls back to reading bytes.
    if (GetConsoleMode(input, &mode)) {
        wchar_t buffer[512];
        DWORD read = 0;
        if (!ReadConsoleW(input, buffer, 511, &read, nullptr) || read == 0)
            return false;
        *line = QString::fromWCharArray(buffer, int(read)).trimmed();
        return true;
    }
    return ReadUtf8Line(stdin, line);
}

void PrepareConsoleOutput()
{
    SetConsoleOutputCP(CP_UTF8);
}
