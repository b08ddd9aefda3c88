/*
 * Checks the twips helpers against the primary screen's logical DPI. One inch is 1440 twips, so
 * each conversion scales by dpi/1440 and rounds to whole pixels or twips.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(Twips, ConvertAtTheScreensLogicalDpi) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const double dpiX = screen->logicalDotsPerInchX(), dpiY = screen->logicalDotsPerInchY();

    EXPECT_DOUBLE_EQ(ui::twipsPerPixelX(), 1440.0 / dpiX);
    EXPECT_EQ(ui::twipsToPixelsX(1440), qRound(dpiX));
    EXPECT_EQ(ui::twipsToPixelsY(-2880), -qRound(2 * dpiY));
    // A whole inch of pixels goes back to twips through the real DPI, so at 96 DPI, 96 px gives
    // 1440.
    EXPECT_EQ(ui::pixelsToTwipsX(qRound(dpiX)), qRound(qRound(dpiX) * 1440.0 / dpiX));
    EXPECT_EQ(ui::twipsToPixelsX(0), 0);

    const QSize twips = ui::screenSizeTwips();
    EXPECT_EQ(twips.width(), ui::pixelsToTwipsX(screen->geometry().width()));
    EXPECT_EQ(twips.height(), ui::pixelsToTwipsY(screen->geometry().height()));
}

TEST(Twips, RoundToTheNearestPixelAt96Dpi) {
    // The exact rounding cases hold only at 96 DPI, where one pixel is 15 twips; on any other
    // screen the test is skipped.
    if (QGuiApplication::primaryScreen()->logicalDotsPerInchX() != 96.0) GTEST_SKIP() << "screen is not 96 DPI";
    struct Case {
        int twips;
        int pixels;
    };
    // 7 twips is 0.47 px and rounds down, 8 is 0.53 px and rounds up, and -22 is -1.47 px and
    // rounds to -1.
    for (const Case c : {Case{15, 1}, Case{7, 0}, Case{8, 1}, Case{4800, 320}, Case{-22, -1}}) {
        EXPECT_EQ(ui::twipsToPixelsX(c.twips), c.pixels) << c.twips;
    }
    EXPECT_EQ(ui::pixelsToTwipsX(640), 9600);
    EXPECT_EQ(ui::pixelsToTwipsY(1), 15);
}
