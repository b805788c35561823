/*
 * Drives the Qt implementation of the program's dialogs through real modal widgets. whenShown
 * queues a callback that finds the active modal dialog once the call under test has opened it,
 * reads its title, filters, folder or text, and answers it by accepting, rejecting or clicking a
 * button; the call's return value is then checked. BoundedIntegerDialog is also checked directly
 * against a table of texts and bounds, including the enabled state of its OK button.
 */
#include "gui/qt_dialogs.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace sonavel {
namespace {
namespace fs = std::filesystem;

// Runs `drive` on the modal dialog that the next call opens, from inside its event loop.
template <class Dialog> void whenShown(std::function<void(Dialog*)> drive) {
    // A zero-delay timer fires only when an event loop runs, which is the modal dialog's own loop
    // started by the call under test.
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "the expected dialog is not shown";
            // Closing a wrong dialog lets the blocked call return, so the test fails instead of
            // hanging.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        drive(dialog);
    });
}

class QtDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "pomiar 1");
        // c.txt lies outside the "*.xlsm" filter of request().
        for (const char* name : {"a.xlsm", "b.xlsm", "c.txt"})
            temp_.write(name, "x");
    }

    QString path(const char* name) const { return QString::fromStdString((folder_ / name).string()); }

    const test::TempFolder temp_;
    const fs::path folder_ = temp_.path();
    QtDialogs dialogs_;

    FileRequest request() const {
        // Fields are the filter {description, pattern}, the title and the start folder; the test
        // below shows the filter joined as "description (pattern)".
        return {{"Arkusz kalkulacyjny - dane", "*.xlsm"}, "Wybierz arkusz wyników", folder_.string()};
    }
};

TEST_F(QtDialogsTest, FileChooserShowsTitleFilterAndStartFolder) {
    QString title, directory;
    QStringList filters;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        directory = dialog->directory().absolutePath();
        dialog->selectFile(path("b.xlsm"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(dialogs_.openFile(request()), (folder_ / "b.xlsm").string());
    EXPECT_EQ(title, "Wybierz arkusz wyników");
    EXPECT_EQ(filters, QStringList{"Arkusz kalkulacyjny - dane (*.xlsm)"});
    EXPECT_EQ(directory, QString::fromStdString(folder_.string()));

    // Rejecting the chooser yields an empty path.
    whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(dialogs_.openFile(request()), "");
}

TEST_F(QtDialogsTest, MultipleFileChooserReturnsEveryChosenFile) {
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // The line edit named "fileNameEdit" takes quoted names separated by spaces, which selects
        // both files.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.xlsm\" \"b.xlsm\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    auto chosen = dialogs_.openFiles(request());
    // Sorted before comparing because the order of chosen files is not fixed.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen,
              (std::vector<std::string>{(folder_ / "a.xlsm").string(), (folder_ / "b.xlsm").string()}));

    whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_TRUE(dialogs_.openFiles(request()).empty());
}

TEST_F(QtDialogsTest, FolderChooserOpensInTheStartFolder) {
    QString directory;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        directory = dialog->directory().absolutePath();
        dialog->selectFile(path("pomiar 1"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(dialogs_.chooseFolder(folder_.string()), (folder_ / "pomiar 1").string());
    EXPECT_EQ(directory, QString::fromStdString(folder_.string()));

    whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(dialogs_.chooseFolder(folder_.string()), "");
}

TEST_F(QtDialogsTest, YesNoBoxShowsTitleAndQuestion) {
    // Run once per button, so askYesNo is true only for Yes.
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        QString title, question;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            question = box->text();
            box->button(answer)->click();
        });
        EXPECT_EQ(dialogs_.askYesNo("Baza danych", "Dodać pomiar do bazy?"), answer == QMessageBox::Yes);
        EXPECT_EQ(title, "Baza danych");
        EXPECT_EQ(question, "Dodać pomiar do bazy?");
    }
}

// The warning box of a check shows the workbook's texts as they are, never as markup.
TEST_F(QtDialogsTest, WarningBoxShowsItsTextAsPlainText) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    // The text holds quotes and <b> tags, which must come back literally.
    const std::string message = "arkusz \"<b>Obliczenia</b>\", komórka G56: w arkuszu 0.500";
    dialogs_.showWarning("Sprawdzenie wyników", message);
    EXPECT_EQ(title, "Sprawdzenie wyników");
    EXPECT_EQ(text, QString::fromStdString(message));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(BoundedIntegerDialog, AcceptsOnlyWholeNumbersWithinTheBounds) {
    struct Case {
        int min;
        int max;
        const char* text;
        std::optional<int> value;
    };
    // Rows show the rules: surrounding spaces are trimmed (" 2 " gives 2), decimals with a dot or
    // comma, words, an empty text and numbers too large for int are rejected, and with min above
    // max ({1, 0}) no text is accepted.
    const Case cases[] = {
        {1, 3, "1", 1},  {1, 3, "3", 3},    {1, 3, " 2 ", 2},          {1, 3, "0", {}},   {1, 3, "4", {}},
        {1, 3, "", {}},  {1, 3, "2.5", {}}, {1, 3, "2,0", {}},         {1, 3, "dwa", {}}, {-5, 5, "-5", -5},
        {1, 0, "1", {}}, {1, 0, "0", {}},   {1, 3, "99999999999", {}},
    };
    for (const Case& c : cases) {
        BoundedIntegerDialog dialog("Para pomiarów", "Numer pomiaru", c.min, c.max);
        dialog.setText(c.text);
        EXPECT_EQ(dialog.value(), c.value) << c.min << ".." << c.max << " '" << c.text << "'";
        // The OK button is enabled exactly when the text gives a value.
        EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled(),
                  c.value.has_value())
            << c.text;
    }
}

TEST_F(QtDialogsTest, IntegerDialogReturnsTheNumberOrNothingOnCancel) {
    QString title;
    whenShown<BoundedIntegerDialog>([&](BoundedIntegerDialog* dialog) {
        title = dialog->windowTitle();
        dialog->setText("2");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs_.askInteger("Para pomiarów", "Numer pomiaru", 1, 3), 2);
    EXPECT_EQ(title, "Para pomiarów");

    whenShown<BoundedIntegerDialog>([](BoundedIntegerDialog* dialog) {
        dialog->setText("2");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    // Cancel yields no value even when the text is valid.
    EXPECT_EQ(dialogs_.askInteger("Para pomiarów", "Numer pomiaru", 1, 3), std::nullopt);
}

TEST_F(QtDialogsTest, IntegerDialogWithAnEmptyRangeEndsOnlyWithCancel) {
    bool stillOpenAfterOk = false;
    whenShown<BoundedIntegerDialog>([&](BoundedIntegerDialog* dialog) {
        dialog->setText("1");
        // Enter and the OK signal both try to accept; neither may end the dialog.
        emit dialog->findChild<QDialogButtonBox*>()->accepted();
        stillOpenAfterOk = dialog->isVisible();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs_.askInteger("Para pomiarów", "Numer pomiaru", 1, 0), std::nullopt);
    EXPECT_TRUE(stillOpenAfterOk);
}

} // namespace
} // namespace sonavel
