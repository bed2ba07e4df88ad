#pragma once
// Moved to the engine; this header stays for units written before the move.
#include "engine/tables/unTableLinks.h"
