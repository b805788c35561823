#pragma once

#include "results/result_row.h"

#include <QChartView>
#include <QList>
#include <vector>

class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace sonavel {

// The absorption coefficients of the results chosen in the browser side by side: one curve per result
// over the one-third-octave bands 100 Hz to 5000 Hz (evenly spaced, so on a logarithmic frequency
// scale), broken where a band holds no value, its octave values as markers, and on demand the shifted
// reference curve of ISO 11654 of each chamber result. The legend names material and date; hovering a
// point shows its band and value.
class ResultsChart : public QChartView {
    Q_OBJECT
public:
    // The most curves the chart draws: more would no longer tell apart.
    static constexpr std::size_t capacity = 8;

    explicit ResultsChart(QWidget* parent = nullptr);

    void showResults(std::vector<results::ResultRow> rows);
    void showReferenceCurves(bool shown);

    std::size_t curveCount() const { return rows_.size(); }
    // The series of one result: its curve pieces, octave markers and reference curve.
    const QList<QLineSeries*>& curvePieces(std::size_t result) const { return pieces_.at(result); }
    QScatterSeries* octaveMarkers(std::size_t result) const { return octaves_.at(result); }
    QLineSeries* referenceCurve(std::size_t result) const { return references_.at(result); }
    // What hovering the point of a band of a result's curve shows.
    QString pointText(std::size_t result, double position, bool octave = false) const;

signals:
    // A point was hovered; its text, empty when the pointer left it.
    void pointHovered(const QString& text);

private:
    void addResult(std::size_t index);
    void addCurve(std::size_t index, const QColor& colour);
    void addOctaves(std::size_t index, const QColor& colour);
    void addReference(std::size_t index, const QColor& colour);
    void showReference(QLineSeries* reference);
    void attach(QAbstractSeries* series);
    void hover(std::size_t index, bool octave, const QPointF& point, bool state);
    void fitValueAxis();

    std::vector<results::ResultRow> rows_;
    std::vector<QList<QLineSeries*>> pieces_;
    std::vector<QScatterSeries*> octaves_;
    std::vector<QLineSeries*> references_;
    QAbstractAxis* bands_;
    QValueAxis* values_;
    bool referencesShown_ = false;
};

} // namespace sonavel
