#pragma once

#include "results/result_row.h"
#include "results/search_filter.h"

#include <QAbstractTableModel>
#include <cstddef>
#include <optional>
#include <vector>

namespace sonavel {

// The rows of a search in the results browser: the results read so far, the number of all that match,
// and whether more wait to be read when the view scrolls to its end (fetchMore asks for them; the window
// reads them off its thread and appends them). The database sorts: a header's column stands for an order.
class ResultsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Material, Producer, Client, Date, Kind, AlphaW, Class, DlAlpha, Size, ColumnCount };

    explicit ResultsTableModel(QObject* parent = nullptr);

    // A new search's first rows and its count of all matches.
    void reset(std::vector<results::ResultRow> rows, std::size_t total);
    void append(std::vector<results::ResultRow> rows);
    void clear();
    // While a page is read no second one is asked for.
    void setFetching(bool fetching) { fetching_ = fetching; }

    const results::ResultRow& result(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    std::size_t total() const { return total_; }

    // The sort order a header column stands for.
    static results::SortColumn sortColumn(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void moreWanted(std::size_t offset);

private:
    QString text(const results::ResultRow& row, int column) const;

    std::vector<results::ResultRow> rows_;
    std::size_t total_ = 0;
    bool fetching_ = false;
};

} // namespace sonavel
