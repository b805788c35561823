#include "gui/preview_lines.h"

#include <QChart>
#include <QPainter>
#include <QValueAxis>
#include <cmath>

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
    // The points are placed on the device here, once each, and drawn without a transform: the engine
    // would otherwise map every end of every segment again, a good part of a redraw of thousands of lines.
    const QTransform device = painter->worldTransform();
    painter->setClipRect(area_);
    painter->resetTransform();
    const QRectF area = device.mapRect(area_);
    const double xScale = area.width() / (bands_->max() - left);
    const double yScale = area.height() / (high - low);
    const auto place = [&](const QPointF& point) {
        return QPointF(area.left() + (point.x() - left) * xScale, area.bottom() - (point.y() - low) * yScale);
    };
    const bool smooth = lines_.size() <= smoothLineLimit;
    painter->setRenderHint(QPainter::Antialiasing, smooth);
    QList<QLineF> segments;
    for (const PreviewLine& line : lines_) {
        if (!line.visible || line.points.size() < 2)
            continue;
        segments.clear();
        for (qsizetype k = 1; k < line.points.size(); ++k) {
            const QLineF segment(place(line.points[k - 1]), place(line.points[k]));
            segments.append(segment);
            // Unsmoothed, a line of two pixels is drawn as two one-pixel lines side by side, across its
            // direction: the engine draws one-pixel lines on a fast path, wide ones through its stroker.
            if (!smooth)
                segments.append(std::abs(segment.dx()) >= std::abs(segment.dy()) ? segment.translated(0, 1)
                                                                                 : segment.translated(1, 0));
        }
        // Separate segments with square caps close the joints as a polyline would, and draw several times
        // faster: a wide polyline goes through the general stroker.
        painter->setPen(smooth ? QPen(line.colour, lineWidth, Qt::SolidLine, Qt::SquareCap)
                               : QPen(line.colour, 0, Qt::SolidLine, Qt::SquareCap));
        painter->drawLines(segments);
    }
}

} // namespace sonavel
