// The difficulty menu.
#pragma once

void DifficultyMenu();
