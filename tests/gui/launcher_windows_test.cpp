/*
 * Checks the launcher's windows without starting processes. The Launcher struct builds a
 * MainWindow whose start callback only records each StageRequest and the address of the Generators
 * it was given. laidOut flattens nested layouts into widget order and texts reads what buttons,
 * labels and plain-text boxes show, so tests compare whole window contents. Further tests cover
 * button spacing, stage window contents and requests, per-window generators, the client window and
 * its callback, closing rules, the update check and an in-process stage run with scripted dialogs.
 */
#include "app/launcher.h"
#include "app/main_window.h"
#include "platform/files.h"
#include "platform/scripted_dialogs.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// The widgets of a window's layout from top to bottom (left to right within a row).
std::vector<QWidget*> laidOut(QLayout* layout) {
    std::vector<QWidget*> widgets;
    // Nested layouts are walked recursively in place, so a row's widgets keep their position in
    // the list.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() != nullptr)
            widgets.push_back(item->widget());
        else if (item->layout() != nullptr)
            for (QWidget* inner : laidOut(item->layout()))
                widgets.push_back(inner);
    }
    return widgets;
}

QStringList texts(const std::vector<QWidget*>& widgets) {
    QStringList result;
    for (QWidget* widget : widgets) {
        // Widgets of other types add nothing to the list.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            result << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            result << label->text();
        else if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
            result << box->toPlainText();
    }
    return result;
}

QPushButton* button(QWidget* window, const QString& text) {
    for (auto* candidate : window->findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void processDeferredDeletes() {
    // No event loop runs in these tests, so windows removed with deleteLater would linger until
    // their posted DeferredDelete events are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Launcher {
    std::vector<StageRequest> requests;
    std::vector<const Generators*> generatorsSeen;
    // The folder "/opt/sonavel" is never touched; stage windows only derive their resources
    // folders from it.
    MainWindow window{"/opt/sonavel", [this](const StageRequest& request, Generators& generators) {
                          requests.push_back(request);
                          generatorsSeen.push_back(&generators);
                      }};
};

TEST(LauncherWindows, MainWindowStacksItsFourButtonsWithPadding) {
    Launcher launcher;
    launcher.window.show();
    EXPECT_EQ(launcher.window.windowTitle(), "Sonavel");
    const auto widgets = laidOut(launcher.window.layout());
    EXPECT_EQ(texts(widgets), (QStringList{"Rura impedancyjna", "Komora pogłosowa", "Wyniki w bazie",
                                           "Dodaj klienta do bazy danych"}));
    ASSERT_EQ(widgets.size(), 4u);
    // Layout margin and spacing are both 20: geometry().bottom() is top + height - 1, so a button
    // at top 20 with height 30 ends at 49 and the next starts at 49 + 1 + 20 = 70.
    EXPECT_EQ(widgets[0]->geometry().topLeft(), QPoint(20, 20));
    for (std::size_t i = 1; i < widgets.size(); ++i)
        EXPECT_EQ(widgets[i]->geometry().top(), widgets[i - 1]->geometry().bottom() + 1 + 20);
}

struct KindCase {
    const char* button;
    Kind kind;
    QString windowText;
    std::string folder;
};

class StageWindowTest : public testing::TestWithParam<KindCase> {};

TEST_P(StageWindowTest, KindButtonOpensItsStageWindow) {
    const KindCase& c = GetParam();
    Launcher launcher;
    launcher.window.show();
    button(&launcher.window, QString::fromUtf8(c.button))->click();
    const auto windows = launcher.window.findChildren<StageWindow*>();
    ASSERT_EQ(windows.size(), 1);
    StageWindow* stage = windows.front();
    EXPECT_TRUE(stage->isVisible());
    EXPECT_TRUE(stage->isWindow());
    EXPECT_EQ(stage->windowTitle(), c.windowText);
    EXPECT_EQ(texts(laidOut(stage->layout())),
              (QStringList{c.windowText, "1.Przygotuj pliki", "2.Generuj raport",
                           "3.Dodaj pomiar do bazy danych"}));
    EXPECT_EQ(stage->executeDirectory(), c.folder);
    // The pair holds the kind's preparation operation and a non-null pointer to a generator
    // object.
    EXPECT_EQ(stage->generators().first, preparationOperation(c.kind));
    EXPECT_NE(stage->generators().second, nullptr);

    // Each press starts one more stage; stage 3 is given no folder.
    for (const char* text :
         {"1.Przygotuj pliki", "2.Generuj raport", "3.Dodaj pomiar do bazy danych", "2.Generuj raport"})
        button(stage, text)->click();
    EXPECT_EQ(launcher.requests,
              (std::vector<StageRequest>{
                  {c.kind, 1, c.folder}, {c.kind, 2, c.folder}, {c.kind, 3, ""}, {c.kind, 2, c.folder}}));
    for (const Generators* generators : launcher.generatorsSeen)
        EXPECT_EQ(generators, &stage->generators());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StageWindowTest,
    testing::Values(KindCase{"Rura impedancyjna", Kind::ImpedanceTube, "Generuj raporty z rury impedancyjnej",
                             "/opt/sonavel/reports/impedanceTubeAbs"},
                    KindCase{"Komora pogłosowa", Kind::ReverbChamber, "Generuj raporty z komory pogłosowej",
                             "/opt/sonavel/reports/reverbChamberAbs"}),
    [](const auto& info) { return info.param.kind == Kind::ImpedanceTube ? "Tube" : "Chamber"; });

TEST(LauncherWindows, EveryStageWindowHoldsAGeneratorObjectOfItsOwn) {
    Launcher launcher;
    // Each call opens a new StageWindow, even for the same kind and without the main window shown.
    StageWindow* first = launcher.window.itSelected();
    StageWindow* second = launcher.window.itSelected();
    StageWindow* chamber = launcher.window.revSelected();
    EXPECT_NE(first, second);
    EXPECT_NE(first->generators().second.get(), second->generators().second.get());
    EXPECT_NE(first->generators().second.get(), chamber->generators().second.get());

    button(second, "1.Przygotuj pliki")->click();
    button(first, "1.Przygotuj pliki")->click();
    ASSERT_EQ(launcher.generatorsSeen.size(), 2u);
    // Requests record whichever window was pressed, in press order.
    EXPECT_EQ(launcher.generatorsSeen[0], &second->generators());
    EXPECT_EQ(launcher.generatorsSeen[1], &first->generators());
}

struct ClientCall {
    std::string name;
    std::string address;
    QWidget* window = nullptr;
};

TEST(LauncherWindows, ClientWindowStartsWithItsTextsAndButtons) {
    Launcher launcher;
    ClientWindow* client = launcher.window.add_client_entry();
    EXPECT_TRUE(client->isVisible());
    EXPECT_TRUE(client->isWindow());
    EXPECT_EQ(client->windowTitle(), "Dodaj klienta do bazy danych");
    EXPECT_EQ(texts(laidOut(client->layout())),
              (QStringList{"Nazwa klienta", "Adres klienta", "Anuluj", "Dodaj"}));
    const int line = QFontMetrics(client->nameBox()->font()).lineSpacing();
    for (QPlainTextEdit* box : {client->nameBox(), client->addressBox()}) {
        // Each box is at least four and under five line spacings high.
        EXPECT_GE(box->height(), 4 * line);
        EXPECT_LT(box->height(), 5 * line);
    }
    EXPECT_LT(button(client, "Anuluj")->geometry().right(), button(client, "Dodaj")->geometry().left());
    EXPECT_EQ(button(client, "Anuluj")->geometry().top(), button(client, "Dodaj")->geometry().top());
}

TEST(LauncherWindows, DodajPassesEachBoxWithItsTrailingLineFeed) {
    struct Case {
        QString name;
        QString address;
        std::string passedName;
        std::string passedAddress;
    };
    // The text of each box is passed with one "\n" appended, even when it already ends with one
    // (the address gives "...Łódź\n\n"); empty boxes give "\n".
    const Case cases[] = {
        {"Nazwa klienta", "Adres klienta", "Nazwa klienta\n", "Adres klienta\n"},
        {"Firma Żółw\nSp. z o.o.", "ul. Długa 5\n00-001 Łódź\n", "Firma Żółw\nSp. z o.o.\n",
         "ul. Długa 5\n00-001 Łódź\n\n"},
        {"", "", "\n", "\n"},
    };
    for (const Case& c : cases) {
        std::vector<ClientCall> calls;
        ClientWindow client(nullptr,
                            [&](const std::string& name, const std::string& address, QWidget* window) {
                                calls.push_back({name, address, window});
                            });
        client.show();
        client.nameBox()->setPlainText(c.name);
        client.addressBox()->setPlainText(c.address);
        button(&client, "Dodaj")->click();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, c.passedName);
        EXPECT_EQ(calls[0].address, c.passedAddress);
        // The callback also receives the client window itself.
        EXPECT_EQ(calls[0].window, &client);
    }
}

TEST(LauncherWindows, AnulujClosesTheClientWindowWithoutStoring) {
    int calls = 0;
    QPointer<ClientWindow> client = new ClientWindow(nullptr, [&](auto&&...) { ++calls; });
    client->show();
    button(client, "Anuluj")->click();
    // Anuluj closes the window and it deletes itself, which the QPointer shows once deferred
    // deletes are sent.
    processDeferredDeletes();
    EXPECT_TRUE(client.isNull());
    EXPECT_EQ(calls, 0);
}

TEST(LauncherWindows, ClosingAStageWindowLeavesTheOthersClosingTheMainWindowClosesAll) {
    Launcher launcher;
    launcher.window.show();
    QPointer<StageWindow> first = launcher.window.itSelected();
    QPointer<StageWindow> second = launcher.window.revSelected();
    QPointer<ClientWindow> client = launcher.window.add_client_entry();

    first->close();
    processDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(client->isVisible());
    EXPECT_TRUE(launcher.window.isVisible());

    bool closedSignal = false;
    QObject::connect(&launcher.window, &MainWindow::closed, [&] { closedSignal = true; });
    // Closing the main window emits closed and deletes every stage and client window it opened.
    launcher.window.close();
    processDeferredDeletes();
    EXPECT_TRUE(closedSignal);
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(client.isNull());
}

TEST(LauncherStartup, UpdateCheckRunsAboveWindows5AndWithoutAWindowsVersion) {
    const std::pair<std::optional<int>, bool> cases[] = {
        {std::nullopt, true}, {4, false}, {5, false}, {6, true}, {10, true}};
    for (const auto& [version, wanted] : cases)
        EXPECT_EQ(updateCheckWanted(version), wanted) << version.value_or(-1);
}

TEST(LauncherStartup, DebugBuildRunsTheWindowsOwnStageInTheLauncherProcess) {
    namespace fs = std::filesystem;
    const test::TempFolder temp;
    const fs::path& folder = temp.path();
    fs::create_directories(folder / "pomiar");
    temp.write("excel/resultsSheet.xlsm", "szablon");
    temp.write("answers.json", R"([{"dialog": "folder", "answer": "pomiar"}])");
    const fs::path workingFolder = fs::current_path();
    // installDialogs replaces the program-wide dialogs, so the scripted ones are removed at the
    // end.
    installDialogs(std::make_unique<ScriptedDialogs>(folder / "answers.json"));

    Generators generators{preparationOperation(Kind::ImpedanceTube), makeGenerator(Kind::ImpedanceTube)};
    // Stage 1 copies the template from the folder's excel subfolder into the chosen "pomiar"
    // folder.
    runStageInLauncher({Kind::ImpedanceTube, 1, folder.string()}, generators);
    EXPECT_EQ(readFileBytes(folder / "pomiar/resultsSheet.xlsm"), "szablon");
    // The answers have run out: the stage fails with an error report and the launcher goes on.
    EXPECT_NO_THROW(runStageInLauncher({Kind::ImpedanceTube, 1, folder.string()}, generators));

    // The working folder is put back so later tests start from the same current path.
    fs::current_path(workingFolder);
    installDialogs(nullptr);
}

} // namespace
} // namespace sonavel
