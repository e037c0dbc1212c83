#pragma once
// A small painted On/Off switch. Only the user's toggle (click, Space) emits stateChanged;
// setting the state from code is silent, so loading settings marks nothing modified.
#include <QWidget>

namespace corvane {

class OnOffSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)
public:
    explicit OnOffSwitch(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);   // emits nothing

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void stateChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ToggleByUser();

    bool on_ = false;
    bool pressed_ = false;
};

}  // namespace corvane
