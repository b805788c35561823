#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QPlainTextEdit;

namespace sonavel {

// Stores one client through the process's database connection and closes `window`.
void add_client_to_db(const std::string& cl_name, const std::string& cl_adress, QWidget* window);

using AddClient =
    std::function<void(const std::string& cl_name, const std::string& cl_adress, QWidget* window)>;

// "Dodaj klienta do bazy danych": name and address boxes, "Anuluj" and "Dodaj".
class ClientWindow : public QWidget {
    Q_OBJECT
public:
    explicit ClientWindow(QWidget* parent, AddClient addClient = add_client_to_db);

    QPlainTextEdit* nameBox() const { return name_; }
    QPlainTextEdit* addressBox() const { return address_; }

private:
    void add();

    AddClient addClient_;
    QPlainTextEdit* name_;
    QPlainTextEdit* address_;
};

} // namespace sonavel
