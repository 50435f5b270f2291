#pragma once
// The contribution columns a new run line starts with, before the line
// calculation sets the final amounts: the rates of the set and each
// amount as a percentage of the gross; a status-4 line (not employed) pays none.

#include "RateSet.h"

#include "platform/types/Value.h"

#include <functional>

namespace kovra::calc {

using SetColumn = std::function<void(const char *column, const kovra::Value &v)>;

void setStartingContributions(const RateSet &r, int lineStatus, kovra::Money gross, const SetColumn &set);

} // namespace kovra::calc
