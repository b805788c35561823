#include "launcher/client_window.h"

#include "helpers/dbConnector.h"
#include "launcher/padding.h"
#include "platform/log.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonavel {
namespace {

QPlainTextEdit* textBox(const QString& text, QWidget* parent) {
    auto* box = new QPlainTextEdit(text, parent);
    const QFontMetrics metrics(box->font());
    const int frame = 2 * (box->frameWidth() + static_cast<int>(box->document()->documentMargin()));
    box->setFixedHeight(4 * metrics.lineSpacing() + frame);
    box->setMinimumWidth(40 * metrics.averageCharWidth() + frame);
    return box;
}

} // namespace

void add_client_to_db(const std::string& cl_name, const std::string& cl_adress, QWidget* window) {
    try {
        dbConnector::instance().insert_producer(cl_name, cl_adress);
    } catch (const std::exception& error) {
        // The window stays open, so that the operator can try again once the database answers.
        errorReport(std::string("Nie dodano klienta do bazy danych. ") + error.what());
        return;
    }
    if (window != nullptr)
        window->close();
}

ClientWindow::ClientWindow(QWidget* parent, AddClient addClient)
    : QWidget(parent, Qt::Window), addClient_(std::move(addClient)), name_(textBox("Nazwa klienta", this)),
      address_(textBox("Adres klienta", this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Dodaj klienta do bazy danych");
    auto* layout = new QVBoxLayout(this);
    applyLauncherPadding(layout);
    layout->addWidget(name_);
    layout->addWidget(address_);
    auto* row = new QHBoxLayout;
    applyLauncherPadding(row);
    row->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new QPushButton("Anuluj", this);
    auto* add = new QPushButton("Dodaj", this);
    row->addWidget(cancel);
    row->addWidget(add);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(add, &QPushButton::clicked, this, &ClientWindow::add);
}

// A text box always keeps one line feed after its content; the client record drops it later.
void ClientWindow::add() {
    addClient_(name_->toPlainText().toStdString() + "\n", address_->toPlainText().toStdString() + "\n", this);
}

} // namespace sonavel
