// Builders of this organ group; filled in by the group's own change.
#include "report/Builders.h"

namespace usws::report {

void registerHeartVesselBuilders(BuilderRegistry& /*r*/) {}

}  // namespace usws::report
