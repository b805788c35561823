/*
 * Table model for the results browser that loads rows page by page. reset replaces the rows and
 * the total count of matches. Near the end of the table the view calls canFetchMore and fetchMore;
 * fetchMore sets fetching_ and emits moreWanted with the current row count as the offset. append
 * then adds the page and clears fetching_. Rows are shown through text(), numeric columns are
 * right-aligned, and the tooltip gives the measurement number and material type.
 */
#include "gui/results_table_model.h"

#include "results/dates.h"
#include "results/result_texts.h"

namespace sonavel {
namespace {

using results::ResultRow;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

bool numeric(int column) {
    return column == ResultsTableModel::AlphaW || column == ResultsTableModel::DlAlpha ||
           column == ResultsTableModel::Size;
}

} // namespace

ResultsTableModel::ResultsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsTableModel::reset(std::vector<results::ResultRow> rows, std::size_t total) {
    beginResetModel();
    rows_ = std::move(rows);
    total_ = total;
    // A reset drops any outstanding page request, so fetching may start again.
    fetching_ = false;
    endResetModel();
}

void ResultsTableModel::append(std::vector<results::ResultRow> rows) {
    fetching_ = false;
    if (rows.empty()) {
        // The database holds fewer matches than it counted (some were removed meanwhile).
        total_ = rows_.size();
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The row range is inclusive: appending three rows to ten gives rows 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (auto& row : rows)
        rows_.push_back(std::move(row));
    endInsertRows();
}

void ResultsTableModel::clear() {
    reset({}, 0);
}

results::SortColumn ResultsTableModel::sortColumn(int column) {
    using results::SortColumn;
    // The order must match the Column enum. A column outside it, such as -1, gives Relevance.
    static constexpr SortColumn columns[ColumnCount] = {
        SortColumn::Material, SortColumn::Producer, SortColumn::Client,  SortColumn::Date, SortColumn::Kind,
        SortColumn::AlphaW,   SortColumn::Class,    SortColumn::DlAlpha, SortColumn::Size};
    return column >= 0 && column < ColumnCount ? columns[column] : SortColumn::Relevance;
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultsTableModel::text(const ResultRow& row, int column) const {
    switch (column) {
    case Material:
        return qt(row.material);
    case Producer:
        return qt(results::textOrNone(row.producer));
    case Client:
        return qt(results::textOrNone(row.client));
    case Date:
        return qt(row.measured ? results::dottedDate(*row.measured) : results::noValue);
    case Kind:
        return qt(results::methodText(row));
    case AlphaW:
        return qt(results::alphaWText(row));
    case Class:
        return qt(results::textOrNone(row.absorptionClass));
    case DlAlpha:
        return qt(results::dlAlphaText(row));
    case Size:
        return qt(results::sampleSizeText(row));
    default:
        return {};
    }
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const {
    // Indexes beyond the rows held give an empty value.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const ResultRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return text(row, index.column());
    if (role == Qt::TextAlignmentRole && numeric(index.column()))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole)
        return QString::fromUtf8("Pomiar nr %1, typ materiału: %2")
            .arg(row.measurementId)
            .arg(qt(results::textOrNone(row.materialType)));
    return {};
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[ColumnCount] = {
        "Materiał", "Producent", "Zleceniodawca", "Data pomiaru", "Metoda", "αw", "Klasa", "DLα", "Próbka"};
    // Titles follow the Column enum order. A section outside it gives an empty value.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant{};
}

bool ResultsTableModel::canFetchMore(const QModelIndex& parent) const {
    // More is fetched only for the top level, while no request is pending and fewer rows are held
    // than the total, for example 50 held of 120.
    return !parent.isValid() && !fetching_ && rows_.size() < total_;
}

void ResultsTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    fetching_ = true;
    // The offset is the number of rows held, so the next page starts right after the last row.
    emit moreWanted(rows_.size());
}

} // namespace sonavel
