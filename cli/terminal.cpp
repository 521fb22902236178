/*
 * Collects bytes up to a line break, then decodes them as UTF-8.
 */
#include "cli/terminal.h"

#include <string>

bool ReadUtf8Line(FILE* stream, QString* line)
{
    std::string bytes;
    int c = 0;
    while ((c = std::fgetc(stream)) != EOF && c != '\n')
        bytes.push_back(char(c));
    // A final line without a line break is still returned.
    if (c == EOF && bytes.empty())
        return false;
    *line = QString::fromUtf8(bytes.data(), int(bytes.size())).trimmed();
    return true;
}
