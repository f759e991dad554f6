// The title banner of the main screen and the maker logo.
#pragma once

#include <cstdint>
#include <string>

// The authors, as the start-up text and the main screen's banner name them; also the
// banner's line 4 when it is given as "0".
inline const std::string CreditLine = "Von QX Computerprogramme";

void DrawTitleBanner(int16_t backColour, int16_t barColour, std::string line1,
                     std::string line2, std::string line3, std::string line4,
                     std::string footerText, const std::string& footerMode);
void ShowMakerLogo();
