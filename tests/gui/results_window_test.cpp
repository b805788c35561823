// The results browser on Qt's offscreen platform over a seeded database of its own: searching, the
// filters and the orders, three selected rows drawn as three curves, exports to CSV and to the comparison
// sheet, more rows read on scrolling, the busy state while the server makes it wait, and errors shown in
// the window.
#include "gui/results_chart.h"
#include "gui/results_table_model.h"
#include "gui/results_window.h"
#include "support/event_loop.h"
#include "support/pdf_tools.h"
#include "support/private_server.h"
#include "support/results_database.h"
#include "support/sql_script.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

using test::waitUntil;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets a freshly seeded database, a temporary folder for exports and a window opened on
// that database. The window's file chooser is replaced by a lambda that returns chosenFile, so an
// export writes wherever the test last set that path.
class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window opens, so the window sees it from its first search on.
        qputenv("LAB_PROFILE", QByteArray(SONAVEL_FIXTURES_DIR) + "/lab-profile");
        open(database.settings());
    }

    void open(const DatabaseSettings& settings) {
        // The settings lambda holds its own copy of the settings. The chooser lambda ignores its
        // parent and texts and reads chosenFile each time it is called, so a path set later still
        // counts. reset deletes the previous window only after the new one exists.
        window.reset(new ResultsWindow(nullptr, {[settings] { return settings; }, sheetFolder,
                                                 [this](QWidget*, const QString&, const QString&,
                                                        const QString&) { return chosenFile; }}));
        window->show();
        // Showing the window starts a first search, as the first test finds 14 rows right after
        // SetUp; this waits for that search. An ASSERT in a void helper ends only the helper, not
        // the calling test.
        ASSERT_TRUE(settled());
    }

    bool settled() {
        // False once waitUntil's 30 s have passed and the window is still busy.
        return waitUntil([this] { return !window->busy(); });
    }

    void search(const QString& text) {
        window->searchField()->setText(text);
        // The search reads the field's text as it is now.
        window->search();
        ASSERT_TRUE(settled());
    }

    int rows() const { return window->model()->rowCount(); }

    QStringList materials() const {
        QStringList names;
        for (int row = 0; row < rows(); ++row)
            names << window->model()->index(row, ResultsTableModel::Material).data().toString();
        return names;
    }

    void select(std::initializer_list<int> wanted) {
        QItemSelectionModel* selection = window->table()->selectionModel();
        // Cleared first so that rows from an earlier call do not add to the new selection;
        // selecting column 0 with the Rows flag selects each whole row.
        selection->clearSelection();
        for (const int row : wanted)
            selection->select(window->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    test::ResultsDatabase database;
    test::TempFolder folder;
    std::filesystem::path chosenFile;
    const std::filesystem::path sheetFolder =
        std::filesystem::path(SONAVEL_BIN_DIR) / "reports/comparisonSheet/latex";
    // Declared last, so it is destroyed first: the window goes before the folder and the database
    // it may still be using.
    std::unique_ptr<ResultsWindow, void (*)(ResultsWindow*)> window{nullptr,
                                                                    [](ResultsWindow* w) { delete w; }};
};

TEST_F(ResultsWindowTest, SearchSelectThreeRowsDrawThreeCurvesAndExportThem) {
    EXPECT_EQ(window->windowTitle(), "Wyniki w bazie");
    // All 14 results of the seed, with no filter and an empty search field.
    EXPECT_EQ(rows(), 14);
    EXPECT_THAT(window->statusLabel()->text().toStdString(),
                HasSubstr("Pasuje 14 wyników (komora pogłosowa 10, rura impedancyjna 4)"));
    EXPECT_TRUE(window->errorLabel()->isHidden());
    // With nothing selected there is nothing to export.
    EXPECT_FALSE(window->csvButton()->isEnabled());

    // More rows than the chart draws: it shows the first eight and says so; no sheet takes ten.
    select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(window->chart()->curveCount(), 8u);
    EXPECT_THAT(window->noteLabel()->text().toStdString(),
                HasSubstr("Zaznaczono 10 wyników; wykres pokazuje pierwsze 8."));
    EXPECT_FALSE(window->sheetButton()->isEnabled());
    EXPECT_TRUE(window->csvButton()->isEnabled());
    // With two rows selected the chart draws them all, so the note about the first eight goes
    // away.
    select({0, 1});
    EXPECT_THAT(window->noteLabel()->text().toStdString(), Not(HasSubstr("Zaznaczono")));

    // The text without the Polish letter still matches the names written with it.
    search("welna");
    ASSERT_EQ(rows(), 5);
    EXPECT_EQ(materials().front(), "Wełna mineralna 100 mm");
    const QAbstractItemModel* model = window->model();
    // Values come with a decimal comma. A tube result has no αw and shows "–". Sizes are in m² for
    // the chamber and in mm for the tube.
    EXPECT_EQ(model->index(0, ResultsTableModel::AlphaW).data().toString(), "1,00");
    EXPECT_EQ(model->index(0, ResultsTableModel::Size).data().toString(), "10,8 m²");
    EXPECT_EQ(model->index(2, ResultsTableModel::Kind).data().toString(), "rura impedancyjna");
    EXPECT_EQ(model->index(2, ResultsTableModel::AlphaW).data().toString(), "–");
    EXPECT_EQ(model->index(2, ResultsTableModel::Size).data().toString(), "50 mm");

    // Rows 0 and 1 are chamber results; row 2 is the tube result.
    select({0, 1, 2});
    ResultsChart* chart = window->chart();
    ASSERT_EQ(chart->curveCount(), 3u);
    // The legend lays its markers out when the chart is next drawn.
    const auto legend = [chart] {
        QStringList names;
        for (QLegendMarker* marker : chart->chart()->legend()->markers())
            if (marker->isVisible())
                names << marker->label();
        return names;
    };
    // Polled rather than checked at once, since the markers appear only after a redraw; on failure
    // the labels found are printed.
    EXPECT_TRUE(waitUntil([&] { return legend().size() == 3; })) << legend().join('|').toStdString();
    // Each label is the material and the measurement date as dd.MM.yyyy.
    EXPECT_EQ(legend(),
              (QStringList{"Wełna mineralna 100 mm, 05.02.2026", "Wełna mineralna 50 mm, 20.06.2025",
                           "Wełna mineralna 50 mm, 14.05.2025"}));
    // The large tube measured up to 1600 Hz: its curve ends there, no zero beyond.
    const QList<QLineSeries*>& tube = chart->curvePieces(2);
    // One piece: the curve has no gap.
    ASSERT_EQ(tube.size(), 1);
    // 13 points are bands 0 to 12, that is 100 Hz up to 1600 Hz.
    EXPECT_EQ(tube.front()->count(), 13);
    // Octave markers exist for the chamber results only; the chamber result has 6 of them.
    EXPECT_EQ(chart->octaveMarkers(2), nullptr);
    ASSERT_NE(chart->octaveMarkers(0), nullptr);
    EXPECT_EQ(chart->octaveMarkers(0)->count(), 6);
    // The x value is the band's position from 0 = 100 Hz: 7 is 500 Hz, 10 is 1000 Hz and 15 is
    // 3150 Hz. A third argument of true asks for the octave value αp instead of the band value α.
    EXPECT_THAT(chart->pointText(0, 7.0).toStdString(), HasSubstr("500 Hz: α = 1,03"));
    EXPECT_THAT(chart->pointText(1, 10.0, true).toStdString(), HasSubstr("oktawa 1000 Hz: αp = 0,90"));
    // 3150 Hz lies beyond the tube's last band, so its value shows as "–".
    EXPECT_THAT(chart->pointText(2, 15.0).toStdString(), HasSubstr("3150 Hz: α = –"));
    // Hovering a curve's point shows that text, leaving it hides it.
    QString hovered;
    QObject::connect(chart, &ResultsChart::pointHovered, [&hovered](const QString& text) { hovered = text; });
    // The series' own hovered signal is emitted as the mouse would: true when entering a point,
    // false when leaving it.
    emit chart->curvePieces(0).front()->hovered(QPointF(7.0, 1.03), true);
    EXPECT_THAT(hovered.toStdString(), HasSubstr("500 Hz: α = 1,03"));
    emit chart->curvePieces(0).front()->hovered(QPointF(7.0, 1.03), false);
    EXPECT_TRUE(hovered.isEmpty());
    // A chamber result has a reference curve, hidden until the box is checked; the tube result has
    // none.
    ASSERT_NE(chart->referenceCurve(0), nullptr);
    EXPECT_FALSE(chart->referenceCurve(0)->isVisible());
    EXPECT_EQ(chart->referenceCurve(2), nullptr);
    window->referenceBox()->setChecked(true);
    EXPECT_TRUE(chart->referenceCurve(0)->isVisible());
    // The reference curve's first point, at band 0.
    EXPECT_DOUBLE_EQ(chart->referenceCurve(0)->at(0).y(), 0.80);
    // Drawing the chart lays its legend out: it still names the three results only.
    chart->grab();
    EXPECT_EQ(legend().size(), 3) << legend().join('|').toStdString();

    // Read by the replaced chooser when the button asks where to save.
    chosenFile = folder.path() / "trzy wyniki.csv";
    window->csvButton()->click();
    ASSERT_TRUE(settled());
    const std::string csv = test::readWhole(chosenFile);
    // Four line ends for three results: one line more than the rows exported.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    // The row begins with the kind and two numbers, then the material.
    EXPECT_THAT(csv, HasSubstr("chamber,3,3,Wełna mineralna 100 mm,"));
    EXPECT_THAT(window->statusLabel()->text().toStdString(), HasSubstr("Zapisano 3 wyniki w pliku"));

    chosenFile = folder.path() / "arkusz.pdf";
    // Index 1 gives a sheet in English: the texts checked below are English, dates are ISO and
    // numbers use a decimal point.
    window->languageBox()->setCurrentIndex(1);
    window->sheetButton()->click();
    // The button stays disabled until the export has finished.
    EXPECT_FALSE(window->sheetButton()->isEnabled());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(window->errorLabel()->isHidden()) << window->errorLabel()->text().toStdString();
    EXPECT_THAT(window->statusLabel()->text().toStdString(), HasSubstr("Arkusz porównawczy zapisano"));
    ASSERT_TRUE(e2e::validPdf(chosenFile));
    // Whitespace is flattened so that phrases broken across lines in the PDF still match.
    const std::string sheet = e2e::pdfFlatText(chosenFile);
    for (const char* expected : {"Comparison sheet", "Wełna mineralna 100 mm", "impedance tube", "2025-05-14",
                                 "shifted reference curves", "1.03"})
        EXPECT_THAT(sheet, HasSubstr(expected));
    EXPECT_TRUE(window->sheetButton()->isEnabled());
}

TEST_F(ResultsWindowTest, FiltersAndOrdersNarrowAndSortTheTable) {
    // Each filter change starts a new search by itself, with no call to search().
    window->classBox()->setCurrentText("A");
    ASSERT_TRUE(settled());
    // Only three results are class A; the list gives their order as shown.
    EXPECT_EQ(materials(),
              (QStringList{"Wełna mineralna 100 mm", "Fotel kinowy Lumen K-12", "Wełna mineralna 50 mm"}));
    EXPECT_THAT(window->statusLabel()->text().toStdString(), HasSubstr("Pasuje 3 wyniki"));

    window->typeBox()->setCurrentText("Wełna mineralna");
    ASSERT_TRUE(settled());
    // With index 4 the two date fields set the range.
    window->datesBox()->setCurrentIndex(4);
    window->fromDate()->setDate(QDate(2025, 1, 1));
    window->toDate()->setDate(QDate(2025, 12, 31));
    // Three changes in a row; waiting once for the window to settle covers the search made after
    // the last of them.
    ASSERT_TRUE(settled());
    EXPECT_EQ(materials(), (QStringList{"Wełna mineralna 50 mm"}));
    EXPECT_EQ(window->model()->index(0, ResultsTableModel::Producer).data().toString(),
              "ROCKWOOL Polska Sp. z o.o.");

    // Index 0 of each box removes that filter.
    window->classBox()->setCurrentIndex(0);
    window->typeBox()->setCurrentIndex(0);
    window->datesBox()->setCurrentIndex(0);
    // Index 1 keeps only the result measured with the seats occupied.
    window->seatsBox()->setCurrentIndex(1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(materials(), (QStringList{"Fotel kinowy Lumen K-12"}));
    EXPECT_EQ(window->model()->index(0, ResultsTableModel::Kind).data().toString(),
              "komora pogłosowa, fotele zajęte przez ludzi");

    window->seatsBox()->setCurrentIndex(0);
    // αw from 0.85 leaves 4 results.
    window->alphaWFrom()->setValue(0.85);
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows(), 4);
    window->alphaWFrom()->setValue(0.9);
    // A lower bound above the upper one gives no rows and an error naming both bounds, written
    // with a decimal point.
    window->alphaWTo()->setValue(0.5);
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows(), 0);
    EXPECT_THAT(window->errorLabel()->text().toStdString(),
                HasSubstr("αw od 0.9 jest większe niż αw do 0.5"));
    // The minimum of each spin box clears that αw bound, so all 14 results return and the error
    // hides.
    window->alphaWFrom()->setValue(window->alphaWFrom()->minimum());
    window->alphaWTo()->setValue(window->alphaWTo()->minimum());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(window->errorLabel()->isHidden());
    EXPECT_EQ(rows(), 14);

    // The database sorts, missing values last: the tube results have no αw.
    window->table()->horizontalHeader()->setSortIndicator(ResultsTableModel::AlphaW, Qt::DescendingOrder);
    ASSERT_TRUE(settled());
    EXPECT_EQ(window->model()->index(0, ResultsTableModel::AlphaW).data().toString(), "1,00");
    // Row 13 is the last of the 14 results.
    EXPECT_EQ(window->model()->index(13, ResultsTableModel::AlphaW).data().toString(), "–");
    window->table()->horizontalHeader()->setSortIndicator(ResultsTableModel::Material, Qt::AscendingOrder);
    ASSERT_TRUE(settled());
    EXPECT_EQ(materials().front(), "Filc poliestrowy 20 mm");
    EXPECT_EQ(materials().back(), "WEŁNA SZKLANA 40 mm");

    // The date presets count from today.
    window->datesBox()->setCurrentIndex(2);
    // The preset at index 2 covers the whole previous calendar year and disables the date fields.
    const int lastYear = QDate::currentDate().year() - 1;
    EXPECT_EQ(window->fromDate()->date(), QDate(lastYear, 1, 1));
    EXPECT_EQ(window->toDate()->date(), QDate(lastYear, 12, 31));
    EXPECT_FALSE(window->fromDate()->isEnabled());
    ASSERT_TRUE(settled());
}

TEST_F(ResultsWindowTest, MoreRowsAreReadOnScrolling) {
    // 250 more results of one measurement, so that the table holds more than a page.
    Connection& helper = database.helper();
    // 250 rows for pomiar_id 10 and material_id 12. The value is "0.01" whenever i is a multiple
    // of 100, otherwise "0." followed by 10 + i % 80: i = 5 gives "0.15", i = 79 gives "0.89", i =
    // 80 gives "0.10".
    for (int i = 0; i < 250; ++i)
        helper
            .prepare(
                "INSERT INTO wyniki_impedancyjna_alpha (pomiar_id, material_id, `100_t`) VALUES (10, 12, ?)")
            ->execute(
                {std::to_string(i % 100) == "0" ? std::string("0.01") : "0." + std::to_string(10 + i % 80)});
    // The search field is still empty, so all 14 + 250 = 264 results match.
    window->search();
    ASSERT_TRUE(settled());
    // Only the first page is read at first; the status says 200 are shown.
    EXPECT_EQ(rows(), static_cast<int>(ResultsWindow::pageSize));
    EXPECT_EQ(window->model()->total(), 264u);
    EXPECT_THAT(window->statusLabel()->text().toStdString(),
                HasSubstr("pokazano 200, dalsze po przewinięciu"));
    // Scrolling to the bottom makes the view ask the model for more rows until the total is
    // reached.
    window->table()->scrollToBottom();
    ASSERT_TRUE(waitUntil([this] { return rows() == 264; }));
    ASSERT_TRUE(settled());
    // With all 264 rows read there is nothing more to fetch.
    EXPECT_FALSE(window->model()->canFetchMore({}));
    EXPECT_THAT(window->statusLabel()->text().toStdString(), HasSubstr("Pasuje 264 wyniki"));
}

TEST_F(ResultsWindowTest, TheWindowStaysResponsiveWhileTheServerMakesTheSearchWait) {
    // Another session's lock holds the search's reads.
    search("pianka");
    // A separate session, so its lock blocks the window's reads.
    Connection locker(database.settings());
    // A WRITE lock holds other sessions' reads of this table until UNLOCK TABLES.
    locker.prepare("LOCK TABLES wyniki_poglosowa_alpha WRITE")->execute({});
    window->searchField()->setText("fotel");
    // The search cannot finish while the lock is held, so the window stays busy, shows "Szukam…"
    // and the busy cursor.
    window->search();
    EXPECT_TRUE(window->busy());
    EXPECT_EQ(window->statusLabel()->text(), "Szukam…");
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    // The event loop runs: typing still reaches the field.
    window->searchField()->setText("fotel kinowy");
    // The event loop returns from processEvents, so the search does not block the window's thread.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->searchField()->text(), "fotel kinowy");
    // Once the table is unlocked, the waiting search can finish; the new search uses the edited
    // text.
    locker.prepare("UNLOCK TABLES")->execute({});
    window->search();
    ASSERT_TRUE(settled());
    // Two results share this material.
    EXPECT_EQ(materials(), (QStringList{"Fotel kinowy Lumen K-12", "Fotel kinowy Lumen K-12"}));
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
}

TEST_F(ResultsWindowTest, AFailingQueryAndAnUnreachableServerShowTheirMessageInTheWindow) {
    // Dropping a column the search reads makes its query fail; the message names the column and
    // the table is emptied.
    database.helper().prepare("ALTER TABLE wyniki_poglosowa_alpha DROP COLUMN alpha_w")->execute({});
    search("wełna");
    ASSERT_FALSE(window->errorLabel()->isHidden());
    EXPECT_THAT(window->errorLabel()->text().toStdString(), HasSubstr("Błąd wyszukiwania"));
    EXPECT_THAT(window->errorLabel()->text().toStdString(), HasSubstr("alpha_w"));
    EXPECT_EQ(rows(), 0);

    DatabaseSettings unreachable = database.settings();
    // A port where the test expects no server to answer.
    unreachable.port = 9;
    // Set so the test can check the message masks the password as "***" in the URL it shows.
    unreachable.password = "tajne-Hasło";
    // The new window's first search fails at connecting; open still returns, since a failed search
    // also ends busy.
    open(unreachable);
    const std::string shown = window->errorLabel()->text().toStdString();
    EXPECT_THAT(shown, HasSubstr("Nie można połączyć się z bazą danych mysql://"));
    EXPECT_THAT(shown, HasSubstr(":***@"));
    EXPECT_THAT(shown, Not(HasSubstr("tajne-Hasło")));
    EXPECT_EQ(window->statusLabel()->text(), "Wyszukiwanie nie powiodło się.");
}

TEST(ResultsWindowServer, ARestartedServerIsReachedAgainAndAStoppedOneShowsItsErrorWithoutThePassword) {
    // A server of the test's own, so that it can be stopped and started.
    testing::PrivateServer server;
    const DatabaseSettings settings = server.settings();
    {
        Connection seeding(settings);
        test::runSqlScript(seeding,
                           test::readWhole(std::filesystem::path(SONAVEL_FIXTURES_DIR) / "results/seed.sql"));
    }
    // Only the settings source is given; the window's other options keep their defaults.
    ResultsWindow window(nullptr, {[settings] { return settings; }});
    window.show();
    const auto searched = [&](const char* text) {
        window.searchField()->setText(QString::fromUtf8(text));
        window.search();
        return waitUntil([&] { return !window.busy(); });
    };
    // Showing the window starts the first search; waits for it.
    ASSERT_TRUE(waitUntil([&] { return !window.busy(); }));
    EXPECT_EQ(window.model()->rowCount(), 14);

    // The window's connection went with the server; the search opens it again.
    server.stop();
    // The old connection is dead after the restart; the next search has to open a new one.
    server.start();
    ASSERT_TRUE(searched("wełna"));
    EXPECT_TRUE(window.errorLabel()->isHidden()) << window.errorLabel()->text().toStdString();
    EXPECT_EQ(window.model()->rowCount(), 5);

    // With the server stopped, the search fails, its message hides the password and the table is
    // emptied.
    server.stop();
    ASSERT_TRUE(searched("pianka"));
    const std::string shown = window.errorLabel()->text().toStdString();
    EXPECT_FALSE(window.errorLabel()->isHidden());
    EXPECT_THAT(shown, HasSubstr("Błąd wyszukiwania"));
    EXPECT_THAT(shown, HasSubstr(":***@"));
    EXPECT_THAT(shown, Not(HasSubstr(settings.password)));
    EXPECT_EQ(window.model()->rowCount(), 0);

    // Once the server is back, the next search finds again.
    server.start();
    ASSERT_TRUE(searched("wełna"));
    EXPECT_TRUE(window.errorLabel()->isHidden()) << window.errorLabel()->text().toStdString();
    EXPECT_EQ(window.model()->rowCount(), 5);
}

} // namespace
} // namespace sonavel
