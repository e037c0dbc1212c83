#pragma once
// SIGTERM ends the program with exit code 0 (the service's uninstaller relies on it): the
// handler writes to a pipe, and a socket notifier turns that into a quit on the GUI thread.
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace corvane {

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

signals:
    void received();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace corvane
