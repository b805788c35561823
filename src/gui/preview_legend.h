#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace sonavel {

class PreviewLegendEntries;

// The absorption-area preview's legend: every line in plotting order, filled column by column into
// four columns, in an extra-small font, in a rounded frame with a shadow. Picking an entry (its
// line sample within 5 points, or its label) asks for its line to be shown or hidden; an entry is
// drawn fully opaque while its line is shown and at 0.2 while it is hidden. A legend taller than
// the room it is given scrolls.
class PreviewLegend : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QColor colour;
    };

    static constexpr int columns = 4;
    static constexpr double pickRadiusPoints = 5;
    static constexpr double hiddenOpacity = 0.2;

    PreviewLegend(const QList<Entry>& entries, QWidget* parent);

    int entryCount() const;
    QString label(int entry) const;
    int column(int entry) const;
    int row(int entry) const;
    bool shown(int entry) const;
    // 1.0 while the entry's line is shown, 0.2 while it is hidden.
    double opacity(int entry) const;
    void setShown(int entry, bool shown);

    // The widget that draws the entries and takes the picks; where an entry lies in it and where
    // it takes a pick.
    QWidget* entriesWidget() const;
    QRect entryRect(int entry) const;
    QRect pickRect(int entry) const;
    // The entry a pick at `point` of the entries widget hits; -1 for none.
    int entryAt(const QPoint& point) const;

    // Puts the legend into the upper left corner of `area`, no taller than the area allows.
    void placeIn(const QRect& area);

signals:
    void picked(int entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewLegendEntries* entries_;
    QScrollArea* scroll_;
};

} // namespace sonavel
