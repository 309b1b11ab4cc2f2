#pragma once
// The department's statistics, computed by the archive over every room's examinations: the
// groupings of the room's own statistics (records/Statistics.h) with the same labels, counts,
// positive counts and order, so the window shows either scope alike. Examinations marked deleted
// are not counted.
#include "archive/Pg.h"
#include "records/Statistics.h"

namespace usws::archive {

// Whether the archive can group by this key: it holds the examinations' fields, but not the organs
// and diseases the organ page recorded, so those two groupings stay the room's own.
bool archiveStatsKey(records::StatsKey key);

// ok false with error (Chinese) when the query failed or asks for a grouping the archive cannot give.
records::StatsResult archiveStatistics(PgConnection& c, const records::StatsQuery& q);

// 1 or 0 over an examination `e`: whether its impression says more than that nothing was found, by
// the room's rule (records::isNormalImpression).
std::string positiveExpression();

}  // namespace usws::archive
