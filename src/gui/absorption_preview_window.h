#pragma once

#include "chamber/preview_data.h"

#include <QWidget>
#include <vector>

class QCategoryAxis;
class QChart;
class QChartView;
class QValueAxis;

namespace sonavel {

class PreviewLegend;
class PreviewLines;
struct PreviewLine;

// The absorption-area preview of one matrix: one line per pairing of an empty-chamber and a
// sample measurement, in matrix order, over the 18 bands, with a legend whose entries show and
// hide their lines.
class AbsorptionPreviewWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* plotTitle = "Chlonnosc Akustyczna";

    explicit AbsorptionPreviewWindow(const reverb_chamber::PreviewData& data, QWidget* parent = nullptr);

    QChart* chart() const { return chart_; }
    QChartView* view() const { return view_; }
    // The lines in drawing order, the last on top.
    const std::vector<PreviewLine>& lines() const;
    QValueAxis* valueAxis() const { return valueAxis_; }
    PreviewLegend* legend() const { return legend_; }

    // The legend's pick handler: shows or hides the entry's line and draws the entry accordingly.
    void onpick(int entry);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void placeLegend();

    QChart* chart_;
    QChartView* view_;
    QValueAxis* valueAxis_;
    PreviewLines* lines_; // owned by the chart
    PreviewLegend* legend_;
};

// The colour of the index-th line: the cycle of results::curveColours.
QColor lineColour(int index);

// The 18 bands as an axis at positions 0 to 17, labelled with their nominal frequencies: the bands lie
// evenly on a logarithmic frequency scale, so the axis is one.
QCategoryAxis* bandAxis();

// Shows the preview of `A` in a window and returns when the operator has closed it.
void plotData(const reverb_chamber::PreviewData& A);

} // namespace sonavel
