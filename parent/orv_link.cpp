#include "parent/orv_link.h"
