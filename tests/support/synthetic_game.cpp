#include "support/synthetic_game.h"
