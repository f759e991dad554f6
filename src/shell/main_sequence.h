// The start-up show and the main sequence.
#pragma once

void StartUpShow();
void MainSequence();
