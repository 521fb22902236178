#include "plan/reorder.h"

#include "plan/certifying.h"
#include "plan/plan.h"
#include "plan/planorder.h"
#include "plan/prepareguard.h"
#include "sheets/jobfields.h"

#include <QHash>
#include <QVector>

#include <utility>

bool PrepareReordered(const Plan& plan, const JobFields& fields, const SourceListing& listing, PrepareResult* result)
{
    if (plan.entries.isEmpty() || !listing.problem.isEmpty() || listing.front != fields.front
        || listing.ext != fields.ext)
        return false;
    JobFields sameOrder = fields;
    sameOrder.order = plan.fields.order;
    sameOrder.leftout = plan.fields.leftout;
    if (!MadeFromFields(plan, sameOrder))
        return false;
    // The block's date is the day the plan is made.
    if (!plan.certificate.isEmpty() && plan.certificate.constLast() != CertifyingDateLine())
        return false;

    const ArrangedScans arranged = ArrangeScans(listing.natural, PlanOrder{fields.order, fields.leftout});
    const int n = int(plan.entries.size());
    if (arranged.numbered.size() != n || arranged.leftOut != plan.leftOut)
        return false;
    QHash<QString, int> entryOf; // source path -> its entry in `plan`
    entryOf.reserve(n);
    for (int i = 0; i < n; ++i)
        entryOf.insert(plan.entries.at(i).source, i);
    if (entryOf.size() != n)
        return false;

    // Every path of the new numbering is one of the plan's and none comes twice (ArrangeScans
    // names each once): the same scans.
    QVector<PlanEntry> entries;
    entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        const auto at = entryOf.constFind(arranged.numbered.at(i));
        if (at == entryOf.cend())
            return false;
        entries.append(ScanAtPlace(plan.entries.at(at.value()), plan.entries.at(i)));
        entries.last().moved = arranged.moved.at(i);
    }
    PrepareResult made;
    Plan& renumbered = made.plan;
    renumbered = plan;
    renumbered.entries = std::move(entries);
    renumbered.orderWarnings = arranged.warnings;
    renumbered.fields = fields;
    // What the disk says of the plan is asked now, as Prepare would.
    const QString unsafe = PlanSafetyProblem(renumbered, fields, renumbered.stem);
    if (!unsafe.isEmpty()) {
        made = PrepareResult();
        made.kind = PrepareResult::Error;
        made.message = unsafe;
    }
    *result = std::move(made);
    return true;
}
