// Filling the sqlca from an outcome.
#pragma once

#include "common/states.h"
#include "zbk/zbkapp.h"

namespace zbk {

void fill_sqlca(sqlca* ca, const Outcome& o);

}  // namespace zbk
