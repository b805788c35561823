/*
 * Draws up to capacity results as Qt Charts series over a band axis and a value axis. showResults
 * clears every series and every per-result list, truncates the rows, and for each row adds curve
 * pieces, octave markers and an optional reference curve. pieces_, octaves_ and references_ stay
 * index-aligned with rows_; null entries stand for absent markers or references. Hover signals
 * carry the row index and whether they came from an octave marker, so pointText rebuilds the
 * tooltip from the stored row. The value axis range is refitted after each change of rows.
 */
#include "gui/results_chart.h"

#include "acoustics/decimal_rounding.h"
#include "acoustics/weighted_absorption.h"
#include "gui/absorption_preview_window.h"
#include "results/comparison_sheet.h"
#include "results/result_texts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>

namespace sonavel {
namespace {

using acoustics::bandCount;
using results::ResultRow;

constexpr int curveWidth = 2;
constexpr qreal octaveMarkerSize = 11;
// The rated octaves of ISO 11654 are the last ones: 250 Hz to 4000 Hz.
constexpr std::size_t firstRatedOctave = acoustics::octaveCount - acoustics::ratedOctaveCount;

// The band of a position on the band axis.
std::size_t bandAt(double position) {
    // Rounds to the nearest band and clamps into 0 to bandCount-1, so a hover position slightly
    // off a point still names a valid band: 4.6 gives band 5, and -0.3 gives 0.
    const long band = std::lround(position);
    return static_cast<std::size_t>(std::clamp<long>(band, 0, static_cast<long>(bandCount) - 1));
}

// The position of an octave on the band axis: its centre band.
double octavePosition(std::size_t octave) {
    // Adding one picks the middle of the octave's three bands. If an octave's first band is 3, its
    // marker sits at position 4.
    return static_cast<double>(acoustics::firstBandOfOctave(octave) + 1);
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

void hideFromLegend(QChart* chart, QAbstractSeries* series) {
    // Legend markers exist only once the series is on the chart, so every caller runs this after
    // attach.
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

} // namespace

ResultsChart::ResultsChart(QWidget* parent)
    : QChartView(new QChart, parent), bands_(bandAxis()), values_(new QValueAxis) {
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->addAxis(bands_, Qt::AlignBottom);
    chart()->addAxis(values_, Qt::AlignLeft);
    bands_->setTitleText(QString::fromUtf8("Częstotliwość [Hz]"));
    values_->setTitleText(QString::fromUtf8("Współczynnik pochłaniania α"));
    values_->setTickType(QValueAxis::TicksDynamic);
    values_->setTickAnchor(0);
    values_->setTickInterval(0.1);
    values_->setLabelFormat("%.1f");
    setRenderHint(QPainter::Antialiasing);
    // Starting with no rows shows the instruction title and sets a first axis range.
    showResults({});
}

void ResultsChart::showResults(std::vector<ResultRow> rows) {
    // removeAllSeries deletes the series, so the stored pointers to them are dropped right after.
    chart()->removeAllSeries();
    pieces_.clear();
    octaves_.clear();
    references_.clear();
    // Only the first capacity rows are kept: eleven selected rows draw eight curves.
    if (rows.size() > capacity)
        rows.resize(capacity);
    rows_ = std::move(rows);
    chart()->setTitle(
        rows_.empty() ? QString::fromUtf8("Zaznacz wyniki w tabeli (najwyżej %1), aby porównać ich krzywe")
                            .arg(capacity)
                      : QString());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        addResult(i);
    fitValueAxis();
}

void ResultsChart::showReferenceCurves(bool shown) {
    referencesShown_ = shown;
    // Null entries are results without a reference curve.
    for (QLineSeries* reference : references_)
        if (reference)
            showReference(reference);
}

// Showing a series shows its legend marker again: a reference curve's stays hidden, as the legend names
// results only.
void ResultsChart::showReference(QLineSeries* reference) {
    reference->setVisible(referencesShown_);
    hideFromLegend(chart(), reference);
}

void ResultsChart::addResult(std::size_t index) {
    const QColor colour = lineColour(static_cast<int>(index));
    // Pushed before addCurve, which indexes pieces_[index]. The three add calls run in index
    // order, so every list's last entry belongs to this result.
    pieces_.emplace_back();
    addCurve(index, colour);
    addOctaves(index, colour);
    addReference(index, colour);
}

void ResultsChart::attach(QAbstractSeries* series) {
    chart()->addSeries(series);
    series->attachAxis(bands_);
    series->attachAxis(values_);
}

// One line through each run of bands that hold values: a band without a value is a gap, never zero.
void ResultsChart::addCurve(std::size_t index, const QColor& colour) {
    const ResultRow& row = rows_[index];
    QLineSeries* piece = nullptr;
    // Loops one past the last band so that the final run ends like any other, with position
    // bandCount counted as a gap. Values at bands 0–2 and 5 make two pieces: 0–2 and 5.
    for (std::size_t band = 0; band <= bandCount; ++band) {
        const bool value = band < bandCount && row.bands[band];
        if (!value) {
            piece = nullptr;
            continue;
        }
        if (!piece) {
            piece = new QLineSeries;
            piece->setPen(QPen(colour, curveWidth));
            piece->setPointsVisible(true);
            connect(piece, &QLineSeries::hovered, this,
                    [this, index](const QPointF& point, bool state) { hover(index, false, point, state); });
            pieces_[index].append(piece);
            attach(piece);
        }
        piece->append(static_cast<double>(band), row.bands[band]->value);
    }
    if (pieces_[index].empty()) {
        // The legend still names a result the database holds no band of.
        auto* empty = new QLineSeries;
        empty->setPen(QPen(colour, curveWidth));
        pieces_[index].append(empty);
        attach(empty);
    }
    const QString label = qt(results::resultLabel(row));
    // Only the first piece carries the name, and the others are hidden from the legend, so each
    // result appears once.
    pieces_[index].front()->setName(label);
    for (qsizetype i = 1; i < pieces_[index].size(); ++i)
        hideFromLegend(chart(), pieces_[index][i]);
}

void ResultsChart::addOctaves(std::size_t index, const QColor& colour) {
    const ResultRow& row = rows_[index];
    QScatterSeries* markers = nullptr;
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave) {
        if (!row.octaves[octave])
            continue;
        if (!markers) {
            markers = new QScatterSeries;
            markers->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
            markers->setMarkerSize(octaveMarkerSize);
            markers->setColor(Qt::white);
            markers->setBorderColor(colour);
            connect(markers, &QScatterSeries::hovered, this,
                    [this, index](const QPointF& point, bool state) { hover(index, true, point, state); });
        }
        markers->append(octavePosition(octave), row.octaves[octave]->value);
    }
    // Pushed even when null, so that octaves_[index] stays aligned with the row.
    octaves_.push_back(markers);
    if (markers) {
        attach(markers);
        hideFromLegend(chart(), markers);
    }
}

void ResultsChart::addReference(std::size_t index, const QColor& colour) {
    const ResultRow& row = rows_[index];
    // Only chamber results with an alphaW get a reference curve. Others push null to keep the
    // lists aligned.
    if (row.kind != results::ResultKind::Chamber || !row.alphaW) {
        references_.push_back(nullptr);
        return;
    }
    auto* reference = new QLineSeries;
    QPen pen(colour, 1.5, Qt::DashLine);
    reference->setPen(pen);
    // alphaW is rounded to hundredths before the reference curve is shifted.
    const auto curve = acoustics::shiftedReferenceCurve(acoustics::Hundredths::nearest(row.alphaW->value));
    for (std::size_t i = 0; i < curve.size(); ++i)
        reference->append(octavePosition(firstRatedOctave + i), curve[i].value());
    references_.push_back(reference);
    attach(reference);
    showReference(reference);
}

void ResultsChart::fitValueAxis() {
    const auto [low, high] = results::absorptionAxisRange(rows_);
    values_->setRange(low, high);
}

QString ResultsChart::pointText(std::size_t result, double position, bool octave) const {
    const ResultRow& row = rows_.at(result);
    QString text = qt(results::resultLabel(row));
    if (row.producer)
        text += "\n" + qt(*row.producer);
    if (octave) {
        // Octave markers sit at each octave's centre band, so dividing the band by three recovers
        // the octave; the result is clamped to the last octave.
        const std::size_t o = std::min<std::size_t>(bandAt(position) / 3, acoustics::octaveCount - 1);
        return text + QString::fromUtf8("\noktawa %1 Hz: αp = %2")
                          .arg(acoustics::octaveFrequencies[o])
                          .arg(qt(results::printedDecimal(row.octaves[o])));
    }
    const std::size_t band = bandAt(position);
    return text + QString::fromUtf8("\n%1 Hz: α = %2")
                      .arg(acoustics::nominalFrequencies[band])
                      .arg(qt(results::printedDecimal(row.bands[band])));
}

void ResultsChart::hover(std::size_t index, bool octave, const QPointF& point, bool state) {
    // When the pointer leaves a point, or the index predates a change of rows, the tooltip is
    // hidden and an empty text is signalled.
    if (!state || index >= rows_.size()) {
        QToolTip::hideText();
        emit pointHovered({});
        return;
    }
    const QString text = pointText(index, point.x(), octave);
    QToolTip::showText(QCursor::pos(), text, this);
    emit pointHovered(text);
}

} // namespace sonavel
