/*
 * Builds and runs the window that searches filed results. The filter widgets are read into a
 * SearchFilter, and each search runs as database work on a ResultsSession shared by the window and
 * the work. The search's plan, count and first page come back to a completion callback. Each
 * callback holds a QPointer, because the window deletes itself on close, and search and page
 * replies carry a generation number so that a reply from an overtaken search is dropped. Scrolling
 * reads further pages with the same plan, the selection drives the chart and the export buttons,
 * and CSV and comparison-sheet exports run through runInBackground.
 */
#include "gui/results_window.h"

#include "db/connection.h"
#include "gui/background_work.h"
#include "gui/database_work.h"
#include "gui/results_chart.h"
#include "gui/results_table_model.h"
#include "results/comparison_sheet.h"
#include "results/result_files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace sonavel {

// The window's own connection and search. Only database work touches it, one piece at a time in the
// process; the window keeps it while the work it started holds it too.
struct ResultsSession {
    // The settings function is kept rather than its result, so each connection attempt reads the
    // settings as they are at that moment.
    explicit ResultsSession(std::function<DatabaseSettings()> settings) : settings(std::move(settings)) {}

    // Connects and reads the catalogue the first time, and again after a failed attempt.
    results::ResultSearch& ready() {
        // If make_unique throws, the pointer stays null and the next call tries again. A failure
        // while building the search keeps an already open connection and retries only the search.
        if (!connection)
            connection = std::make_unique<Connection>(settings());
        if (!search)
            search = std::make_unique<results::ResultSearch>(*connection);
        return *search;
    }

    std::function<DatabaseSettings()> settings;
    // The search is built from *connection. Members are destroyed in reverse order of declaration,
    // so declaring connection before search means search goes first.
    std::unique_ptr<Connection> connection;
    std::unique_ptr<results::ResultSearch> search;
};

namespace {

using results::ResultRow;
using results::SearchFilter;

// A search starts this long after the last key typed, so that typing a name costs one search.
constexpr int typingPauseMs = 350;
// The αw spin boxes' lowest value stands for "any".
constexpr double anyAlphaW = -0.05;
// Below this height the band labels and the value axis no longer fit beside the curves.
constexpr int chartMinimumHeight = 380;
// A long name or producer wraps no row; it shows whole in its tooltip.
constexpr int widestColumn = 320;

// The values follow the order of the items in the dates_ box, so a combo index can be compared
// with a preset directly.
enum DatePreset { AnyDate, ThisYear, LastYear, LastTwelveMonths, ChosenRange };

// Rethrowing is the only way to reach the stored exception's message. Anything not derived from
// std::exception gets a fixed Polish "unknown error" text. Callers pass only a failure that is
// set.
QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString::fromUtf8("nieznany błąd");
    }
}

// Items keep the order of the list, and the filter code relies on index 0 being the "any" entry.
QComboBox* choices(QWidget* parent, const QStringList& texts) {
    auto* box = new QComboBox(parent);
    box->addItems(texts);
    return box;
}

// The range starts one 0.05 step below zero, so stepping down from 0.00 reaches the special "any"
// text, and 0.00 itself stays a real bound.
QDoubleSpinBox* alphaWBox(QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(anyAlphaW, 1.0);
    box->setSingleStep(0.05);
    box->setDecimals(2);
    box->setSpecialValueText(QString::fromUtf8("dowolne"));
    box->setValue(anyAlphaW);
    return box;
}

// Starts at today and stays disabled until the date preset is the chosen range.
QDateEdit* dateBox(QWidget* parent) {
    auto* box = new QDateEdit(QDate::currentDate(), parent);
    box->setDisplayFormat("dd.MM.yyyy");
    box->setCalendarPopup(true);
    box->setEnabled(false);
    return box;
}

std::optional<double> alphaWOf(const QDoubleSpinBox* box) {
    // The tolerance absorbs rounding of the stored value. For example, -0.05 gives no bound, while
    // 0.00 gives a lower or upper bound of 0.
    return box->value() <= anyAlphaW + 1e-9 ? std::nullopt : std::optional<double>(box->value());
}

// QDate's month and day are int, but ColumnDateTime takes them unsigned. They are always 1–31 for
// a valid date, so the cast loses nothing.
ColumnDateTime dayOf(const QDate& date) {
    return {date.year(), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

QString polishCount(std::size_t count) {
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    if (count == 1)
        return QString::fromUtf8("1 wynik");
    // Polish plural: a count ending in 2–4 takes "wyniki" unless it ends in 12–14. For example, 22
    // gives "22 wyniki", 12 gives "12 wyników", and 0 or 5 give "wyników".
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QString::fromUtf8(few ? "%1 wyniki" : "%1 wyników").arg(count);
}

} // namespace

std::filesystem::path askSaveFile(QWidget* parent, const QString& title, const QString& name,
                                  const QString& filter) {
    const QString chosen = QFileDialog::getSaveFileName(parent, title, name, filter);
    // A cancelled dialog returns an empty string, which becomes an empty path; callers treat an
    // empty path as "do not save".
    return chosen.isEmpty() ? std::filesystem::path() : std::filesystem::path(chosen.toStdString());
}

// setup_ is declared before session_, so it is already moved in when session_ copies its settings
// function.
ResultsWindow::ResultsWindow(QWidget* parent, ResultsWindowSetup setup)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)),
      session_(std::make_shared<ResultsSession>(setup_.settings)), typing_(new QTimer(this)),
      searchField_(new QLineEdit(this)), table_(new QTableView(this)), model_(new ResultsTableModel(this)),
      chart_(new ResultsChart(this)),
      reference_(new QCheckBox(QString::fromUtf8("Krzywe odniesienia (PN-EN ISO 11654)"), this)),
      status_(new QLabel(this)), note_(new QLabel(this)), error_(new QLabel(this)) {
    // An empty folder in the setup means "use the default sheet TeX folder".
    if (setup_.sheetTexFolder.empty())
        setup_.sheetTexFolder = results::comparisonSheetTexFolder();
    setWindowTitle(QString::fromUtf8("Wyniki w bazie"));
    // Closing deletes the window while database or background work may still be running, which is
    // why every completion checks a QPointer first.
    setAttribute(Qt::WA_DeleteOnClose);

    searchField_->setPlaceholderText(QString::fromUtf8("Szukaj: materiał, producent albo zleceniodawca"));
    searchField_->setClearButtonEnabled(true);
    typing_->setSingleShot(true);
    typing_->setInterval(typingPauseMs);
    connect(typing_, &QTimer::timeout, this, &ResultsWindow::search);
    // textEdited fires only for the operator's edits, not for setText, so code that fills the
    // field programmatically does not start the timer.
    connect(searchField_, &QLineEdit::textEdited, this, [this] {
        // A new text asks for its best matches first.
        chosenOrder_.reset();
        // Clearing the indicator emits sortIndicatorChanged with column -1, which sortBy ignores,
        // so no extra search starts here.
        table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // Restarting a single-shot timer on each key means only the pause after the last key fires
        // the search.
        typing_->start();
    });
    // Enter searches at once; search() stops the pending timer, so the pause does not add a second
    // search.
    connect(searchField_, &QLineEdit::returnPressed, this, &ResultsWindow::search);

    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setMaximumSectionSize(widestColumn);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 shows no column as sorted until the operator clicks one.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    // A header click runs a new database search in that order rather than sorting the rows already
    // loaded, since only some pages may be in the table.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &ResultsWindow::sortBy);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsWindow::selectionChanged);
    // The model reports the offset it wants next; readMore reads that page with the current plan.
    connect(model_, &ResultsTableModel::moreWanted, this, &ResultsWindow::readMore);
    // A reset drops the selection without emitting selectionChanged, so the chart and buttons are
    // refreshed from here.
    connect(model_, &QAbstractItemModel::modelReset, this, &ResultsWindow::selectionChanged);
    connect(reference_, &QCheckBox::toggled, chart_, &ResultsChart::showReferenceCurves);

    error_->setWordWrap(true);
    error_->setStyleSheet("QLabel { color: #b00020; font-weight: bold; }");
    // Selectable text lets the operator copy a database error message.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->hide();
    note_->setWordWrap(true);

    auto* chartPart = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(reference_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(chartPart);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // Neither pane can be collapsed, so the chart keeps its minimum height.
    splitter->setChildrenCollapsible(false);
    chart_->setMinimumHeight(chartMinimumHeight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(searchField_);
    layout->addWidget(buildFilters());
    layout->addWidget(error_);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildExport());
    resize(1280, 960);
    splitter->setSizes({420, 480});

    // Nothing is selected yet, so this disables both export buttons and clears the chart before
    // the first search.
    selectionChanged();
    // The type list and the first search are queued one after the other; filling the type box
    // later starts no search of its own.
    loadMaterialTypes();
    search();
}

ResultsWindow::~ResultsWindow() = default;

QWidget* ResultsWindow::buildFilters() {
    auto* filters = new QWidget(this);
    // Index 0 means both methods, 1 the tube and 2 the chamber; filter() maps these indices to
    // ResultKind.
    kind_ = choices(filters, {QString::fromUtf8("rura i komora"), QString::fromUtf8("rura impedancyjna"),
                              QString::fromUtf8("komora pogłosowa")});
    QStringList classes{QString::fromUtf8("dowolna")};
    for (const std::string& name : results::absorptionClassNames())
        classes << QString::fromStdString(name);
    class_ = choices(filters, classes);
    alphaFrom_ = alphaWBox(filters);
    alphaTo_ = alphaWBox(filters);
    dates_ = choices(filters, {QString::fromUtf8("dowolna"), QString::fromUtf8("bieżący rok"),
                               QString::fromUtf8("ubiegły rok"), QString::fromUtf8("ostatnie 12 miesięcy"),
                               QString::fromUtf8("od – do")});
    from_ = dateBox(filters);
    to_ = dateBox(filters);
    // Only the "any" item exists at first; loadMaterialTypes appends the types read from the
    // database.
    type_ = choices(filters, {QString::fromUtf8("dowolny")});
    seats_ = choices(filters, {QString::fromUtf8("bez znaczenia"), QString::fromUtf8("zajęte przez ludzi"),
                               QString::fromUtf8("bez ludzi")});

    auto* grid = new QGridLayout(filters);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto labelled = [&](int row, int column, const char* text, QWidget* widget) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), filters), row, column, Qt::AlignRight);
        grid->addWidget(widget, row, column + 1);
    };
    labelled(0, 0, "Metoda:", kind_);
    labelled(0, 2, "Klasa pochłaniania:", class_);
    labelled(0, 4, "αw od:", alphaFrom_);
    labelled(0, 6, "do:", alphaTo_);
    labelled(1, 0, "Typ materiału:", type_);
    labelled(1, 2, "Fotele:", seats_);
    labelled(1, 4, "Data pomiaru:", dates_);
    labelled(1, 6, "od:", from_);
    labelled(1, 8, "do:", to_);
    grid->setColumnStretch(10, 1);

    // Every filter change searches immediately, without the typing pause.
    for (QComboBox* box : {kind_, class_, type_, seats_})
        connect(box, &QComboBox::currentIndexChanged, this, &ResultsWindow::search);
    for (QDoubleSpinBox* box : {alphaFrom_, alphaTo_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &ResultsWindow::search);
    for (QDateEdit* box : {from_, to_})
        connect(box, &QDateEdit::dateChanged, this, &ResultsWindow::search);
    // The preset goes through setDateRange, which fills both date boxes before searching once.
    connect(dates_, &QComboBox::currentIndexChanged, this, &ResultsWindow::setDateRange);
    return filters;
}

QWidget* ResultsWindow::buildExport() {
    auto* bar = new QWidget(this);
    // Index 1 selects English for the comparison sheet in exportSheet.
    language_ = choices(bar, {QString::fromUtf8("po polsku"), QString::fromUtf8("po angielsku")});
    csv_ = new QPushButton(QString::fromUtf8("Zapisz CSV…"), bar);
    sheet_ = new QPushButton(QString::fromUtf8("Arkusz porównawczy PDF…"), bar);
    connect(csv_, &QPushButton::clicked, this, &ResultsWindow::exportCsv);
    connect(sheet_, &QPushButton::clicked, this, &ResultsWindow::exportSheet);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->addWidget(status_);
    texts->addWidget(note_);
    layout->addLayout(texts, 1);
    layout->addWidget(csv_);
    layout->addWidget(new QLabel(QString::fromUtf8("Arkusz:"), bar));
    layout->addWidget(language_);
    layout->addWidget(sheet_);
    return bar;
}

void ResultsWindow::setDateRange(int preset) {
    const QDate today = QDate::currentDate();
    // Without the blockers, each setDate would emit dateChanged and start its own search; with
    // them there is exactly one search at the end.
    const QSignalBlocker fromBlocker(from_);
    const QSignalBlocker toBlocker(to_);
    switch (preset) {
    case ThisYear:
        from_->setDate(QDate(today.year(), 1, 1));
        to_->setDate(QDate(today.year(), 12, 31));
        break;
    case LastYear:
        from_->setDate(QDate(today.year() - 1, 1, 1));
        to_->setDate(QDate(today.year() - 1, 12, 31));
        break;
    case LastTwelveMonths:
        // A year back plus one day, through today inclusive, so the span is exactly twelve months
        // without repeating today's date a year earlier.
        from_->setDate(today.addYears(-1).addDays(1));
        to_->setDate(today);
        break;
    // For a chosen range the boxes keep their current dates. For any date they keep them too, but
    // filter() ignores them.
    default:
        break;
    }
    from_->setEnabled(preset == ChosenRange);
    to_->setEnabled(preset == ChosenRange);
    search();
}

// Each box at index 0 leaves its field unset, meaning no restriction. The class and material type
// are passed as their displayed text, and both dates are sent only when a preset other than "any"
// is chosen.
SearchFilter ResultsWindow::filter() const {
    SearchFilter filter;
    filter.text = searchField_->text().toStdString();
    if (kind_->currentIndex() > 0)
        filter.kind = kind_->currentIndex() == 1 ? results::ResultKind::Tube : results::ResultKind::Chamber;
    if (class_->currentIndex() > 0)
        filter.absorptionClass = class_->currentText().toStdString();
    filter.alphaWMin = alphaWOf(alphaFrom_);
    filter.alphaWMax = alphaWOf(alphaTo_);
    if (dates_->currentIndex() != AnyDate) {
        filter.from = dayOf(from_->date());
        filter.to = dayOf(to_->date());
    }
    if (type_->currentIndex() > 0)
        filter.materialType = type_->currentText().toStdString();
    if (seats_->currentIndex() > 0)
        filter.seats =
            seats_->currentIndex() == 1 ? results::SeatFilter::Occupied : results::SeatFilter::NotOccupied;
    return filter;
}

void ResultsWindow::begin(const QString& doing) {
    // running_ counts overlapping tasks, so the busy cursor goes on with the first and off only
    // when the last one ends; the status shows the latest task.
    if (running_++ == 0)
        setCursor(Qt::BusyCursor);
    status_->setText(doing);
}

void ResultsWindow::end() {
    if (--running_ == 0)
        unsetCursor();
}

void ResultsWindow::showError(const QString& what, std::exception_ptr failure) {
    error_->setText(what + ": " + messageOf(failure));
    error_->show();
}

void ResultsWindow::showCount() {
    QString text = QString::fromUtf8("Pasuje %1 (komora pogłosowa %2, rura impedancyjna %3)")
                       .arg(polishCount(count_.total()))
                       .arg(count_.chamber)
                       .arg(count_.tube);
    // For example, 450 matches with 200 rows loaded adds "pokazano 200" and tells the operator
    // that more rows load on scrolling.
    if (model_->rowCount() < static_cast<int>(count_.total()))
        text += QString::fromUtf8("; pokazano %1, dalsze po przewinięciu").arg(model_->rowCount());
    status_->setText(text);
}

void ResultsWindow::loadMaterialTypes() {
    // The vector is shared so that the work fills it and the completion reads it after the work
    // has ended.
    auto types = std::make_shared<std::vector<std::string>>();
    const QPointer<ResultsWindow> window(this);
    runDatabaseWork([session = session_, types] { *types = session->ready().materialTypes(); },
                    [window, types](std::exception_ptr failure) {
                        // A failure here shows with the search that fails the same way.
                        if (!window || failure)
                            return;
                        // Adding items could change the current index; the blocker keeps filling
                        // the box from starting a search.
                        const QSignalBlocker blocker(window->type_);
                        for (const std::string& type : *types)
                            window->type_->addItem(QString::fromStdString(type));
                    });
}

void ResultsWindow::search() {
    typing_->stop();
    // Each call takes a new generation, which invalidates the replies of all earlier searches and
    // their pages.
    const unsigned generation = ++generation_;
    // The filter and order are captured now, so widget changes made while the work runs do not
    // alter this search.
    const SearchFilter wanted = filter();
    // Best matches first; without a text the search takes the newest first instead.
    const results::SortOrder order =
        chosenOrder_.value_or(results::SortOrder{results::SortColumn::Relevance, true});
    struct Outcome {
        std::shared_ptr<results::SearchPlan> plan;
        results::ResultCount count;
        std::vector<ResultRow> rows;
    };
    auto outcome = std::make_shared<Outcome>();
    begin(QString::fromUtf8("Szukam…"));
    const QPointer<ResultsWindow> window(this);
    runDatabaseWork(
        [session = session_, wanted, order, outcome] {
            results::ResultSearch& search = session->ready();
            outcome->plan = std::make_shared<results::SearchPlan>(search.plan(wanted, order));
            outcome->count = search.count(*outcome->plan);
            outcome->rows = search.page(*outcome->plan, 0, pageSize);
        },
        [window, generation, outcome](std::exception_ptr failure) {
            if (!window)
                return;
            // end() runs before the generation check, so a dropped reply still balances its
            // begin() and the busy cursor clears.
            window->end();
            // A later search has taken this one's place.
            if (generation != window->generation_)
                return;
            if (failure) {
                // Dropping the plan makes readMore do nothing until a search succeeds again.
                window->plan_.reset();
                window->model_->clear();
                window->status_->setText(QString::fromUtf8("Wyszukiwanie nie powiodło się."));
                window->showError(QString::fromUtf8("Błąd wyszukiwania"), failure);
            } else {
                window->error_->hide();
                window->plan_ = outcome->plan;
                window->count_ = outcome->count;
                window->searchNotes_.clear();
                for (const std::string& note : outcome->plan->notes)
                    window->searchNotes_ +=
                        (window->searchNotes_.isEmpty() ? "" : "; ") + QString::fromStdString(note);
                window->model_->reset(std::move(outcome->rows), outcome->count.total());
                window->table_->resizeColumnsToContents();
                window->showCount();
            }
            // Emitted for success and failure alike, but not for a reply dropped as overtaken.
            emit window->searchFinished();
        });
}

void ResultsWindow::readMore(std::size_t offset) {
    // Without a successful search there is no plan to page through.
    if (!plan_)
        return;
    // The generation is read but not advanced: a page belongs to the current search, and if a new
    // search starts meanwhile, this page is dropped.
    const unsigned generation = generation_;
    auto rows = std::make_shared<std::vector<ResultRow>>();
    begin(QString::fromUtf8("Czytam dalsze wyniki…"));
    const QPointer<ResultsWindow> window(this);
    // The work holds its own copy of the plan pointer, so the plan outlives a later search
    // replacing plan_.
    runDatabaseWork([session = session_, plan = plan_, offset,
                     rows] { *rows = session->ready().page(*plan, offset, pageSize); },
                    [window, generation, rows](std::exception_ptr failure) {
                        if (!window)
                            return;
                        window->end();
                        if (generation != window->generation_)
                            return;
                        if (failure) {
                            // The fetching mark is cleared after a failed read.
                            window->model_->setFetching(false);
                            window->showError(QString::fromUtf8("Nie udało się odczytać dalszych wyników"),
                                              failure);
                        } else {
                            window->model_->append(std::move(*rows));
                            window->showCount();
                        }
                        emit window->pageFinished();
                    });
}

void ResultsWindow::sortBy(int column, Qt::SortOrder order) {
    // -1 comes from clearing the indicator when the search text changes.
    if (column < 0)
        return;
    // The view's column is mapped to a database sort column; Qt's descending order becomes the
    // descending flag.
    chosenOrder_ = results::SortOrder{ResultsTableModel::sortColumn(column), order == Qt::DescendingOrder};
    search();
}

std::vector<ResultRow> ResultsWindow::selectedResults() const {
    // The set both removes duplicates and orders rows ascending, so results follow the table's
    // order rather than the order of clicking.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.insert(index.row());
    std::vector<ResultRow> selected;
    for (const int row : rows)
        selected.push_back(model_->result(row));
    return selected;
}

void ResultsWindow::selectionChanged() {
    const std::vector<ResultRow> selected = selectedResults();
    chart_->showResults(selected);
    // A sheet takes from 1 to sheetCapacity results. Both buttons stay disabled while an export
    // runs.
    const bool fits = !selected.empty() && selected.size() <= results::sheetCapacity;
    csv_->setEnabled(!selected.empty() && !exporting_);
    sheet_->setEnabled(fits && !exporting_);
    sheet_->setToolTip(fits ? QString()
                            : QString::fromUtf8("Arkusz porównawczy zestawia od 1 do %1 zaznaczonych wyników")
                                  .arg(results::sheetCapacity));
    // The search notes come first; an overflow remark follows when more results are selected than
    // the chart can draw.
    QString note = searchNotes_;
    if (selected.size() > ResultsChart::capacity)
        note += QString::fromUtf8("%1Zaznaczono %2; wykres pokazuje pierwsze %3.")
                    .arg(note.isEmpty() ? "" : " ")
                    .arg(polishCount(selected.size()))
                    .arg(ResultsChart::capacity);
    note_->setText(note);
}

void ResultsWindow::exportCsv() {
    // The rows are taken before the dialog opens, so the file holds the selection as it was at the
    // click.
    const std::vector<ResultRow> rows = selectedResults();
    const std::filesystem::path file =
        setup_.saveFile(this, QString::fromUtf8("Zapisz wyniki jako CSV"), QString::fromUtf8("wyniki.csv"),
                        QString::fromUtf8("CSV (*.csv)"));
    if (rows.empty() || file.empty())
        return;
    // Setting exporting_ before selectionChanged disables both buttons, so a second export cannot
    // start until this one ends.
    exporting_ = true;
    selectionChanged();
    begin(QString::fromUtf8("Zapisuję plik CSV…"));
    const QPointer<ResultsWindow> window(this);
    runInBackground([rows, file] { results::writeResultsCsv(file, rows); },
                    [window, file, count = rows.size()](std::exception_ptr failure) {
                        if (!window)
                            return;
                        window->exportEnded(failure, QString::fromUtf8("Nie zapisano pliku CSV"),
                                            QString::fromUtf8("Pliku CSV nie zapisano."),
                                            QString::fromUtf8("Zapisano %1 w pliku %2")
                                                .arg(polishCount(count))
                                                .arg(QString::fromStdString(file.string())));
                        emit window->exportFinished();
                    });
}

void ResultsWindow::exportEnded(const std::exception_ptr& failure, const QString& failedTitle,
                                const QString& failedStatus, const QString& doneStatus) {
    // end() and the reset of exporting_ come before selectionChanged, so the buttons enable again
    // according to the current selection.
    end();
    exporting_ = false;
    selectionChanged();
    if (failure) {
        showError(failedTitle, failure);
        status_->setText(failedStatus);
    } else {
        error_->hide();
        status_->setText(doneStatus);
    }
}

void ResultsWindow::exportSheet() {
    const std::vector<ResultRow> rows = selectedResults();
    // The same limits as the button's enabled state: an empty or oversized selection writes
    // nothing.
    if (rows.empty() || rows.size() > results::sheetCapacity)
        return;
    const bool english = language_->currentIndex() == 1;
    const std::filesystem::path file =
        setup_.saveFile(this, QString::fromUtf8("Zapisz arkusz porównawczy"),
                        QString::fromUtf8(english ? "comparison sheet.pdf" : "arkusz porównawczy.pdf"),
                        QString::fromUtf8("PDF (*.pdf)"));
    if (file.empty())
        return;
    exporting_ = true;
    selectionChanged();
    begin(QString::fromUtf8("Składam arkusz porównawczy…"));
    // The profile loader fills the warnings during the work, and the completion shows them.
    auto warnings = std::make_shared<std::vector<std::string>>();
    // The language and reference-curve choice are read when the export starts, not when it ends.
    const results::SheetOptions options{english, reference_->isChecked()};
    const QPointer<ResultsWindow> window(this);
    runInBackground(
        [rows, file, options, warnings, texFolder = setup_.sheetTexFolder] {
            const LabProfile profile = results::sheetLabProfile(*warnings);
            results::writeComparisonSheet(rows, profile, options, file, texFolder);
        },
        [window, file, warnings](std::exception_ptr failure) {
            if (!window)
                return;
            window->exportEnded(failure, QString::fromUtf8("Nie utworzono arkusza porównawczego"),
                                QString::fromUtf8("Arkusza porównawczego nie utworzono."),
                                QString::fromUtf8("Arkusz porównawczy zapisano: %1")
                                    .arg(QString::fromStdString(file.string())));
            // This must come after exportEnded: its selectionChanged resets the note label to the
            // search notes, and the warnings then replace them.
            if (!failure) {
                QString notes;
                for (const std::string& warning : *warnings)
                    notes += QString::fromStdString(warning);
                window->note_->setText(notes);
            }
            emit window->exportFinished();
        });
}

} // namespace sonavel
