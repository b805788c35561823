/*
 * Lays out, draws and hit-tests the preview legend. PreviewLegendEntries computes a fixed grid of
 * cells once at construction from the font, the logical DPI and the entry count. It paints a
 * coloured line sample and a label in each cell, dims hidden entries, and turns left clicks into
 * the legend's picked signal. PreviewLegend wraps it in a transparent scroll area with no
 * horizontal bar, forwards queries and shown state to it, sizes itself in placeIn, and paints the
 * translucent rounded frame with its offset shadow. The shown state lives only in the entries
 * widget and changes only through setShown.
 */
#include "gui/preview_legend.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavel {
namespace {

// Proportions of the legend in units of its font size, as plotting programs usually draw them.
constexpr double handleLength = 2.0;
constexpr double handleTextPad = 0.8;
constexpr double columnSpacing = 2.0;
constexpr double labelSpacing = 0.5;
constexpr double borderPad = 0.4;
constexpr double extraSmall = 0.694; // of the normal font size
constexpr double minimumPointSize = 6.5;
constexpr int lineWidth = 2;
constexpr int shadowOffset = 3;
constexpr int frameRadius = 4;
constexpr double frameAlpha = 0.8;
constexpr double shadowAlpha = 0.4;

QFont extraSmallFont() {
    QFont font = QApplication::font();
    // The size never drops below 6.5 points: a 9-point application font gives 6.246, which is
    // raised to 6.5, and a 12-point font gives 8.328. A font sized in pixels reports -1 and also
    // ends at 6.5.
    font.setPointSizeF(std::max(minimumPointSize, font.pointSizeF() * extraSmall));
    return font;
}

// How many entries each of the columns holds when `count` entries fill them column by column: the
// first columns take one more when the count does not divide evenly.
std::vector<int> columnHeights(int count, int columns) {
    // For example, 10 entries in 4 columns start at 2 each, and 10 % 4 = 2 extra go to the first
    // two columns, giving 3, 3, 2, 2. With fewer entries than columns, the trailing columns hold
    // 0.
    std::vector<int> heights(static_cast<std::size_t>(columns), count / columns);
    for (int c = 0; c < count % columns; ++c)
        ++heights[static_cast<std::size_t>(c)];
    return heights;
}

} // namespace

// Draws the entries and takes the picks; the legend around it gives the frame and the scrolling.
class PreviewLegendEntries : public QWidget {
public:
    PreviewLegendEntries(const QList<PreviewLegend::Entry>& entries, PreviewLegend* legend)
        : QWidget(nullptr), legend_(legend), entries_(entries), shown_(entries.size(), true) {
        setFont(extraSmallFont());
        // Translucent, so the legend's frame shows behind the entries.
        setAttribute(Qt::WA_TranslucentBackground);
        layOut();
    }

    int count() const { return static_cast<int>(entries_.size()); }
    const PreviewLegend::Entry& entry(int i) const { return entries_[i]; }
    int column(int i) const { return cells_[static_cast<std::size_t>(i)].column; }
    int row(int i) const { return cells_[static_cast<std::size_t>(i)].row; }
    bool shown(int i) const { return shown_[i]; }
    void setShown(int i, bool shown) {
        shown_[i] = shown;
        // Repaints only this entry's cell; paintEvent then skips every entry whose pick rectangle
        // misses that region.
        update(entryRect(i));
    }

    QRect entryRect(int i) const {
        const Cell& cell = cells_[static_cast<std::size_t>(i)];
        // toAlignedRect rounds outward, so the rectangle covers every partly touched pixel.
        return QRectF(cell.x, cell.y, cell.width, lineHeight_).toAlignedRect();
    }

    // The line sample within the pick radius, and the label.
    QRect pickRect(int i) const {
        const Cell& cell = cells_[static_cast<std::size_t>(i)];
        const double middle = cell.y + lineHeight_ / 2;
        // The sample line is grown by the pick radius on every side; a 5-point radius at 96 dpi is
        // about 6.7 pixels.
        const QRectF handle(cell.x - pickRadius_, middle - pickRadius_, em_ * handleLength + 2 * pickRadius_,
                            2 * pickRadius_);
        return handle.united(QRectF(cell.x, cell.y, cell.width, lineHeight_)).toAlignedRect();
    }

    // Pick rectangles of neighbouring rows may overlap: the entry whose line is nearest wins.
    int entryAt(const QPoint& point) const {
        int best = -1;
        double bestDistance = 0;
        for (int i = 0; i < count(); ++i) {
            if (!pickRect(i).contains(point))
                continue;
            const Cell& cell = cells_[static_cast<std::size_t>(i)];
            // Only the vertical distance to the line's middle counts, so within a column the row
            // nearest the pointer wins. Ties keep the earlier entry, because only a strictly
            // smaller distance replaces it.
            const double distance = std::abs(point.y() - (cell.y + lineHeight_ / 2));
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font());
        for (int i = 0; i < count(); ++i) {
            // Entries outside the region being repainted are skipped.
            if (!pickRect(i).intersects(event->rect()))
                continue;
            const Cell& cell = cells_[static_cast<std::size_t>(i)];
            const double middle = cell.y + lineHeight_ / 2;
            painter.setOpacity(shown_[i] ? 1.0 : PreviewLegend::hiddenOpacity);
            // A flat cap makes the stroke end exactly at the sample's length instead of
            // overshooting by half its width.
            painter.setPen(QPen(entries_[i].colour, lineWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(cell.x, middle), QPointF(cell.x + em_ * handleLength, middle));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(
                QPointF(cell.x + em_ * (handleLength + handleTextPad), cell.y + metrics.ascent()),
                entries_[i].label);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons fall through to QWidget's default handling.
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        const int i = entryAt(event->position().toPoint());
        if (i >= 0)
            emit legend_->picked(i);
    }

private:
    struct Cell {
        int column;
        int row;
        double x;
        double y;
        double width;
    };

    void layOut() {
        const QFontMetricsF metrics(font());
        // em is the matched font's point size in logical pixels, so 8 points at 96 dpi gives about
        // 10.7 pixels.
        em_ = QFontInfo(font()).pointSizeF() * logicalDpiY() / 72.0;
        pickRadius_ = PreviewLegend::pickRadiusPoints * logicalDpiY() / 72.0;
        lineHeight_ = metrics.height();
        const std::vector<int> heights = columnHeights(count(), PreviewLegend::columns);
        cells_.clear();
        double x = em_ * borderPad;
        double bottom = 0;
        int next = 0;
        for (std::size_t c = 0; c < heights.size(); ++c) {
            double labelWidth = 0;
            for (int r = 0; r < heights[c]; ++r)
                labelWidth = std::max(labelWidth, metrics.horizontalAdvance(entries_[next + r].label));
            const double width = em_ * (handleLength + handleTextPad) + labelWidth;
            for (int r = 0; r < heights[c]; ++r, ++next) {
                // With em 10 and line height 14, row 2 starts at 4 + 2 * (14 + 5) = 42.
                const double y = em_ * borderPad + r * (lineHeight_ + em_ * labelSpacing);
                cells_.push_back({static_cast<int>(c), r, x, y, width});
                bottom = std::max(bottom, y + lineHeight_);
            }
            // An empty column adds neither width nor spacing.
            if (heights[c] > 0)
                x += width + em_ * columnSpacing;
        }
        // Takes back the spacing added after the last filled column; with no entries, only the
        // left pad remains.
        const double right = count() > 0 ? x - em_ * columnSpacing : x;
        // The fixed size gives the scroll area the full content size, so it scrolls when placeIn
        // allows less height.
        setFixedSize(QSizeF(right + em_ * borderPad, bottom + em_ * borderPad).toSize());
    }

    PreviewLegend* legend_;
    QList<PreviewLegend::Entry> entries_;
    QList<bool> shown_;
    std::vector<Cell> cells_;
    double em_ = 0;
    double pickRadius_ = 0;
    double lineHeight_ = 0;
};

PreviewLegend::PreviewLegend(const QList<Entry>& entries, QWidget* parent)
    : QWidget(parent), entries_(new PreviewLegendEntries(entries, this)), scroll_(new QScrollArea(this)) {
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Makes the scroll area and the widgets inside its viewport transparent, so the frame painted
    // by the legend shows through.
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    scroll_->setWidget(entries_);
    setAttribute(Qt::WA_TranslucentBackground);
}

int PreviewLegend::entryCount() const {
    return entries_->count();
}

QString PreviewLegend::label(int entry) const {
    return entries_->entry(entry).label;
}

int PreviewLegend::column(int entry) const {
    return entries_->column(entry);
}

int PreviewLegend::row(int entry) const {
    return entries_->row(entry);
}

bool PreviewLegend::shown(int entry) const {
    return entries_->shown(entry);
}

double PreviewLegend::opacity(int entry) const {
    return shown(entry) ? 1.0 : hiddenOpacity;
}

void PreviewLegend::setShown(int entry, bool shown) {
    entries_->setShown(entry, shown);
}

QWidget* PreviewLegend::entriesWidget() const {
    return entries_;
}

QRect PreviewLegend::entryRect(int entry) const {
    return entries_->entryRect(entry);
}

QRect PreviewLegend::pickRect(int entry) const {
    return entries_->pickRect(entry);
}

int PreviewLegend::entryAt(const QPoint& point) const {
    return entries_->entryAt(point);
}

void PreviewLegend::placeIn(const QRect& area) {
    const int margin = fontMetrics().height() / 2;
    const int border = 1;
    const QSize content = entries_->size();
    // The height left after the two margins, the shadow and a 1-pixel border at top and bottom,
    // never negative. For an area 300 pixels high with a 16-pixel font, it is 300 - 16 - 3 - 2 =
    // 279.
    const int roomHeight = std::max(0, area.height() - 2 * margin - shadowOffset - 2 * border);
    const bool scrolls = content.height() > roomHeight;
    // Only a scrolling legend reserves the vertical bar's width, so the bar does not cover the
    // labels.
    const int scrollBar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    const int width = std::min(content.width() + scrollBar, std::max(0, area.width() - 2 * margin));
    const int height = std::min(content.height(), roomHeight);
    scroll_->setGeometry(border, border, width, height);
    // The outer size adds the border on both sides and the shadow on the right and bottom.
    setGeometry(area.left() + margin, area.top() + margin, width + 2 * border + shadowOffset,
                height + 2 * border + shadowOffset);
    // Stacked above its sibling widgets, so the chart view does not hide it.
    raise();
}

void PreviewLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel insets put the 1-pixel pen on pixel centres; the right and bottom leave room
    // for the shadow.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -shadowOffset - 0.5, -shadowOffset - 0.5);
    QPainterPath framePath;
    framePath.addRoundedRect(frame, frameRadius, frameRadius);
    QPainterPath shadow;
    shadow.addRoundedRect(frame.translated(shadowOffset, shadowOffset), frameRadius, frameRadius);
    // Only the part outside the frame: under the translucent frame it would grey the entries.
    painter.fillPath(shadow.subtracted(framePath), QColor::fromRgbF(0, 0, 0, shadowAlpha));
    painter.setBrush(QColor::fromRgbF(1, 1, 1, frameAlpha));
    painter.setPen(QPen(QColor(204, 204, 204), 1));
    // drawPath fills the frame with the translucent white brush and strokes its grey outline in
    // one call.
    painter.drawPath(framePath);
}

} // namespace sonavel
