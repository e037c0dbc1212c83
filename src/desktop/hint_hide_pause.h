#pragma once
// Hints stay up for a fixed time (30 seconds in Corvane) instead of Qt's default: an
// application-wide filter gives every widget that is about to show its tooltip that duration,
// and wraps long plain-text hints so they do not run across the screen.
#include <QObject>

namespace corvane {

class HintHidePause : public QObject {
    Q_OBJECT
public:
    explicit HintHidePause(int milliseconds, QObject* parent = nullptr);
    int milliseconds() const { return milliseconds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int milliseconds_;
};

}  // namespace corvane
