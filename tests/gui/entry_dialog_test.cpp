/*
 * Tests SwitchDbEntryDialog, which lists existing database rows beside the text of a new record
 * and returns an EntryChoice. The choice is an existing row with its index, the new record, or a
 * default-constructed value when the dialog is closed. One test checks the widgets, their texts
 * and their grid places. The others drive the static choose and QtDialogs::chooseEntry through
 * acts queued by whenShown, which run inside the dialog's modal loop.
 */
#include "gui/entry_choice_dialog.h"
#include "gui/qt_dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// Row texts carry line feeds, "(brak)" placeholders and an emoji, so comparing list items with
// them shows that the texts pass to the list unchanged.
const std::vector<std::string> materials{
    "Pianka PU 1200 x 600 x 25 \n Producent: Akustix \n Poznań \n",
    "Wełna (brak) x 600 x 50 \n Producent: (brak)",
    "Płyta 😀 1 x 2 x 3 \n Producent: (brak)",
};
const std::string newMaterial = "Nowa płyta  x  x 12 \n Producent: (brak)";

// Acts on the entry dialog once it is shown modally, as the operator would.
void whenShown(const std::function<void(SwitchDbEntryDialog&)>& act) {
    // Queued before choose starts its modal loop and run inside it; a missing dialog only records
    // a failure.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<SwitchDbEntryDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the entry dialog is not shown";
            return;
        }
        act(*dialog);
    });
}

void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST(SwitchDbEntryDialog, ShowsTheRowsBesideTheNewRecord) {
    QWidget parent;
    SwitchDbEntryDialog dialog(&parent, materials, newMaterial);
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    ASSERT_EQ(dialog.list()->count(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(dialog.list()->item(row)->text().toStdString(), materials[static_cast<std::size_t>(row)]);
    EXPECT_EQ(dialog.list()->selectionMode(), QAbstractItemView::SingleSelection);
    // The list is at least 100 digit widths wide; with an 8-pixel '0' that is 800 pixels.
    EXPECT_GE(dialog.list()->minimumWidth(),
              100 * dialog.list()->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    EXPECT_EQ(dialog.entryLabel()->text().toStdString(), newMaterial);
    EXPECT_EQ(dialog.existingButton()->text(), "Wybierz istniejący wpis");
    EXPECT_EQ(dialog.newButton()->text(), "Wybierz nowy wpis");

    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    const std::vector<std::pair<QWidget*, std::pair<int, int>>> places{
        {dialog.list(), {0, 0}},
        {dialog.entryLabel(), {0, 1}},
        {dialog.existingButton(), {1, 0}},
        {dialog.newButton(), {1, 1}},
    };
    for (const auto& [widget, place] : places) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        // The class name in the message tells which widget sat in the wrong cell.
        EXPECT_EQ(std::pair(row, column), place) << widget->metaObject()->className();
    }
}

struct ChoiceCase {
    const char* what;
    std::vector<std::string> rows;
    std::function<void(SwitchDbEntryDialog&)> act;
    EntryChoice expected;
};

TEST(SwitchDbEntryDialog, ChoicesOfTheOperator) {
    const std::vector<ChoiceCase> cases{
        {"untouched list, existing entry: the first row",
         materials,
         [](SwitchDbEntryDialog& d) { d.existingButton()->click(); },
         {EntryChoice::Kind::Existing, 0}},
        {"row reached with the keyboard",
         materials,
         [](SwitchDbEntryDialog& d) {
             // An untouched list already has row 0 current (the first case gives 0), so two Down
             // presses move it 0→1→2.
             pressKey(d.list(), Qt::Key_Down);
             pressKey(d.list(), Qt::Key_Down);
             d.existingButton()->click();
         },
         {EntryChoice::Kind::Existing, 2}},
        {"row clicked",
         materials,
         [](SwitchDbEntryDialog& d) {
             d.list()->setCurrentRow(1);
             d.existingButton()->click();
         },
         {EntryChoice::Kind::Existing, 1}},
        {"the new record",
         materials,
         [](SwitchDbEntryDialog& d) { d.newButton()->click(); },
         {EntryChoice::Kind::New, 0}},
        {"closed without a choice", materials, [](SwitchDbEntryDialog& d) { d.close(); }, {}},
        {"a second press changes nothing",
         materials,
         [](SwitchDbEntryDialog& d) {
             // After New the choice is settled: the later row change and Existing press are
             // ignored and Existing is disabled.
             d.newButton()->click();
             d.list()->setCurrentRow(1);
             d.existingButton()->click();
             EXPECT_FALSE(d.existingButton()->isEnabled());
         },
         {EntryChoice::Kind::New, 0}},
        {"empty list: existing entry does nothing, then the new record",
         {},
         [](SwitchDbEntryDialog& d) {
             // With no rows, Existing neither closes the dialog nor records any choice.
             d.existingButton()->click();
             EXPECT_TRUE(d.isVisible());
             EXPECT_FALSE(d.is_new());
             EXPECT_FALSE(d.selected_item().has_value());
             d.newButton()->click();
         },
         {EntryChoice::Kind::New, 0}},
        {"empty list closed",
         {},
         [](SwitchDbEntryDialog& d) {
             d.existingButton()->click();
             d.close();
         },
         {}},
    };
    for (const auto& c : cases) {
        whenShown(c.act);
        // choose builds and runs the dialog itself. Checking for an active modal widget afterwards
        // shows that each case's dialog closed before the next case queues its act.
        EXPECT_EQ(SwitchDbEntryDialog::choose(c.rows, newMaterial), c.expected) << c.what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }
}

TEST(SwitchDbEntryDialog, TheQtDialogsUseIt) {
    QtDialogs dialogs;
    whenShown([](SwitchDbEntryDialog& d) {
        EXPECT_EQ(d.list()->count(), 3);
        d.list()->setCurrentRow(2);
        d.existingButton()->click();
    });
    // chooseEntry returns what choose returns for the same rows and new record.
    EXPECT_EQ(dialogs.chooseEntry(materials, newMaterial), (EntryChoice{EntryChoice::Kind::Existing, 2}));
}

} // namespace
} // namespace sonavel
