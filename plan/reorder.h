#pragma once
// An order edit planned in memory: the scans of a plan numbered anew in another order, from the
// listing and the plan already made, with no listing of the folder and no scan read.

#include "plan/prepare.h"

struct JobFields;
struct Plan;

// What PrepareFromListing(fields, listing) gives, made from `plan` (which Prepare made from that
// listing): when `fields` differ from those of the plan in the order alone, and the order numbers
// the scans the plan numbers (in any order) and leaves out the ones it leaves out. The scans
// change places; each place keeps its new name, sheet and side. False, *result untouched, when
// that cannot be told without Prepare: another field changed, the numbering would change its
// length or its scans, the plan is none, or the certifying sheet would bear another date.
bool PrepareReordered(const Plan& plan, const JobFields& fields, const SourceListing& listing, PrepareResult* result);
