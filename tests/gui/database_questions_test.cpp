// The windows of the database work: the near-duplicate question answers "Nie" to a hurried Enter,
// and an error that ends a stage's database step also appears in a message box.
#include "db/connector.h"
#include "db/database_error.h"
#include "gui/qt_dialogs.h"
#include "platform/stage_end.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// Same queued pattern as the other windows: the lambda finds the message box opened by the next
// blocking call and closes any other modal widget, so the loop cannot hang.
void whenBoxShown(const std::function<void(QMessageBox*)>& act) {
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no message box is shown";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        act(box);
    });
}

// A Return key press sent straight to the box activates its default button, as a hurried
// operator's Enter would.
void pressEnter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST(DatabaseQuestions, EnterAnswersNieToTheNearDuplicateAndTakToOtherQuestions) {
    QtDialogs dialogs;
    struct Case {
        bool defaultNo;
        bool enterAnswers;
    };
    // Each case gives the question style and Enter's expected answer: askYesNoDefaultNo gives
    // false with "Nie" as default, and askYesNo gives true with "Tak".
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        QString defaultText;
        whenBoxShown([&](QMessageBox* box) {
            // Records the default button's text before Enter closes the box. With no default
            // button it stays empty and the comparison on the next check fails.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            pressEnter(box);
        });
        const bool answer = c.defaultNo ? dialogs.askYesNoDefaultNo("Istnieje", "Czy na pewno?")
                                        : dialogs.askYesNo("Dodaj do bazy danych", "Czy chcesz?");
        EXPECT_EQ(answer, c.enterAnswers) << c.defaultNo;
        EXPECT_EQ(defaultText, c.defaultNo ? "Nie" : "Tak");
    }
    // Clicking still decides either way.
    whenBoxShown([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    // Clicking Yes overrides a default of "Nie".
    EXPECT_TRUE(dialogs.askYesNoDefaultNo("Istnieje", "Czy na pewno?"));
}

TEST(DatabaseQuestions, AnErrorOfTheDatabaseStepIsShownInAMessageBoxAndPassedOn) {
    // showingDatabaseErrors is expected to open a real QMessageBox, so Qt dialogs are installed
    // process-wide first.
    installDialogs(std::make_unique<QtDialogs>());
    struct Case {
        std::function<void()> fail;
        const char* shown;
        bool nothingStored; // the box says that the measurement was not stored
    };
    // Three failures: a rejected row, a bad cell value and an unknown commit outcome. Each must
    // leave as a StageError, or a type derived from it, since EXPECT_THROW accepts both. Only the
    // unknown outcome must not claim "Nie zapisano pomiaru".
    const Case cases[] = {
        {[] {
             throw DatabaseError(
                 "Nic nie zapisano w bazie danych: baza danych odrzuciła wiersz tabeli pomiary");
         },
         "odrzuciła wiersz tabeli pomiary", true},
        {[] { throw StageError("dataPomiaru (arkusz \"DANE\", komórka B38): \"31.02.18\" nie jest datą"); },
         "31.02.18", true},
        {[] { throw CommitOutcomeUnknown("Nie wiadomo, czy zapisano dane w bazie danych"); },
         "Nie wiadomo, czy zapisano", false},
    };
    for (const Case& c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenBoxShown([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // Accepting ends the box's modal loop, so showingDatabaseErrors can go on to rethrow.
            box->accept();
        });
        EXPECT_THROW(showingDatabaseErrors(c.fail), StageError);
        EXPECT_EQ(title, "Baza danych");
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        EXPECT_EQ(text.contains("Nie zapisano pomiaru"), c.nothingStored) << text.toStdString();
    }

    // A stage that ends quietly (no material chosen) shows nothing.
    EXPECT_THROW(showingDatabaseErrors([] { throw StageEnded{}; }), StageEnded);
    // No box was opened for StageEnded, so no modal widget is left behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace sonavel
