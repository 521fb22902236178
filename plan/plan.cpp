#include "plan/plan.h"

#include "plan/planview.h"

QString PlanEntry::line() const
{
    return source + PlanSeparator() + newName;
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
