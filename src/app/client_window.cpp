/*
 * Builds the add-client window and runs the two-step database insertion behind its "Dodaj" button.
 * The window passes the text of its boxes to an injected AddClient callback. The default callback,
 * add_client_to_db, marks the window busy, reads a comparable stored record in a background job
 * and runs the similarity check in that job's completion callback. It then stores the record in a
 * second job. The completions hold only a QPointer to the window, so they skip a window that has
 * been destroyed.
 */
#include "app/client_window.h"

#include "app/padding.h"
#include "db/connector.h"
#include "gui/database_work.h"
#include "platform/dialogs.h"
#include "platform/log.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace sonavel {
namespace {

// A text box pre-filled with its prompt, fixed at four lines high and at least forty average
// characters wide, with the frame and document margin counted on both sides.
QPlainTextEdit* textBox(const QString& text, QWidget* parent) {
    auto* box = new QPlainTextEdit(text, parent);
    const QFontMetrics metrics(box->font());
    const int frame = 2 * (box->frameWidth() + static_cast<int>(box->document()->documentMargin()));
    box->setFixedHeight(4 * metrics.lineSpacing() + frame);
    box->setMinimumWidth(40 * metrics.averageCharWidth() + frame);
    return box;
}

// The window stays open, so that the operator can try again once the database answers.
void reportFailure(const QPointer<ClientWindow>& window, const std::exception_ptr& failure) {
    std::string message = "Nie dodano klienta do bazy danych. ";
    // Rethrowing recovers the message of a standard exception; any other exception gets a generic
    // text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        message += error.what();
    } catch (...) {
        message += "nieznany błąd";
    }
    errorReport(message);
    // The error is logged and shown even when the window no longer exists.
    if (window)
        window->setBusy(false);
    dialogs().showError("Baza danych", message);
}

void finish(const QPointer<ClientWindow>& window) {
    if (!window)
        return;
    // Busy must be cleared first, or closeEvent ignores the close.
    window->setBusy(false);
    window->close();
}

} // namespace

void add_client_to_db(const std::string& cl_name, const std::string& cl_adress, ClientWindow* window) {
    window->setBusy(true);
    // The guard becomes null once the window is destroyed, so neither completion dereferences a
    // dangling pointer.
    const QPointer<ClientWindow> guard(window);
    // Shared by both jobs: the first fills it and the second stores it.
    auto insertion = std::make_shared<dbConnector::ClientInsertion>();
    runDatabaseWork(
        [insertion, cl_name, cl_adress] {
            *insertion = dbConnector::instance().read_for_insert_producer(cl_name, cl_adress);
        },
        [guard, insertion](std::exception_ptr failure) {
            if (failure)
                return reportFailure(guard, failure);
            // A false answer ends without storing, and the window closes as after a success.
            if (!dbConnector::check_similarity(insertion->stored, *insertion->client, "nazwa"))
                return finish(guard);
            // The write starts only after the read and the similarity check, and it reuses the
            // filled insertion.
            runDatabaseWork([insertion] { dbConnector::instance().store_producer(*insertion); },
                            [guard](std::exception_ptr failure) {
                                if (failure)
                                    return reportFailure(guard, failure);
                                finish(guard);
                            });
        });
}

ClientWindow::ClientWindow(QWidget* parent, AddClient addClient)
    : QWidget(parent, Qt::Window), addClient_(std::move(addClient)), name_(textBox("Nazwa klienta", this)),
      address_(textBox("Adres klienta", this)), cancel_(new QPushButton("Anuluj", this)),
      add_(new QPushButton("Dodaj", this)) {
    // Closing destroys the window, which nulls the guards of any pending completion.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Dodaj klienta do bazy danych");
    auto* layout = new QVBoxLayout(this);
    applyLauncherPadding(layout);
    layout->addWidget(name_);
    layout->addWidget(address_);
    auto* row = new QHBoxLayout;
    applyLauncherPadding(row);
    // The nested row adds no margins of its own inside the padded outer layout.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cancel_);
    row->addWidget(add_);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(add_, &QPushButton::clicked, this, &ClientWindow::add);
}

void ClientWindow::setBusy(bool busy) {
    busy_ = busy;
    add_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void ClientWindow::closeEvent(QCloseEvent* event) {
    // Closing during an insertion is refused, so the window outlives the job it started.
    if (busy_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// A text box always keeps one line feed after its content; the client record drops it later.
void ClientWindow::add() {
    // Keeps a second insertion from starting while one is running, even if a click still arrives.
    if (busy_)
        return;
    addClient_(name_->toPlainText().toStdString() + "\n", address_->toPlainText().toStdString() + "\n", this);
}

} // namespace sonavel
