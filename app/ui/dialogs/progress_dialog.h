// The progress dialog of the worker thread's runner: a bar that shows
// progress or a busy indicator and a Cancel button that reports once and
// stays down. It never shows, resets or closes itself: the runner does,
// through the dialog's view (progressDialogView), which owns the dialog and
// is handed to the runner.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "task/progress_view.h"
#include "ui/chrome/custom_progress_dialog.h"

class QProgressBar;
class QPushButton;

class progressDialog : public CustomProgressDialog {
    Q_OBJECT
public:
    progressDialog(const QString& labelText, const QString& cancelButtonText, int minimum, int maximum,
                   QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);

    void setCancelEnabled(bool enabled);
    // Busy: range 0 to 0 (the moving indicator); otherwise the range given
    // at construction.
    void setBusy(bool busy);
    bool isCanceled() const { return m_canceled; }
    void setCanceled(bool canceled) { m_canceled = canceled; }
    // Called by cancel(), after progressDialogCanceled().
    void setCancelHandler(std::function<void()> handler) { m_onCancel = std::move(handler); }
    // Lets the next close through (the runner's close after a job).
    void closeFromRunner();

    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* bar() const { return m_bar; }

signals:
    void progressDialogCanceled();

public slots:
    void reset();

protected slots:
    void cancel();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_canceled = false;
    bool m_closeAllowed = false;
    std::function<void()> m_onCancel;
};

// The runner's view of a progressDialog; it owns the dialog (no Qt parent).
class progressDialogView : public _progress_view {
public:
    explicit progressDialogView(progressDialog* dialog);
    ~progressDialogView() override;

    progressDialog* dialog() const { return m_dialog.get(); }

    void set_label_text(const QString& text) override;
    void set_busy(bool busy) override;
    void set_cancel_enabled(bool enabled) override;
    void set_canceled(bool canceled) override;
    void reset() override;
    int minimum() const override;
    int maximum() const override;
    void set_value(int value) override;
    void exec() override;
    void close() override;
    void show_information(const QString& title, const QString& text) override;

private:
    std::unique_ptr<progressDialog> m_dialog;
    bool m_closed = false;
    bool m_running = false;
};
