#pragma once
// A one-line label whose text ends in an ellipsis where its space ends; its tooltip then shows
// the whole text. text() is always the whole text.
#include <QLabel>

namespace corvane {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The text as drawn in the space the label has now.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }
    // Shrinks to any width: the layout, not the text, decides.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;   // the whole text as the tooltip while elided
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane
