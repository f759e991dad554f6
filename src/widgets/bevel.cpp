/*
 * Paints windows, buttons and panels as a filled face with light and dark lines around it, which
 * make it look raised or sunken. DrawWindow, DrawButton and DrawPanel set their own fill and line
 * style and draw the edge last; DrawBevelEdge sets only colours and takes the line style in force.
 * These settings are shared device state and are not restored, so a caller must set its own again
 * afterwards.
 */
#include "widgets/bevel.h"

#include "platform/graphics_device.h"
#include "platform/pc.h"
#include "widgets/kit_values.h"

using namespace kit;

// The second colour wins the two shared corners, (x1, y2) and (x2, y1), because it is drawn last.
void DrawBevelEdge(int x1, int y1, int x2, int y2, int topLeftColour, int bottomRightColour) {
  Graphics.SetColor(topLeftColour);
  Graphics.Line(x1, y1, x2, y1);
  Graphics.Line(x1, y1, x1, y2);
  Graphics.SetColor(bottomRightColour);
  Graphics.Line(x1, y2, x2, y2);
  Graphics.Line(x2, y1, x2, y2);
}

namespace {

int CentredTextX(int x1, int x2) { return x1 + (x2 - x1) / 2; }

// Two lines deep, each side's outer line before its inner one.
void DrawDoubleBevelEdge(int x1, int y1, int x2, int y2, int topLeftColour,
                         int bottomRightColour) {
  Graphics.SetColor(topLeftColour);
  Graphics.Line(x1, y1, x2, y1);
  Graphics.Line(x1 + 1, y1 + 1, x2 - 1, y1 + 1);
  Graphics.Line(x1, y1, x1, y2);
  Graphics.Line(x1 + 1, y1 + 1, x1 + 1, y2 - 1);
  Graphics.SetColor(bottomRightColour);
  Graphics.Line(x1, y2, x2, y2);
  Graphics.Line(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
  Graphics.Line(x2, y1, x2, y2);
  Graphics.Line(x2 - 1, y1 + 1, x2 - 1, y2 - 1);
}

// The caption strip's edge: its sides stop at the bar, above the strip's bottom line.
void DrawCaptionEdge(int x1, int y1, int x2) {
  Graphics.SetColor(White);
  Graphics.Line(x1 + 1, y1 + 1, x2 - 1, y1 + 1);
  Graphics.Line(x1 + 1, y1 + 1, x1 + 1, y1 + 20);
  Graphics.SetColor(DarkGrey);
  Graphics.Line(x1 + 1, y1 + 21, x2 - 1, y1 + 21);
  Graphics.Line(x2 - 1, y1 + 1, x2 - 1, y1 + 20);
}

}  // namespace

void DrawWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t bodyColour,
                int16_t bodyPattern, int16_t captionColour, const std::string& caption,
                bool withCaption) {
  // The caption is written in this colour; the edges set their own.
  Graphics.SetColor(DarkGrey);
  Graphics.SetLineStyle(SolidLine, 0, ThinLine);
  if (withCaption) {
    Graphics.SetTextStyle(TriplexFont, Horizontal, 1);
    Graphics.SetFillStyle(bodyPattern, bodyColour);
    // With y1 = 100 the caption bar fills rows 102 to 120, its edge takes 101 and 121, and the
    // body starts at 122.
    Graphics.Bar(x1 + 1, y1 + 22, x2 - 1, y2 - 1);
    Graphics.SetFillStyle(SolidFill, captionColour);
    Graphics.Bar(x1 + 2, y1 + 2, x2 - 2, y1 + 20);
    Graphics.SetTextJustify(CentreText, TopText);
    Graphics.OutTextXY(CentredTextX(x1, x2), y1, caption);
    DrawBevelEdge(x1, y1, x2, y2, White, DarkGrey);
    DrawCaptionEdge(x1, y1, x2);
  } else {
    Graphics.SetFillStyle(bodyPattern, bodyColour);
    Graphics.Bar(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    DrawBevelEdge(x1, y1, x2, y2, White, DarkGrey);
  }
  // Both branches end with the same fill and thick lines for the next drawing.
  Graphics.SetFillStyle(SolidFill, LightGrey);
  Graphics.SetLineStyle(SolidLine, 0, ThickLine);
}

void DrawButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& label,
                int16_t look) {
  Graphics.SetTextJustify(CentreText, TopText);
  Graphics.SetTextStyle(TriplexFont, Horizontal, 3);
  Graphics.SetFillStyle(SolidFill, Cyan);
  // The face leaves two pixels free on each side for the edge: with x1 = 10 and x2 = 60 it covers
  // 12 to 58.
  Graphics.Bar(x1 + 2, y1 + 2, x2 - 2, y2 - 2);
  // The label takes whatever colour the previous drawing left.
  Graphics.OutTextXY(CentredTextX(x1, x2), y1, label);
  // The edge's two lines lie side by side, so thick ones would run into each other.
  Graphics.SetLineStyle(SolidLine, 0, ThinLine);
  switch (look) {
    case 0:  // raised
      DrawDoubleBevelEdge(x1, y1, x2, y2, White, DarkGrey);
      break;
    case 1:  // outlined
      Graphics.SetColor(Black);
      Graphics.Rectangle(x1, y1, x2, y2);
      Graphics.Rectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
      break;
    case 2:  // pressed
      DrawDoubleBevelEdge(x1, y1, x2, y2, DarkGrey, White);
      break;
    default:  // face and label only
      break;
  }
}

// A style other than 1 or 2 draws nothing but still changes the line and fill settings.
void DrawPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fillColour,
               int16_t style) {
  Graphics.SetLineStyle(SolidLine, 0, ThinLine);
  Graphics.SetFillStyle(SolidFill, fillColour);
  if (style == 2) {
    // The face reaches under the inner edge line, so it must be filled first.
    Graphics.Bar(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    DrawDoubleBevelEdge(x1, y1, x2, y2, DarkGrey, White);
  } else if (style == 1) {
    Graphics.Bar(x1, y1, x2, y2);
    DrawBevelEdge(x1, y1, x2, y2, DarkGrey, White);
  }
}
