/*
 * Moves a scan's entry to another place, turns plan entries into the lines of the plan view, and
 * tells whether the current fields still equal those a plan was made from.
 */
#include "plan/plan.h"


#include <QStringBuilder>

// The scan keeps its source, size, time, link and moved flags; only the new name, sheet and side
// come from the place.
PlanEntry ScanAtPlace(PlanEntry scan, const PlanEntry& place)
{
    scan.newName = place.newName;
    scan.sheet = place.sheet;
    scan.side = place.side;
    return scan;
}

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

// Every field is compared in full, except passlist, literalist and oborotlist, which are compared
// only through JobFields::firstLine.
bool MadeFromFields(const Plan& plan, const JobFields& fields)
{
    const JobFields& made = plan.fields;
    const auto first = &JobFields::firstLine;
    return made.prefix == fields.prefix && made.viddoc == fields.viddoc && made.fond == fields.fond
        && made.Opic == fields.Opic && made.delo == fields.delo && made.list == fields.list
        && made.ext == fields.ext && made.front == fields.front && made.vidnum == fields.vidnum
        && made.razvorot == fields.razvorot && made.rezhim == fields.rezhim && made.isPrefix == fields.isPrefix
        && made.isViddoc == fields.isViddoc && made.isFond == fields.isFond && made.isOpic == fields.isOpic
        && made.isDelo == fields.isDelo && made.isRezhim == fields.isRezhim && made.lzok == fields.lzok
        && made.addzero == fields.addzero && first(made.passlist) == first(fields.passlist)
        && first(made.literalist) == first(fields.literalist) && first(made.oborotlist) == first(fields.oborotlist)
        && made.order == fields.order && made.leftout == fields.leftout;
}
