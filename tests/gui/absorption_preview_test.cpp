/*
 * GUI tests of AbsorptionPreviewWindow, which charts one curve per pairing of an
 * AbsorptionMatrix's rows and entries, with a PreviewLegend whose entries can be clicked. matrix()
 * builds data in which every curve differs and can be computed in advance. showAndSettle shows the
 * window and processes pending events so geometry can be read, and click() sends a synthetic left
 * press and release. The tests check line order, labels and colours, the band axis and the value
 * range, toggling by legend or onpick, the pixels the view paints, the legend layout with 400
 * entries, and that plotData returns only once its window is closed.
 */
#include "gui/absorption_preview_window.h"
#include "gui/preview_legend.h"
#include "gui/preview_lines.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QMouseEvent>
#include <QTimer>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <map>

namespace sonavel {
namespace {
using reverb_chamber::AbsorptionMatrix;
using reverb_chamber::PreviewData;

// Row i, entry j: a curve of its own, i + j/10 + band/4.
AbsorptionMatrix matrix(std::size_t empties, std::size_t samples) {
    // The matrix has `empties` rows, each with `samples` per-band curves.
    AbsorptionMatrix A(empties, std::vector<acoustics::PerBand<double>>(samples));
    // For example, i = 1, j = 2 and band 4 give 1 + 0.2 + 1 = 2.2.
    for (std::size_t i = 0; i < empties; ++i)
        for (std::size_t j = 0; j < samples; ++j)
            for (std::size_t band = 0; band < acoustics::bandCount; ++band)
                A[i][j][band] =
                    static_cast<double>(i) + static_cast<double>(j) / 10 + static_cast<double>(band) / 4.0;
    return A;
}

// The window laid out as on screen, the legend in its place.
void showAndSettle(AbsorptionPreviewWindow& window) {
    window.show();
    // Several passes let the show and the layout events it triggers be handled before any geometry
    // is read.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void click(QWidget* widget, QPoint at) {
    // The press carries LeftButton as the held button. The release reports NoButton held, as after
    // letting go. sendEvent delivers both at once, without an event loop.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST(AbsorptionPreview, OneLinePerPairingInMatrixOrderWithItsLegendEntry) {
    const AbsorptionMatrix A = matrix(2, 3);
    AbsorptionPreviewWindow window(PreviewData{"probka", A});
    showAndSettle(window);

    EXPECT_EQ(window.chart()->title(), "Chlonnosc Akustyczna");
    const QStringList expected{"pusta1, probka1", "pusta1, probka2", "pusta1, probka3",
                               "pusta2, probka1", "pusta2, probka2", "pusta2, probka3"};
    // The lines go row by row: line n is row n / 3 and entry n % 3, with 1-based names. For
    // example, n = 4 is A[1][1], "pusta2, probka2".
    ASSERT_EQ(window.lines().size(), static_cast<std::size_t>(expected.size()));
    ASSERT_EQ(window.legend()->entryCount(), expected.size());
    // The chart has no series at all; the lines are painted by a single item of the window's own.
    EXPECT_TRUE(window.chart()->series().isEmpty()) << "one item draws every line";
    EXPECT_EQ(PreviewLines::lineWidth, 2);
    for (int n = 0; n < expected.size(); ++n) {
        const PreviewLine& line = window.lines()[static_cast<std::size_t>(n)];
        EXPECT_EQ(line.label, expected[n]) << "drawing order";
        EXPECT_EQ(window.legend()->label(n), expected[n]);
        EXPECT_EQ(line.colour, lineColour(n));
        EXPECT_TRUE(line.visible);
        // There is one point per band, at x equal to the band index.
        ASSERT_EQ(line.points.size(), 18);
        for (int band = 0; band < 18; ++band)
            EXPECT_EQ(line.points[band],
                      QPointF(band, A[static_cast<std::size_t>(n / 3)][static_cast<std::size_t>(n % 3)]
                                     [static_cast<std::size_t>(band)]));
    }
    // Four columns filled column by column: 2, 2, 1 and 1 entries.
    const int columns[] = {0, 0, 1, 1, 2, 3};
    // Six entries in four columns, filled column by column, put two entries in each of the first
    // two columns and one in each of the others.
    const int rows[] = {0, 1, 0, 1, 0, 0};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(window.legend()->column(n), columns[n]) << n;
        EXPECT_EQ(window.legend()->row(n), rows[n]) << n;
    }
}

TEST(AbsorptionPreview, BandsLabelTheirPositionsVerticallyAndValuesFitTheData) {
    AbsorptionPreviewWindow window(PreviewData{"probka", matrix(2, 3)});
    showAndSettle(window);
    const auto bands = window.chart()->axes(Qt::Horizontal);
    ASSERT_EQ(bands.size(), 1);
    auto* categories = qobject_cast<QCategoryAxis*>(bands[0]);
    ASSERT_NE(categories, nullptr);
    // The labels are the eighteen third-octave centres from 100 to 5000 Hz.
    EXPECT_EQ(categories->categoriesLabels(),
              (QStringList{"100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1000",
                           "1250", "1600", "2000", "2500", "3150", "4000", "5000"}));
    // Each label sits at its band index, which matches the x of the line points.
    for (int band = 0; band < 18; ++band)
        EXPECT_EQ(categories->endValue(categories->categoriesLabels()[band]), band);
    // Labels are placed on the value and turned to read vertically.
    EXPECT_EQ(categories->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    EXPECT_EQ(categories->labelsAngle(), -90);
    // The chart has exactly two axes: the band axis and the value axis.
    EXPECT_TRUE(window.chart()->axes(Qt::Horizontal | Qt::Vertical).size() == 2);

    // Data from 0 to 1.2 + 17/4 = 5.45: the axis holds it all with a small margin.
    const QValueAxis* values = window.valueAxis();
    // The lowest value is 0 (i = j = band = 0), so the minimum must sit a little below it, within
    // half a unit.
    EXPECT_LT(values->min(), 0.0);
    EXPECT_GT(values->min(), -0.5);
    EXPECT_GT(values->max(), 5.45);
    EXPECT_LT(values->max(), 6.0);

    // With an empty matrix there are no lines or legend entries, and the value axis falls back to
    // 0 to 1.
    AbsorptionPreviewWindow empty(PreviewData{"probka", {}});
    showAndSettle(empty);
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_EQ(empty.legend()->entryCount(), 0);
    EXPECT_EQ(empty.valueAxis()->min(), 0.0);
    EXPECT_EQ(empty.valueAxis()->max(), 1.0);
}

TEST(AbsorptionPreview, PickingALegendEntryTogglesItsLineAndDimsTheEntry) {
    AbsorptionPreviewWindow window(PreviewData{"probka", matrix(2, 3)});
    showAndSettle(window);
    PreviewLegend* legend = window.legend();
    QWidget* entries = legend->entriesWidget();
    ASSERT_TRUE(entries->isVisible());

    // Entry 4 is "pusta2, probka2".
    const QRect entry = legend->entryRect(4);
    click(entries, entry.center());
    EXPECT_FALSE(window.lines()[4].visible);
    // A hidden line's entry is drawn at 0.2 opacity; every other entry stays at 1.0.
    EXPECT_EQ(legend->opacity(4), 0.2);
    for (int n : {0, 1, 2, 3, 5}) {
        EXPECT_TRUE(window.lines()[static_cast<std::size_t>(n)].visible) << n;
        EXPECT_EQ(legend->opacity(n), 1.0) << n;
    }
    // A pick a few pixels beside the line sample, within 5 points, counts too.
    click(entries, QPoint(entry.left() - 3, entry.center().y()));
    EXPECT_TRUE(window.lines()[4].visible);
    EXPECT_EQ(legend->opacity(4), 1.0);

    // Nothing happens farther away, or outside every entry.
    click(entries, QPoint(entry.left() - 10, entry.center().y()));
    // The bottom-right pixel of the entries widget lies outside every entry.
    click(entries, QPoint(entries->width() - 1, entries->height() - 1));
    for (const PreviewLine& line : window.lines())
        EXPECT_TRUE(line.visible);
}

// The lines are drawn by the window itself: a shown line is on the picture in its colour, inside the
// plot area, and a hidden one is not.
TEST(AbsorptionPreview, AShownLineIsDrawnInItsColourAndAHiddenOneIsNot) {
    AbsorptionPreviewWindow window(PreviewData{"probka", matrix(1, 1)});
    showAndSettle(window);
    const auto pixelsOfTheLine = [&] {
        const QImage picture = window.view()->grab().toImage();
        const QRectF plot = window.chart()->plotArea();
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y) == lineColour(0))
                    ++(plot.adjusted(-2, -2, 2, 2).contains(QPointF(x, y)) ? inside : outside);
        EXPECT_EQ(outside, 0);
        return inside;
    };
    // Smoothed, a line keeps its very colour in the middle of its width only: over the plot's width
    // (17 of its 18 band widths), still in most columns.
    EXPECT_GT(pixelsOfTheLine(), window.chart()->plotArea().width() / 2);
    // onpick toggles a line directly, without the legend: once hides it, and a second call shows
    // it again.
    window.onpick(0);
    EXPECT_EQ(pixelsOfTheLine(), 0);
    window.onpick(0);
    EXPECT_GT(pixelsOfTheLine(), 0);
}

// Beyond the smoothing limit a line is still two pixels wide: in every column it crosses (it rises
// gently) two pixels carry its colour. The lowest line runs clear of the legend in the upper left.
TEST(AbsorptionPreview, UnsmoothedLinesAreTwoPixelsWide) {
    // Eleven rows of ten entries give 110 lines, more than the smoothing limit.
    AbsorptionPreviewWindow window(PreviewData{"probka", matrix(11, 10)});
    showAndSettle(window);
    ASSERT_GT(window.lines().size(), PreviewLines::smoothLineLimit);
    for (std::size_t n = 1; n < window.lines().size(); ++n)
        window.onpick(static_cast<int>(n));
    const QImage picture = window.view()->grab().toImage();
    // Pixels under the legend are skipped, since its line sample for entry 0 has the same colour.
    const QRect legend = window.legend()->geometry();
    std::map<int, int> pixelsPerColumn;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!legend.contains(x, y) && picture.pixelColor(x, y) == lineColour(0))
                ++pixelsPerColumn[x];
    ASSERT_GT(pixelsPerColumn.size(), window.chart()->plotArea().width() / 2);
    for (const auto& [x, pixels] : pixelsPerColumn)
        EXPECT_EQ(pixels, PreviewLines::lineWidth) << "column " << x;
}

TEST(AbsorptionPreview, FourHundredLinesKeepTheLegendInsideThePlot) {
    // Twenty by twenty gives 400 lines.
    AbsorptionPreviewWindow window(PreviewData{"probka", matrix(20, 20)});
    showAndSettle(window);
    EXPECT_EQ(window.lines().size(), 400u);
    EXPECT_EQ(window.legend()->entryCount(), 400);
    EXPECT_EQ(window.legend()->label(399), "pusta20, probka20");
    // With 400 entries in four columns of 100, filled column by column, the last entry is at
    // column 3, row 99.
    EXPECT_EQ(window.legend()->column(399), 3);
    EXPECT_EQ(window.legend()->row(399), 99);

    const QRectF plot = window.chart()->plotArea();
    const QRect legend = window.legend()->geometry();
    // Plot corners are in chart coordinates; mapping them through the scene into view pixels makes
    // them comparable with the legend's widget geometry.
    const QPoint plotTopLeft = window.view()->mapFromScene(window.chart()->mapToScene(plot.topLeft()));
    const QPoint plotBottom = window.view()->mapFromScene(window.chart()->mapToScene(plot.bottomRight()));
    EXPECT_GE(legend.left(), plotTopLeft.x());
    EXPECT_GE(legend.top(), plotTopLeft.y());
    EXPECT_LT(legend.left(), plotTopLeft.x() + 20) << "upper left corner";
    EXPECT_LT(legend.top(), plotTopLeft.y() + 20) << "upper left corner";
    EXPECT_LE(legend.bottom(), plotBottom.y());
    // The legend is shorter than its entries widget, so the entries scroll.
    EXPECT_LT(legend.height(), window.legend()->entriesWidget()->height()) << "a tall legend scrolls";

    // The last entry, scrolled out of sight, still toggles its line.
    QWidget* entries = window.legend()->entriesWidget();
    // The click goes straight to the entries widget at the entry's rectangle, so the entry works
    // even though it is scrolled out of view.
    click(entries, window.legend()->entryRect(399).center());
    EXPECT_FALSE(window.lines()[399].visible);
    EXPECT_FALSE(window.grab().isNull());
}

TEST(AbsorptionPreview, PlotDataReturnsWhenTheWindowIsClosed) {
    bool closedIt = false;
    // A zero-delay timer fires only once an event loop runs, here the one inside plotData. It
    // closes the visible preview window it finds.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<AbsorptionPreviewWindow*>(widget);
                window && window->isVisible()) {
                closedIt = window->close();
                return;
            }
    });
    plotData(PreviewData{"probkaLudzie", matrix(1, 2)});
    // closedIt shows that the timer found the window and closed it before plotData returned.
    EXPECT_TRUE(closedIt);
}

} // namespace
} // namespace sonavel
