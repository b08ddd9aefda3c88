/*
 * Converts between twips and pixels using the primary screen's logical DPI, read afresh on each
 * call. It falls back to 96 DPI when no QGuiApplication runs or the screen reports no positive
 * DPI.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ui {

namespace {

QScreen* screen() {
    // qobject_cast rejects a plain QCoreApplication, so a console program never asks for a screen.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::primaryScreen();
}

double dpiX() {
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

double dpiY() {
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

int rounded(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

double twipsPerPixelX() { return kTwipsPerInch / dpiX(); }
double twipsPerPixelY() { return kTwipsPerInch / dpiY(); }

// At 96 DPI there are 15 twips per pixel, so 1000 twips gives 66.67, rounded to 67 pixels.
int twipsToPixelsX(double twips) { return rounded(twips / twipsPerPixelX()); }
int twipsToPixelsY(double twips) { return rounded(twips / twipsPerPixelY()); }
int pixelsToTwipsX(double pixels) { return rounded(pixels * twipsPerPixelX()); }
int pixelsToTwipsY(double pixels) { return rounded(pixels * twipsPerPixelY()); }

QSize screenSizeTwips() {
    const QScreen* s = screen();
    const QSize px = s ? s->geometry().size() : QSize(1024, 768);
    return {pixelsToTwipsX(px.width()), pixelsToTwipsY(px.height())};
}

}  // namespace ui
