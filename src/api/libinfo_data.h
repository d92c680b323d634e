#pragma once

#include "kov.h"

// The description that kov_GetLibInfoData gives of a primary unit, for a unit already in
// hand; release it with kov_FreeLibInfoData.
LibInfoData *DescribePrimaryUnit(const DesignUnit *unit);
