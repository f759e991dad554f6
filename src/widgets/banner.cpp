/*
 * Draws the framed title screen and the maker logo straight onto the graphics device. The title
 * goes down in layers: the bar, four centred lines of text, the bevels around screen and bar, then
 * the optional footer. Both functions leave the colours and text settings they chose on the
 * device.
 */
#include "widgets/banner.h"

#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "widgets/bevel.h"
#include "widgets/kit_values.h"

using namespace kit;

namespace {

const std::string DefaultFooterText = "Q X - C O M P U T E R P R O G R A M M E";

// Uses the line style in force, which is thick in both footer modes.
void DrawFooterFrame() {
  Graphics.SetColor(DarkGrey);
  Graphics.Rectangle(5, 435, 635, 465);
}

}  // namespace

void DrawTitleBanner(int16_t backColour, int16_t barColour, std::string line1,
                     std::string line2, std::string line3, std::string line4,
                     std::string footerText, const std::string& footerMode) {
  if (line4 == "0") line4 = CreditLine;
  Graphics.SetFillStyle(SolidFill, barColour);
  Graphics.Bar(2, 2, 638, 109);
  Graphics.SetBkColor(backColour);
  Graphics.SetColor(White);
  Graphics.SetTextStyle(GothicFont, Horizontal, 4);
  Graphics.SetTextJustify(CentreText, TopText);
  Graphics.OutTextXY(320, 10, line1);
  Graphics.OutTextXY(320, 30, line2);
  Graphics.SetTextStyle(TriplexFont, Horizontal, 3);
  Graphics.OutTextXY(320, 50, line3);
  Graphics.SetTextStyle(TriplexFont, Horizontal, 1);
  Graphics.OutTextXY(320, 75, line4);
  Graphics.SetLineStyle(SolidLine, 0, ThinLine);
  // The screen's dark edges lie on row 480 and column 640, clipped away by the device.
  DrawBevelEdge(0, 0, 640, 480, White, DarkGrey);
  // Runs one pixel outside the bar: its columns 2 to 638 and rows 2 to 109 lie within edges at 1
  // and 639, 1 and 110.
  DrawBevelEdge(1, 1, 639, 110, White, DarkGrey);
  // Left set for whatever is drawn next; with the footer "on" the fill ends up Blue instead.
  Graphics.SetFillStyle(SolidFill, LightGrey);
  Graphics.SetLineStyle(SolidLine, 0, ThickLine);
  if (footerMode == "on") {
    if (footerText == "0") footerText = DefaultFooterText;
    Graphics.SetColor(White);
    Graphics.SetFillStyle(SolidFill, Blue);
    Graphics.Bar(5, 435, 635, 465);
    Graphics.SetLineStyle(SolidLine, 0, 0);
    Graphics.OutTextXY(320, 440, footerText);
    Graphics.SetLineStyle(SolidLine, 0, ThickLine);
    DrawFooterFrame();
  } else if (footerMode == "anz") {
    DrawFooterFrame();
  }
}

// Relies on the justification the device starts with (left, top).
void ShowMakerLogo() {
  Graphics.SetBkColor(Blue);
  Graphics.SetColor(LightGrey);
  Graphics.SetTextStyle(GothicFont, Horizontal, 4);
  Graphics.SetUserCharSize(15, 1, 10, 1);
  // DrawTitleBanner leaves text centred, so after it x = 0 would be the text's middle unless the
  // justification is set back.
  Graphics.OutTextXY(0, 1, "QX");
  Graphics.SetColor(LightGreen);
  Graphics.SetTextStyle(TriplexFont, Horizontal, 4);
  Graphics.SetUserCharSize(1, 1, 1, 1);
  Graphics.OutTextXY(270, 400, "Computerprogramme");
  Console.Delay(1000);
}
