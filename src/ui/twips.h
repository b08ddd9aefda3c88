#pragma once
#include <QSize>

// Window and control geometry is kept in twips (1440 per inch), as the library's layouts
// are written; Qt wants pixels. The screen's logical DPI is used when a QGuiApplication
// exists, else 96 (15 twips per pixel). Results are rounded to the nearest whole unit.
namespace ui {

inline constexpr int kTwipsPerInch = 1440;

double twipsPerPixelX();
double twipsPerPixelY();

int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
int pixelsToTwipsX(double pixels);
int pixelsToTwipsY(double pixels);

// The primary screen's size in twips (for centring windows); 1024 x 768 pixels at 96 DPI
// when there is no screen.
QSize screenSizeTwips();

}  // namespace ui
