// SPDX-License-Identifier: MIT
// Must not build: the maint layer cannot see door/.
#include "door/door.h"
