/*
 * Builds the push alert page and helps the user complete a preset's web request. Choosing a preset
 * loads its texts through the bindings; the parts still in angle brackets are then found, selected
 * and walked through with Tab by the event filter. Validate and CheckTestForm use the same search,
 * so a part left over is refused by both. Signals tie the target list to the URL field: the list
 * shows the field's text, and adding or removing the web request in the list changes the fields.
 */
#include "desktop/push_page.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <initializer_list>

#include "alerts/alert_messages.h"
#include "alerts/webhook_presets.h"
#include "core/setting_rules.h"
#include "core/settings_table.h"
#include "desktop/notify_targets_panel.h"
#include "desktop/on_off_switch.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

#include <QTimer>
#include <optional>
#include <utility>

namespace corvane {

namespace {

// Anything that is not a line edit is cast to QPlainTextEdit unchecked, so only these two kinds of
// field may be passed.
QString TextOf(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
    return static_cast<const QPlainTextEdit*>(field)->toPlainText();
}

// The first preset part left unfilled in `text` at or after `from`: its position and length.
std::optional<std::pair<int, int>> FindPlaceholder(const QString& text, int from) {
    // A pair of brackets that is no preset part moves the search on to the next "<", even one
    // inside that pair: in "<a <b>" the first try covers the whole text, the second only "<b>".
    for (int open = text.indexOf(QLatin1Char('<'), from); open >= 0; open = text.indexOf(QLatin1Char('<'), open + 1)) {
        const int close = text.indexOf(QLatin1Char('>'), open);
        // With no ">" after this "<", no later "<" can have one either.
        if (close < 0) break;
        // The length counts both brackets: in "x/<id>" open is 2 and close is 5, which gives a
        // length of 4.
        if (UnfilledPresetPart(ToStdString(text.mid(open, close - open + 1)))) return std::pair{open, close - open + 1};
    }
    return std::nullopt;
}

// The row is used without a null check. The names passed here are also bound in the constructor,
// where Bind throws for a name that is not in the table.
QString LabelOf(std::string_view setting) { return ToQString(FindSetting(setting)->Label()); }

}  // namespace

PushPage::PushPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body =
        MakePageFrame(*this, "tabPush", lblPushHeading, "lblPushHeading", QStringLiteral("Push Alert Settings"));
    lblPushDescription = MakeDescription(
        "lblPushDescription",
        QStringLiteral("Send a push notification (ntfy, Gotify, Discord, Slack and others) when your ip address "
                       "changes."),
        this);
    body->addWidget(lblPushDescription);
    lblPushUnsupported = MakeDescription(
        "lblPushUnsupported",
        QStringLiteral("The Corvane service on this computer does not support push alerts. Update the service to "
                       "use them."),
        this);
    lblPushUnsupported->setVisible(false);
    body->addWidget(lblPushUnsupported);

    // One list of everything a change is pushed to: the custom web request (the fields below)
    // and the push targets, with one Send Test for the chosen one.
    grpPushTargets = new NotifyTargetsPanel(this);
    body->addWidget(grpPushTargets);

    // The fields below are the list's custom web request.
    lblWebRequest = MakeLabel("lblWebRequest", QStringLiteral("Custom Web Request"), this);
    body->addWidget(lblWebRequest);

    auto* grid = MakeGrid(body);
    grid->setVerticalSpacing(7);
    lblPushAlerts = MakeLabel("lblPushAlerts", QStringLiteral("Send Push Alerts"), this);
    SwitchPushAlerts = Named(new OnOffSwitch(this), "SwitchPushAlerts");
    lblPushPreset = MakeLabel("lblPushPreset", QStringLiteral("Preset"), this);
    cboPushPreset = Named(new QComboBox(this), "cboPushPreset");
    cboPushPreset->setToolTip(QStringLiteral("Fill the fields for a push service, then complete the URL."));
    // The prompt takes entry 0, so preset n of the table sits at n + 1; PresetChosen takes the 1
    // off again.
    cboPushPreset->addItem(QStringLiteral("Choose a preset..."));
    for (const WebhookPreset& preset : WebhookPresets()) cboPushPreset->addItem(ToQString(preset.name));
    lblWebhookURL = MakeLabel("lblWebhookURL", QStringLiteral("URL"), this);
    txtWebhookURL = MakeEdit("txtWebhookURL", this, QStringLiteral("The web hook address, http:// or https://"));
    // Its path or query usually holds a token: shown only while it has the focus (Qt's echo on
    // edit would clear it at the first key, and with it a preset's address being filled in).
    txtWebhookURL->setEchoMode(QLineEdit::Password);
    lblWebhookMethod = MakeLabel("lblWebhookMethod", QStringLiteral("Method"), this);
    cboWebhookMethod = Named(new QComboBox(this), "cboWebhookMethod");
    for (const std::string_view method : kWebhookMethods) cboWebhookMethod->addItem(ToQString(method));
    lblWebhookContentType = MakeLabel("lblWebhookContentType", QStringLiteral("Content Type"), this);
    txtWebhookContentType = MakeEdit("txtWebhookContentType", this);
    lblWebhookHeaders = MakeLabel("lblWebhookHeaders", QStringLiteral("Headers"), this);
    txtWebhookHeaders = Named(new QPlainTextEdit(this), "txtWebhookHeaders");
    txtWebhookHeaders->setToolTip(QStringLiteral("Extra header lines, one \"Name: value\" per line (for tokens)."));
    txtWebhookHeaders->setFixedHeight(44);
    lblWebhookBody = MakeLabel("lblWebhookBody", QStringLiteral("Body"), this);
    txtWebhookBody = Named(new QPlainTextEdit(this), "txtWebhookBody");
    txtWebhookBody->setToolTip(
        QStringLiteral("Placeholders: [[ComputerName]], [[PublicIPAddress]], [[PreviousPublicIPAddress]], "
                       "[[LocalIPAddress]], [[Time]]"));
    txtWebhookBody->setFixedHeight(64);
    // Tab should leave these fields instead of typing a tab character. The event filter sees the
    // key first and may use it for a placeholder.
    for (QPlainTextEdit* edit : {txtWebhookHeaders, txtWebhookBody}) edit->setTabChangesFocus(true);

    grid->addWidget(lblPushAlerts, 0, 0);
    grid->addWidget(SwitchPushAlerts, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblPushPreset, 0, 2, Qt::AlignRight);
    grid->addWidget(cboPushPreset, 0, 3);
    grid->addWidget(lblWebhookURL, 1, 0);
    grid->addWidget(txtWebhookURL, 1, 1, 1, 3);
    grid->addWidget(lblWebhookMethod, 2, 0);
    grid->addWidget(cboWebhookMethod, 2, 1, Qt::AlignLeft);
    grid->addWidget(lblWebhookContentType, 2, 2, Qt::AlignRight);
    grid->addWidget(txtWebhookContentType, 2, 3);
    grid->addWidget(lblWebhookHeaders, 3, 0, Qt::AlignTop);
    grid->addWidget(txtWebhookHeaders, 3, 1, 1, 3);
    grid->addWidget(lblWebhookBody, 4, 0, Qt::AlignTop);
    grid->addWidget(txtWebhookBody, 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    body->addStretch(1);

    // Bind throws std::logic_error for an unknown name or a setting whose kind does not fit the
    // control, so a mismatch shows as soon as the page is built.
    bindings_.Bind(SwitchPushAlerts, webhook_setting::kEnabled);
    bindings_.Bind(txtWebhookURL, webhook_setting::kURL);
    bindings_.Bind(cboWebhookMethod, webhook_setting::kMethod);
    bindings_.Bind(txtWebhookContentType, webhook_setting::kContentType);
    bindings_.Bind(txtWebhookHeaders, webhook_setting::kHeaders);
    bindings_.Bind(txtWebhookBody, webhook_setting::kBody);
    ReportEdits();
    connect(cboPushPreset, &QComboBox::activated, this, &PushPage::PresetChosen);
    // textEdited comes only from the user's own changes, so the setText in URLEdited does not call
    // it again.
    connect(txtWebhookURL, &QLineEdit::textEdited, this, &PushPage::URLEdited);
    // Qt emits textEdited before textChanged, so URLEdited still finds the text from before the
    // edit in urlBeforeEdit_. Texts set from code are recorded too.
    connect(txtWebhookURL, &QLineEdit::textChanged, this, [this](const QString& text) { urlBeforeEdit_ = text; });
    // These are the fields that can hold a placeholder. The casts in eventFilter count on a
    // watched field being a line edit or a plain text edit.
    for (QWidget* field : std::initializer_list<QWidget*>{txtWebhookURL, txtWebhookHeaders, txtWebhookBody})
        field->installEventFilter(this);
    // textChanged also covers texts set from code, so the list follows a loaded, preset or cleared
    // address as well as a typed one.
    connect(txtWebhookURL, &QLineEdit::textChanged, this,
            [this](const QString& text) { grpPushTargets->ShowWebRequest(ToStdString(text)); });
    connect(grpPushTargets, &NotifyTargetsPanel::webRequestTestRequested, this, &PushPage::sendTestRequested);
    connect(grpPushTargets, &NotifyTargetsPanel::webRequestRemoveRequested, this, &PushPage::ClearWebRequest);
    connect(grpPushTargets, &NotifyTargetsPanel::webRequestAdded, this, [this](const std::string& url) {
        // The rest of the request is filled in below; Apply keeps it, switched on.
        txtWebhookURL->setText(ToQString(url));
        // The text is set before the focus moves; the focus then makes the hidden address readable
        // through eventFilter.
        SwitchPushAlerts->setOn(true);
        txtWebhookURL->setFocus(Qt::OtherFocusReason);
    });
}

void PushPage::SetNamedSettingsSupported(bool supported) {
    lblPushUnsupported->setVisible(!supported);
    for (QWidget* control : std::initializer_list<QWidget*>{SwitchPushAlerts, cboPushPreset, txtWebhookURL,
                                                             cboWebhookMethod, txtWebhookContentType,
                                                             txtWebhookHeaders, txtWebhookBody})
        control->setEnabled(supported);
    // Targets are commands of their own: asked for even when the settings by name are not known.
    grpPushTargets->Refresh();
}

void PushPage::ClearWebRequest() {
    SwitchPushAlerts->setOn(false);
    for (QLineEdit* edit : {txtWebhookURL, txtWebhookContentType}) edit->clear();
    for (QPlainTextEdit* edit : {txtWebhookHeaders, txtWebhookBody}) edit->clear();
    // Index 0 is the first of kWebhookMethods, the entry the bindings also fall back to for a
    // method they do not find.
    cboWebhookMethod->setCurrentIndex(0);
}

void PushPage::AttachTargets(UserDialogs& dialogs, const ControlClientOptions& options) {
    grpPushTargets->Attach(dialogs, options);
}

// The blank address is checked first, so an empty form is told about the address. No value means
// the test may go ahead; a refusal carries the field it is about.
std::optional<PageRefusal> PushPage::CheckTestForm() const {
    if (txtWebhookURL->text().isEmpty())
        return PageRefusal{QString::fromLatin1(test_message_text::kWebhookURLBlank), txtWebhookURL};
    return PlaceholderLeft();
}

// Goes through the fields from top to bottom and stops at the first placeholder, so the user is
// told of one at a time.
std::optional<PageRefusal> PushPage::PlaceholderLeft() const {
    const std::pair<QWidget*, std::string_view> fields[] = {{txtWebhookURL, webhook_setting::kURL},
                                                            {txtWebhookHeaders, webhook_setting::kHeaders},
                                                            {txtWebhookBody, webhook_setting::kBody}};
    for (const auto& [field, setting] : fields) {
        const QString text = TextOf(field);
        if (const auto placeholder = FindPlaceholder(text, 0)) {
            // The form of arg with two texts fills both places in one pass, so a "%1" or "%2"
            // inside the user's text is not taken for a place to fill.
            return PageRefusal{QStringLiteral("%1: %2 from the preset is still there; replace it with your own value.")
                                   .arg(LabelOf(setting), text.mid(placeholder->first, placeholder->second)),
                               field};
        }
    }
    return std::nullopt;
}

QWidget* PushPage::FirstFieldWithPlaceholder() const {
    for (QWidget* field : std::initializer_list<QWidget*>{txtWebhookURL, txtWebhookHeaders, txtWebhookBody})
        if (FindPlaceholder(TextOf(field), 0)) return field;
    return nullptr;
}

// A search without a result leaves the cursor and the selection as they were; eventFilter then
// goes on to the other fields.
bool PushPage::SelectPlaceholder(QWidget* field, int from) {
    const auto placeholder = FindPlaceholder(TextOf(field), from);
    if (!placeholder) return false;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setSelection(placeholder->first, placeholder->second);
    } else {
        auto* edit = static_cast<QPlainTextEdit*>(field);
        QTextCursor cursor = edit->textCursor();
        // The first call drops the old selection and sets the anchor, the second stretches it:
        // position 10 and length 7 select 10 up to 17.
        cursor.setPosition(placeholder->first);
        cursor.setPosition(placeholder->first + placeholder->second, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
    return true;
}

// Sees the events of the watched fields before the fields do. Returning true swallows a Tab that
// was used for a placeholder; other events go on to the base class, the focus events that switch
// the echo mode included.
bool PushPage::eventFilter(QObject* watched, QEvent* event) {
    auto* field = static_cast<QWidget*>(watched);
    // FocusOut also comes when another window is activated, so the address is hidden then too.
    if (field == txtWebhookURL && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        txtWebhookURL->setEchoMode(event->type() == QEvent::FocusIn ? QLineEdit::Normal : QLineEdit::Password);
    if (event->type() == QEvent::KeyPress) {
        // Tab goes to the field's next placeholder first, then on as ever.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab arrives as Key_Backtab and so keeps its usual meaning, as do Tab presses with
        // a modifier.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            // The search starts behind the selection, or at the cursor if there is none. A
            // selected placeholder at 10 with length 7 gives 17; starting at 10 would find the
            // same one again and Tab would never get past it.
            int end = 0;
            if (auto* line = qobject_cast<QLineEdit*>(field))
                end = line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
            else
                end = static_cast<QPlainTextEdit*>(field)->textCursor().selectionEnd();
            if (SelectPlaceholder(field, end)) return true;
            // Then to the next field that holds one, in the order the page shows them.
            bool after = false;
            // Only fields after the current one count. There is no way back to an earlier field,
            // so Tab can leave the last one even while a placeholder is left above.
            for (QWidget* next : std::initializer_list<QWidget*>{txtWebhookURL, txtWebhookHeaders, txtWebhookBody}) {
                if (next == field) {
                    after = true;
                } else if (after && FindPlaceholder(TextOf(next), 0)) {
                    // The tab reason is needed: on it the FocusIn branch selects the placeholder
                    // in the new field.
                    next->setFocus(Qt::TabFocusReason);
                    return true;
                }
            }
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Other reasons, such as a mouse click, keep the cursor where the user put it.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            // After Qt's own select-all on a tab into a line edit.
            QTimer::singleShot(0, this, [this, field] { SelectPlaceholder(field, 0); });
        }
    }
    return SettingsPage::eventFilter(watched, event);
}

void PushPage::URLEdited(const QString& text) {
    // A whole service address pasted over a part of the field replaces the field: what came in
    // is what lies between the unchanged start and the unchanged end.
    const QString before = urlBeforeEdit_;
    int head = 0;
    while (head < before.size() && head < text.size() && before[head] == text[head]) ++head;
    int tail = 0;
    // The start already counted is left out, so that start and end never overlap. From "a" to "aa"
    // head is 1 and tail must stay 0; a tail of 1 would leave nothing as inserted.
    while (tail < before.size() - head && tail < text.size() - head &&
           before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const QString inserted = text.mid(head, text.size() - head - tail).trimmed();
    // With no unchanged start or end the whole text is new and there is nothing to replace.
    if ((head > 0 || tail > 0) && HasWebScheme(ToStdString(inserted))) txtWebhookURL->setText(inserted);
}

std::optional<PageRefusal> PushPage::Validate(const SettingValues& all) const {
    // A placeholder left from a preset is never a value; a blank address only matters when on.
    if (!IsOn(all, webhook_setting::kEnabled)) return PlaceholderLeft();
    // A request that is switched on has to meet the rules of a test push: an address, and no
    // placeholder left in the URL, headers or body.
    if (auto missing = CheckTestForm()) return SwitchedOnRefusal("Send Push Alerts", *missing);
    return std::nullopt;
}

void PushPage::PresetChosen(int index) {
    const auto presets = WebhookPresets();
    // Index 0 is the prompt and -1 means no entry; neither has a preset.
    if (index < 1 || static_cast<std::size_t>(index) > presets.size()) return;
    const WebhookPreset& preset = presets[static_cast<std::size_t>(index - 1)];
    // Replaces what the user had in these five fields. The switch is not among the values, and
    // Load leaves a control without a value alone, so it stays as it was.
    bindings_.Load({{std::string(webhook_setting::kURL), std::string(preset.url)},
                    {std::string(webhook_setting::kMethod), std::string(preset.method)},
                    {std::string(webhook_setting::kContentType), std::string(preset.contentType)},
                    {std::string(webhook_setting::kHeaders), std::string(preset.headers)},
                    {std::string(webhook_setting::kBody), std::string(preset.body)}});
    // The list serves as a menu and goes back to its prompt. Setting it from code emits no
    // activated, so this method is not entered again.
    cboPushPreset->setCurrentIndex(0);
    // The method list was set from code, which the bindings do not count as an edit, so the change
    // is announced here.
    emit edited();
    // The parts in angle brackets are the user's to fill in: the first is selected, Tab goes on
    // to the next.
    QWidget* field = FirstFieldWithPlaceholder();
    // A preset with nothing to fill in puts the user in the URL field, and SelectPlaceholder then
    // changes nothing.
    if (field == nullptr) field = txtWebhookURL;
    field->setFocus();
    SelectPlaceholder(field, 0);
}

}  // namespace corvane
