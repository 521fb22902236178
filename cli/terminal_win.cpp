#include "cli/terminal.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <string>

bool StdinIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

bool ReadStdinLine(QString* line)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        wchar_t buffer[512];
        DWORD read = 0;
        if (!ReadConsoleW(input, buffer, 511, &read, nullptr) || read == 0)
            return false;
        *line = QString::fromWCharArray(buffer, int(read)).trimmed();
        return true;
    }
    std::string bytes;
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        bytes.push_back(char(c));
    if (c == EOF && bytes.empty())
        return false;
    *line = QString::fromUtf8(bytes.data(), int(bytes.size())).trimmed();
    return true;
}

void PrepareConsoleOutput()
{
    SetConsoleOutputCP(CP_UTF8);
}
