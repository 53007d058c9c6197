// A progress view without windows: it keeps what a dialog would show and runs
// a local event loop as its modal run, so the worker's reports (delivered to
// the view's thread) are handled while a job runs. Used by tests and the
// command line.
#pragma once

#include <QEventLoop>
#include <QStringList>

#include "task/progress_view.h"

class _headless_progress_view : public _progress_view {
public:
    void set_label_text(const QString& text) override { label_ = text; }
    void set_busy(bool busy) override { busy_ = busy; }
    void set_cancel_enabled(bool enabled) override { cancel_enabled_ = enabled; }
    void set_canceled(bool canceled) override { canceled_ = canceled; }
    void reset() override;
    int minimum() const override { return 0; }
    int maximum() const override { return busy_ ? 0 : 99; }
    void set_value(int value) override;
    void exec() override;
    void close() override;
    void show_information(const QString& title, const QString& text) override;

    // The user's press of Cancel: ignored while the button is disabled.
    void press_cancel();

    const QString& label() const { return label_; }
    bool busy() const { return busy_; }
    bool cancel_enabled() const { return cancel_enabled_; }
    bool canceled() const { return canceled_; }
    int value() const { return value_; }
    // Every value set, in order, until clear_log().
    const QList<int>& values() const { return values_; }
    void clear_log() { values_.clear(); messages_.clear(); }
    // "title: text" of every information box shown.
    const QStringList& messages() const { return messages_; }

private:
    QEventLoop* loop_ = nullptr;
    bool closed_ = false;
    QString label_;
    bool busy_ = false;
    bool cancel_enabled_ = true;
    bool canceled_ = false;
    int value_ = 0;
    QList<int> values_;
    QStringList messages_;
};
