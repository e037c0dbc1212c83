/*
 * Builds a modal dialog that reports a failed test send: a heading, advice with the support
 * address, and the full reason in a read-only memo. The constructor creates the widgets, gives
 * them first texts through ShowFailure, fits the size and only then connects the buttons. Each
 * later ShowFailure call replaces the heading, the advice and the memo text together, so nothing
 * of an earlier failure remains. The copy button reads the memo back, which makes the memo the one
 * place the reason is kept.
 */
#include "desktop/error_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/dialog_fit.h"
#include "desktop/product_links.h"
#include "desktop/theme_icon.h"
#include "desktop/window_theme.h"

namespace corvane {

TFormError::TFormError(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormError"));
    setWindowTitle(QStringLiteral("Error Message"));
    // setWindowFlags replaces the whole set, so the title bar and the close button have to be
    // named here along with the dialog type.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    KeepTextDarkOn(*this, QColor(226, 231, 239));
    setAutoFillBackground(true);

    AdvOfficeImage2 = new QLabel(this);
    AdvOfficeImage2->setObjectName(QStringLiteral("AdvOfficeImage2"));
    AdvOfficeImage2->setFixedSize(48, 48);
    AdvOfficeImage2->setPixmap(
        ThemePixmap(ThemeIcon(QStringLiteral("dialog-error"), QStyle::SP_MessageBoxCritical), 48, *this));

    StaticText1 = new QLabel(QStringLiteral("E-mail Sending Error"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    // Starts from the dialog's own font, so the heading keeps that family and size and differs in
    // weight alone.
    QFont bold = font();
    bold.setBold(true);
    StaticText1->setFont(bold);

    StaticText2 = new QLabel(this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setWordWrap(true);
    // Lets the user mark and copy the support address that ends this text.
    StaticText2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StaticText2->setMinimumWidth(276);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Every reason whole: long lines wrap (a URL or token without blanks too) instead of
    // running out of sight behind a horizontal scroll bar.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setMinimumSize(331, 239);

    AdvGlowButton1 = new QPushButton(QStringLiteral("Copy Error Message"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    AdvGlowButton1->setIcon(ThemeIcon(QStringLiteral("edit-copy"), QStyle::SP_FileDialogDetailedView));
    AdvGlowButton1->setMinimumSize(150, 26);
    // A push button in a QDialog is auto-default unless told otherwise, and would then take Enter
    // while it has the focus. With this off, Enter goes to Close.
    AdvGlowButton1->setAutoDefault(false);

    AdvGlowButton2 = new QPushButton(QStringLiteral("Close"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton2->setMinimumSize(80, 26);
    AdvGlowButton2->setDefault(true);

    // Laid out rather than placed, so a wider font or a larger scale grows the dialog instead of
    // cutting its texts; the designed size is the least it gets.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(StaticText1);
    texts->addWidget(StaticText2);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(AdvOfficeImage2, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton1);
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 11);
    layout->setSpacing(8);
    layout->addLayout(top);
    // The memo alone has a stretch factor here, so extra height goes to the reason and not to the
    // texts or the buttons.
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    // Has to follow the creation of both labels and the memo, which it writes to, and to precede
    // the fit, so that the size is worked out with real texts in place.
    ShowFailure(FailedSend::Email, {});
    FitToContents(*this, QSize(360, 380));

    connect(AdvGlowButton1, &QPushButton::clicked, this, &TFormError::AdvGlowButton1Click);
    connect(AdvGlowButton2, &QPushButton::clicked, this, &TFormError::AdvGlowButton2Click);
}

// Email is the fallback for a value that is neither TextMessage nor Push. For TextMessage the
// advice begins "Please check your text message and email settings."
void TFormError::ShowFailure(FailedSend what, const QString& reason) {
    struct Texts {
        const char* heading;
        const char* settings;
    };
    const Texts texts = what == FailedSend::TextMessage ? Texts{"Text Message Sending Error", "text message and email"}
                        : what == FailedSend::Push      ? Texts{"Push Sending Error", "push"}
                                                        : Texts{"E-mail Sending Error", "email"};
    StaticText1->setText(QString::fromLatin1(texts.heading));
    StaticText2->setText(QStringLiteral("Please check your ") + QString::fromLatin1(texts.settings) +
                         QStringLiteral(" settings. If you keep receiving this error please copy the message below "
                                        "and send it to: ") +
                         QString::fromStdString(SupportEmail()));
    // Set as plain text, so markup in a server's reply appears literally.
    Memo1->setPlainText(reason);
}

void TFormError::AdvGlowButton1Click() {
    QApplication::clipboard()->setText(Memo1->toPlainText());
}

// Hides the dialog without deleting it, so the same object can be shown again.
void TFormError::AdvGlowButton2Click() { accept(); }

}  // namespace corvane
