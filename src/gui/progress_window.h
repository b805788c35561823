#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;

namespace sonavel {

// A small window that tells the operator which document is being typeset and how many of the
// report's documents are done. It asks nothing and has no close button: it goes when the run ends.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void setProgress(const QString& what, int done, int total);

private:
    QLabel* document_;
    QLabel* count_;
    QProgressBar* bar_;
};

// The process's progress window: created on first use, updated, and repainted at once, since the
// stage's thread goes back to waiting for the engine rather than to the event loop.
void showProgressWindow(const std::string& what, int done, int total);
void closeProgressWindow();

} // namespace sonavel
