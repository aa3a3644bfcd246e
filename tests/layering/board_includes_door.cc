// SPDX-License-Identifier: MIT
// Must not build: the board layer cannot see door/.
#include "door/door.h"
