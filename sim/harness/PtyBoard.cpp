#include "harness/PtyBoard.h"
// Placeholder until the harness lands.
