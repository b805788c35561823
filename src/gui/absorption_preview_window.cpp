/*
 * Draws a preview chart with one line for each entry of the preview's matrix across the frequency
 * bands, plus a legend whose entries toggle their lines. The window builds the band axis and a
 * value axis scaled to the data, and hands the lines to PreviewLines, which follows the plot area.
 * It moves the PreviewLegend over the plot area each time that area changes. plotData shows the
 * window and blocks in a local event loop until the window is closed.
 */
#include "gui/absorption_preview_window.h"

#include "gui/preview_legend.h"
#include "gui/preview_lines.h"
#include "results/curve_colours.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QEventLoop>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sonavel {
namespace {

using acoustics::bandCount;

constexpr double dataMargin = 0.05; // of the data's span, above and below

// A step of 1, 2 or 5 times a power of ten that gives about eight intervals over `span`.
double tickStep(double span) {
    // For example, a span of 1 gives rough 0.125 and power 0.1; 0.125 exceeds 0.1 but not 0.2, so
    // the step is 0.2.
    const double rough = span / 8;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (rough <= factor * power)
            return factor * power;
    return 10 * power;
}

// The value axis fits the data with a small margin; without data it spans 0 to 1.
void scaleToData(QValueAxis* axis, const reverb_chamber::AbsorptionMatrix& A) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const auto& row : A)
        for (const auto& entry : row)
            for (double value : entry) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
    // low exceeds high only when the matrix holds no values at all.
    if (low > high) {
        low = 0;
        high = 1;
    } else if (low == high) {
        const double pad = std::max(std::abs(low) * dataMargin, 0.5);
        low -= pad;
        high += pad;
    } else {
        const double pad = (high - low) * dataMargin;
        low -= pad;
        high += pad;
    }
    axis->setRange(low, high);
    axis->setTickType(QValueAxis::TicksDynamic);
    // With the anchor at 0, ticks fall on multiples of the step rather than at the range's ends.
    axis->setTickAnchor(0);
    axis->setTickInterval(tickStep(high - low));
    axis->setLabelFormat("%g");
}

} // namespace

QCategoryAxis* bandAxis() {
    auto* axis = new QCategoryAxis;
    for (std::size_t band = 0; band < bandCount; ++band)
        axis->append(QString::number(acoustics::nominalFrequencies[band]), static_cast<double>(band));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setLabelsAngle(-90);
    // The half-band margin keeps the first and last bands off the plot's edges; band i sits at x =
    // i.
    axis->setRange(-0.5, static_cast<double>(bandCount) - 0.5);
    axis->setGridLineVisible(false);
    return axis;
}

namespace {

QString previewWindowTitle(const std::string& group) {
    return QString::fromUtf8(AbsorptionPreviewWindow::plotTitle) + " (" + QString::fromStdString(group) + ")";
}

} // namespace

QColor lineColour(int index) {
    const auto& colours = results::curveColours;
    // Colours repeat once the index passes the palette's size.
    return QColor(static_cast<QRgb>(colours[static_cast<std::size_t>(index) % colours.size()]));
}

AbsorptionPreviewWindow::AbsorptionPreviewWindow(const reverb_chamber::PreviewData& data, QWidget* parent)
    : QWidget(parent), chart_(new QChart), view_(new QChartView(chart_, this)), valueAxis_(new QValueAxis) {
    setWindowTitle(previewWindowTitle(data.group));
    chart_->setTitle(plotTitle);
    chart_->legend()->hide();
    QCategoryAxis* bands = bandAxis();
    chart_->addAxis(bands, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    scaleToData(valueAxis_, data.A);

    std::vector<PreviewLine> lines;
    QList<PreviewLegend::Entry> entries;
    for (std::size_t i = 0; i < data.A.size(); ++i) {
        for (std::size_t j = 0; j < data.A[i].size(); ++j) {
            // The colour index counts lines across all rows, so colours keep going instead of
            // restarting with each row.
            PreviewLine line{QString::fromStdString(reverb_chamber::previewLineLabel(i, j)),
                             lineColour(static_cast<int>(lines.size())),
                             {},
                             true};
            line.points.reserve(static_cast<qsizetype>(bandCount));
            for (std::size_t band = 0; band < data.A[i][j].size(); ++band)
                line.points.append(QPointF(static_cast<double>(band), data.A[i][j][band]));
            entries.append({line.label, line.colour});
            lines.push_back(std::move(line));
        }
    }
    lines_ = new PreviewLines(std::move(lines), chart_, bands, valueAxis_);
    // A direct connection, so the lines follow the new plot area before the queued legend
    // placement below runs.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { lines_->followPlotArea(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    legend_ = new PreviewLegend(entries, view_);
    connect(legend_, &PreviewLegend::picked, this, &AbsorptionPreviewWindow::onpick);
    // The plot area is known only after the chart has laid itself out.
    connect(chart_, &QChart::plotAreaChanged, this, &AbsorptionPreviewWindow::placeLegend,
            Qt::QueuedConnection);
    // The starting size in pixels.
    resize(1100, 750);
}

void AbsorptionPreviewWindow::placeLegend() {
    const QRectF area = chart_->plotArea();
    const QPoint topLeft = view_->mapFromScene(chart_->mapToScene(area.topLeft()));
    const QPoint bottomRight = view_->mapFromScene(chart_->mapToScene(area.bottomRight()));
    legend_->placeIn(QRect(topLeft, bottomRight));
}

const std::vector<PreviewLine>& AbsorptionPreviewWindow::lines() const {
    return lines_->lines();
}

void AbsorptionPreviewWindow::onpick(int entry) {
    // An entry outside the lines is ignored. Otherwise the line's visibility flips, and the legend
    // entry is marked to match.
    if (entry < 0 || static_cast<std::size_t>(entry) >= lines().size())
        return;
    const auto line = static_cast<std::size_t>(entry);
    const bool shown = !lines()[line].visible;
    lines_->setVisible(line, shown);
    legend_->setShown(entry, shown);
}

void AbsorptionPreviewWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // closed is emitted only when the close was accepted, so plotData's loop keeps running if the
    // close is refused.
    if (event->isAccepted())
        emit closed();
}

void plotData(const reverb_chamber::PreviewData& A) {
    AbsorptionPreviewWindow window(A);
    // The window lives on this stack frame, so the function returns only after the loop quits on
    // closed.
    QEventLoop loop;
    QObject::connect(&window, &AbsorptionPreviewWindow::closed, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
}

} // namespace sonavel
