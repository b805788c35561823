#pragma once

#include "db/database_settings.h"
#include "results/result_search.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace sonavel {

class ResultsChart;
class ResultsTableModel;
struct ResultsSession;

// Asks where to save a file: the dialog's title, a proposed name and the file filter; empty when the
// operator cancelled.
using SaveFileQuestion = std::function<std::filesystem::path(QWidget* parent, const QString& title,
                                                             const QString& name, const QString& filter)>;
std::filesystem::path askSaveFile(QWidget* parent, const QString& title, const QString& name,
                                  const QString& filter);

struct ResultsWindowSetup {
    std::function<DatabaseSettings()> settings = databaseSettings;
    std::filesystem::path sheetTexFolder;
    SaveFileQuestion saveFile = askSaveFile;
};

// "Wyniki w bazie": the laboratory's filed absorption results, read only. A search field over material,
// producer and client names and filters (method, class, αw, date, material type, seats) above a table of
// the matches, sortable by any column, 200 rows at a time and more as it scrolls, with the count of all
// matches; the curves of up to eight selected results side by side; the selected results exported as CSV
// or as a comparison sheet. Every database call and the typesetting run off the window's thread: the
// window stays responsive and says what it is doing; errors appear in the window.
class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t pageSize = 200;

    explicit ResultsWindow(QWidget* parent = nullptr, ResultsWindowSetup setup = {});
    ~ResultsWindow() override;

    // Searches now; typing in the search field searches after a short pause.
    void search();
    // The filter the widgets describe.
    results::SearchFilter filter() const;
    // Whether a search, a page or an export is under way.
    bool busy() const { return running_ > 0; }

    QLineEdit* searchField() const { return searchField_; }
    QComboBox* kindBox() const { return kind_; }
    QComboBox* classBox() const { return class_; }
    QDoubleSpinBox* alphaWFrom() const { return alphaFrom_; }
    QDoubleSpinBox* alphaWTo() const { return alphaTo_; }
    QComboBox* datesBox() const { return dates_; }
    QDateEdit* fromDate() const { return from_; }
    QDateEdit* toDate() const { return to_; }
    QComboBox* typeBox() const { return type_; }
    QComboBox* seatsBox() const { return seats_; }
    QTableView* table() const { return table_; }
    ResultsTableModel* model() const { return model_; }
    ResultsChart* chart() const { return chart_; }
    QCheckBox* referenceBox() const { return reference_; }
    QComboBox* languageBox() const { return language_; }
    QPushButton* csvButton() const { return csv_; }
    QPushButton* sheetButton() const { return sheet_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* errorLabel() const { return error_; }

    // The selected results in the table's order.
    std::vector<results::ResultRow> selectedResults() const;

signals:
    // A search's first page arrived, or the search failed.
    void searchFinished();
    // A page read while scrolling arrived, or reading it failed.
    void pageFinished();
    // An export ended, written or failed.
    void exportFinished();

private:
    QWidget* buildFilters();
    QWidget* buildExport();
    void loadMaterialTypes();
    void setDateRange(int preset);
    void readMore(std::size_t offset);
    void sortBy(int column, Qt::SortOrder order);
    void selectionChanged();
    void exportCsv();
    void exportSheet();
    // An export has ended: the window takes work again and says how it went.
    void exportEnded(const std::exception_ptr& failure, const QString& failedTitle,
                     const QString& failedStatus, const QString& doneStatus);
    void begin(const QString& doing);
    void end();
    void showError(const QString& what, std::exception_ptr failure);
    void showCount();

    ResultsWindowSetup setup_;
    std::shared_ptr<ResultsSession> session_;
    std::shared_ptr<const results::SearchPlan> plan_;
    std::optional<results::SortOrder> chosenOrder_;
    unsigned generation_ = 0;
    int running_ = 0;
    bool exporting_ = false;
    results::ResultCount count_;
    // What the person searching should know about the last search's matches.
    QString searchNotes_;
    QTimer* typing_;

    QLineEdit* searchField_;
    QComboBox* kind_;
    QComboBox* class_;
    QDoubleSpinBox* alphaFrom_;
    QDoubleSpinBox* alphaTo_;
    QComboBox* dates_;
    QDateEdit* from_;
    QDateEdit* to_;
    QComboBox* type_;
    QComboBox* seats_;
    QTableView* table_;
    ResultsTableModel* model_;
    ResultsChart* chart_;
    QCheckBox* reference_;
    QComboBox* language_;
    QPushButton* csv_;
    QPushButton* sheet_;
    QLabel* status_;
    QLabel* note_;
    QLabel* error_;
};

} // namespace sonavel
