#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

class QChart;
class QValueAxis;

namespace sonavel {

// One line of the absorption-area preview: its legend label, colour, points (band position, value)
// and whether it is shown.
struct PreviewLine {
    QString label;
    QColor colour;
    QList<QPointF> points;
    bool visible = true;
};

// Every line of the preview, drawn by one item over the chart's plot area in the chart's coordinates.
// A chart series per line costs time that grows with the square of the number of lines (thousands of
// pairings took minutes to open, seconds per toggle); this item draws them all in one pass.
class PreviewLines : public QGraphicsItem {
public:
    static constexpr int lineWidth = 2;
    // Smoothed lines cost about four times as much to draw; beyond this many lines a toggle would lag,
    // and in such a tangle smoothing shows little.
    static constexpr std::size_t smoothLineLimit = 100;

    // Drawn over the plot area of `chart`, placed by the ranges of its two axes (a category axis is a
    // value axis as well).
    PreviewLines(std::vector<PreviewLine> lines, QChart* chart, const QValueAxis* bands,
                 const QValueAxis* values);

    const std::vector<PreviewLine>& lines() const { return lines_; }
    void setVisible(std::size_t line, bool visible);
    // The chart laid itself out anew.
    void followPlotArea();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::vector<PreviewLine> lines_;
    QChart* chart_;
    const QValueAxis* bands_;
    const QValueAxis* values_;
    QRectF area_;
};

} // namespace sonavel
