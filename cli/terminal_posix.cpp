#include "cli/terminal.h"

#include <cstdio>
#include <string>
#include <unistd.h>

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool ReadStdinLine(QString* line)
{
    std::string bytes;
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        bytes.push_back(char(c));
    if (c == EOF && bytes.empty())
        return false;
    *line = QString::fromUtf8(bytes.data(), int(bytes.size())).trimmed();
    return true;
}

void PrepareConsoleOutput() {}
