// The table kinds moved to loaders/tables/table_kind.h with the rest of the table
// loaders; this name is kept for the tool headers that still include it.
#pragma once
#include "loaders/tables/table_kind.h"
