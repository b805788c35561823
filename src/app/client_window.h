#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace sonavel {

class ClientWindow;

// Stores one client through the process's database connection and closes `window` afterwards,
// whether the client was stored or the operator declined the near duplicate. Reading and writing
// run off the GUI thread while the window shows a busy cursor and its buttons are disabled, so the
// launcher stays responsive and a second press cannot start a second insertion; the near-duplicate
// question is asked on the GUI thread. After an error the window stays open and the error appears
// on the console and in a message box.
void add_client_to_db(const std::string& cl_name, const std::string& cl_adress, ClientWindow* window);

using AddClient =
    std::function<void(const std::string& cl_name, const std::string& cl_adress, ClientWindow* window)>;

// "Dodaj klienta do bazy danych": name and address boxes, "Anuluj" and "Dodaj".
class ClientWindow : public QWidget {
    Q_OBJECT
public:
    explicit ClientWindow(QWidget* parent, AddClient addClient = add_client_to_db);

    QPlainTextEdit* nameBox() const { return name_; }
    QPlainTextEdit* addressBox() const { return address_; }

    // While busy the buttons are disabled, the cursor shows that the program works, and the window
    // does not close: the insertion it started is still running.
    void setBusy(bool busy);
    bool busy() const { return busy_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void add();

    AddClient addClient_;
    QPlainTextEdit* name_;
    QPlainTextEdit* address_;
    QPushButton* cancel_;
    QPushButton* add_;
    bool busy_ = false;
};

} // namespace sonavel
