#include "state/game_state.h"
