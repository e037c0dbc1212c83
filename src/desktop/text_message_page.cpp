/*
 * Builds the form for text alerts and decides whether its phone number and carrier are complete.
 * The constructor ties the two fields to their settings, the carrier by its position in the list
 * and not by its name. SetProviders ends without a selection, so it has to run before the stored
 * position is loaded, or that choice is lost. CheckForm judges what the form shows at the moment,
 * and Validate asks it only while text alerts are switched on.
 */
#include "desktop/text_message_page.h"

#include <QComboBox>

#include "alerts/mail_channels.h"
#include "core/errors.h"
#include "desktop/page_widgets.h"
#include "desktop/phone_number_field.h"
#include "desktop/qt_text.h"

namespace corvane {

TextMessagePage::TextMessagePage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body =
        MakePageFrame(*this, "tabTextMessage", Label5, "Label5", QStringLiteral("Text Message (SMS) Settings"));
    Label6 = MakeDescription(
        "Label6", QStringLiteral("Send a text message alert to your mobile phone or device when your ip address changes."),
        this);
    body->addWidget(Label6);

    auto* grid = MakeGrid(body);
    lblPhoneNumber = MakeLabel("lblPhoneNumber", QStringLiteral("10 Digit Mobile Phone Number (ex: 5555555555)"), this);
    txtPhoneNumber = MakeEdit("txtPhoneNumber", this);
    txtPhoneNumber->setFixedWidth(180);
    lblPhoneNumberProblem = MakeLabel("lblPhoneNumberProblem", QString(), this, true);
    MakePhoneNumberField(*txtPhoneNumber, *lblPhoneNumberProblem);
    lblCellularProvider = MakeLabel("lblCellularProvider", QStringLiteral("Cellular Provider"), this);
    cboCellularProviders = Named(new QComboBox(this), "cboCellularProviders");
    cboCellularProviders->setEditable(false);
    cboCellularProviders->setMinimumWidth(260);
    grid->addWidget(lblPhoneNumber, 0, 0);
    grid->addWidget(txtPhoneNumber, 1, 0, Qt::AlignLeft);
    grid->addWidget(lblPhoneNumberProblem, 2, 0, 1, 2);
    grid->addWidget(lblCellularProvider, 3, 0);
    grid->addWidget(cboCellularProviders, 4, 0, Qt::AlignLeft);
    grid->setRowMinimumHeight(3, 30);
    grid->setColumnStretch(1, 1);

    AddLastFailureLine(body);
    body->addStretch(1);
    auto* buttons = MakeButtonRow(body);
    btnSendTestMessage = MakeButton("btnSendTestMessage", QStringLiteral("Send Test Message"), this);
    buttons->addWidget(btnSendTestMessage);
    buttons->addStretch(1);

    bindings_.Bind(txtPhoneNumber, "SMSTextPhoneNumber");
    bindings_.BindPosition(cboCellularProviders, "SMSTextProvider");
    ReportEdits();
    connect(btnSendTestMessage, &QPushButton::clicked, this, &TextMessagePage::sendTestRequested);
}

void TextMessagePage::SetProviders(const std::vector<TCellularProvider>& providers) {
    // Cleared first, so that a second call replaces the carriers. Items keep the vector's order:
    // the list position is the index in `providers`.
    cboCellularProviders->clear();
    for (const TCellularProvider& provider : providers) cboCellularProviders->addItem(ToQString(provider.Name));
    // A filled list starts without a selection (Qt would select the first item): the stored
    // position decides, and "no carrier" must stay possible.
    cboCellularProviders->setCurrentIndex(-1);
}

std::optional<PageRefusal> TextMessagePage::CheckForm() const {
    // Save puts the fields' present values into an empty set, so edits not yet stored are checked
    // too.
    SettingValues shown;
    Save(shown);
    // Any item of the list is a carrier of the table.
    const int carriers = cboCellularProviders->count();
    // Positions count from 0, the error's number from 1. With 5 carriers, 0 to 4 pass, no
    // selection (-1) throws with 0, and 5 throws with 6.
    const auto listed = [carriers](int position) {
        if (position < 0 || position >= carriers) throw ListIndexError(position + 1);
        return std::string();
    };
    const std::optional<ChannelResult> missing = MissingTextMessageSetting(ValuesReader(std::move(shown)), listed);
    if (!missing) return std::nullopt;
    // The casts are needed because the two pointer types have no common type for the conditional.
    // A missing setting other than the number leads to the carrier list.
    QWidget* field = missing->setting == "SMSTextPhoneNumber" ? static_cast<QWidget*>(txtPhoneNumber)
                                                               : static_cast<QWidget*>(cboCellularProviders);
    return PageRefusal{QString::fromStdString(missing->reason), field};
}

std::optional<PageRefusal> TextMessagePage::Validate(const SettingValues& all) const {
    // The switch comes from `all`, the number and carrier from the form itself.
    if (!IsOn(all, "SMSTextEnabled")) return std::nullopt;
    if (auto missing = CheckForm()) return SwitchedOnRefusal("Send Text Alerts", *missing);
    return std::nullopt;
}

}  // namespace corvane
