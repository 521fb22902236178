#include "plan/plan.h"

#include "plan/planview.h"

#include <QStringBuilder>

QString PlanEntry::line() const
{
    return source % PlanSeparator() % newName; // one allocation per line
}

QStringList Plan::viewLines() const
{
    QStringList lines;
    lines.reserve(viewLineCount());
    for (const PlanEntry& entry : entries)
        lines.append(entry.line());
    lines.append(certificate);
    return lines;
}
