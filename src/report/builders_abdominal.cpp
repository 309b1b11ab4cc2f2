// Builders of the abdominal, urinary and male organs.
#include "report/Builders.h"

namespace usws::report {

void registerAbdominalBuilders(BuilderRegistry& /*r*/) {}

}  // namespace usws::report
