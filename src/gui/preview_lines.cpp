#include "gui/preview_lines.h"

#include <QChart>
#include <QPainter>
#include <QValueAxis>

namespace sonavel {

PreviewLines::PreviewLines(std::vector<PreviewLine> lines, QChart* chart, const QValueAxis* bands,
                           const QValueAxis* values)
    : QGraphicsItem(chart), lines_(std::move(lines)), chart_(chart), bands_(bands), values_(values),
      area_(chart->plotArea()) {
    // Above the grid and the axes' lines, as a chart's own series are.
    setZValue(10);
}

void PreviewLines::setVisible(std::size_t line, bool visible) {
    lines_.at(line).visible = visible;
    update();
}

void PreviewLines::followPlotArea() {
    prepareGeometryChange();
    area_ = chart_->plotArea();
    update();
}

QRectF PreviewLines::boundingRect() const {
    return area_;
}

void PreviewLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const double left = bands_->min();
    const double low = values_->min();
    const double high = values_->max();
    if (area_.isEmpty() || high <= low || bands_->max() <= left)
        return;
    const double xScale = area_.width() / (bands_->max() - left);
    const double yScale = area_.height() / (high - low);
    const auto place = [&](const QPointF& point) {
        return QPointF(area_.left() + (point.x() - left) * xScale,
                       area_.bottom() - (point.y() - low) * yScale);
    };
    painter->setClipRect(area_);
    painter->setRenderHint(QPainter::Antialiasing, lines_.size() <= smoothLineLimit);
    // Separate segments with square caps close the joints as a polyline would, and draw several times
    // faster: a wide polyline goes through the general stroker.
    QList<QLineF> segments;
    for (const PreviewLine& line : lines_) {
        if (!line.visible || line.points.size() < 2)
            continue;
        segments.clear();
        for (qsizetype k = 1; k < line.points.size(); ++k)
            segments.append(QLineF(place(line.points[k - 1]), place(line.points[k])));
        painter->setPen(QPen(line.colour, lineWidth, Qt::SolidLine, Qt::SquareCap));
        painter->drawLines(segments);
    }
}

} // namespace sonavel
