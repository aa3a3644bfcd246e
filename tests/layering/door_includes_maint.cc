// SPDX-License-Identifier: MIT
// Must not build: the door layer cannot see maint/.
#include "maint/config/settings.h"
