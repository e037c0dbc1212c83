#pragma once
// A page of the main window. The window loads every page from the service's settings, asks each
// to validate what is about to be saved, then collects the values from each. A page's controls
// are its own; the window reaches them only through what the page offers.
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "desktop/setting_bindings.h"

namespace corvane {

// Why a page refuses to save, and the control to correct.
struct PageRefusal {
    QString message;
    QWidget* field = nullptr;
};

// A refusal for a switched-on alert that lacks what it needs: "<alert> is switched on: <problem>".
inline PageRefusal SwitchedOnRefusal(const char* alert, PageRefusal problem) {
    problem.message = QString::fromLatin1(alert) + QStringLiteral(" is switched on: ") + problem.message;
    return problem;
}

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows `values` (the rows it lacks stay as shown). Not an edit.
    virtual void Load(const SettingValues& values) { bindings_.Load(values); }
    // The first of the page's values that would fail, judged with every value about to be saved.
    virtual std::optional<PageRefusal> Validate(const SettingValues& all) const {
        (void)all;
        return std::nullopt;
    }
    // The first of the page's values, changed from `loaded`, that breaks its setting's rule.
    std::optional<PageRefusal> RuleRefusal(const SettingValues& values, const SettingValues& loaded) const {
        const auto broken = bindings_.FirstBrokenRule(values, loaded);
        if (!broken) return std::nullopt;
        return PageRefusal{QString::fromStdString(broken->reason), broken->control};
    }
    // Adds the page's values.
    virtual void Save(SettingValues& values) const { bindings_.Save(values); }
    // Settings that travel by name are fetched when such a page is first shown; an older service
    // does not know them, and the page then says so.
    virtual bool UsesNamedSettings() const { return false; }
    virtual void SetNamedSettingsSupported(bool supported) { (void)supported; }
    // An alert channel's page: the line that says its last send failed, and why; empty hides it.
    void ShowLastFailure(const QString& line) {
        if (!lastFailure_) return;
        lastFailure_->setText(line);
        lastFailure_->setVisible(!line.isEmpty());
    }

signals:
    // The user changed a value.
    void edited();

protected:
    // Call once the bindings are made.
    void ReportEdits() {
        bindings_.OnEdited(this, [this] { emit edited(); });
    }
    // Call in an alert channel's page, where the line belongs.
    void AddLastFailureLine(QVBoxLayout* body) {
        lastFailure_ = new QLabel(this);
        lastFailure_->setObjectName(QStringLiteral("lblLastFailure"));
        lastFailure_->setWordWrap(true);
        lastFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lastFailure_->hide();
        body->addWidget(lastFailure_);
    }
    SettingBindings bindings_;

private:
    QLabel* lastFailure_ = nullptr;
};

}  // namespace corvane
