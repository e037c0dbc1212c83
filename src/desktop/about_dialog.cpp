/*
 * Builds a modal box of fixed size from a picture painted in code, fixed texts, the build's
 * version macro and a clock given by the caller. The constructor makes the widgets and their
 * layout, then hands over to FormCreate, which fills in the texts known only at run time and fixes
 * the size. Following the guide link opens nothing here: it leaves the dialog as a signal for the
 * owner to answer.
 */
#include "desktop/about_dialog.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "desktop/dialog_fit.h"
#include "desktop/main_window.h"
#include "desktop/window_theme.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION ""
#endif

namespace corvane {
namespace {

// The notice ends with a blank; the year follows it.
const char* const kNotice = "Copyright \u00a9 Corvane ";

// The pieces join into one text, so each but the last must keep its closing blank.
const char* const kLegalWarning =
    "Warning: this computer program is protected by copyright law and international treaties. "
    "Unauthorized reproduction or distribution of this program, or any portion of it, may result in "
    "severe civil and criminal penalties.";

// Painted at run time, so no image file is needed. The size matches the fixed width and least
// height given to Image1.
QPixmap SidePicture() {
    QPixmap picture(175, 330);
    QPainter p(&picture);
    // Runs straight down over the full height: halfway, at y = 165, the colour is (78, 118, 175).
    QLinearGradient gradient(0, 0, 0, 330);
    gradient.setColorAt(0, QColor(36, 76, 140));
    gradient.setColorAt(1, QColor(120, 160, 210));
    p.fillRect(picture.rect(), gradient);
    p.setPen(Qt::white);
    QFont big(QStringLiteral("Tahoma"), 20);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(0, 120, 175, 60), Qt::AlignCenter, QString::fromLatin1(AppName));
    return picture;
}

}  // namespace

QString GetAppVersion() {
    const QString built = QString::fromLatin1(CORVANE_VERSION);
    if (built.isEmpty()) return QString();
    QStringList numbers;
    for (const QString& part : built.split(QLatin1Char('.'))) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        // Each number is kept to 16 bits, so 70000 becomes 4464; a part that is no plain number,
        // such as "3-beta", becomes 0.
        numbers << QString::number(ok ? value & 0xFFFFu : 0u);
        if (numbers.size() == 4) break;
    }
    while (numbers.size() < 4) numbers << QStringLiteral("0");
    return numbers.join(QLatin1Char('.'));
}

// now must hold a callable function, because FormCreate calls it before the constructor returns.
TFormAbout::TFormAbout(QWidget* parent, std::function<QDateTime()> now) : QDialog(parent), now_(std::move(now)) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    KeepTextDarkOn(*this, Qt::white);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedWidth(175);
    Image1->setMinimumHeight(330);
    // In a dialog taller than the picture the label stretches, and the picture stays at its top.
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(SidePicture());

    lblApplicationName = new QLabel(this);
    lblApplicationName->setObjectName(QStringLiteral("lblApplicationName"));
    // Copies the dialog's font, so it has to come after setFont above.
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(12);
    lblApplicationName->setFont(bold);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    lblCompany = new QLabel(this);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setWordWrap(true);
    lblCompany->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label3 = new QLabel(QString::fromUtf8(kLegalWarning), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text column's width at the designed size: 448 less the picture's 175 and the margins of
    // 20 and 19 is 234.
    Label3->setMinimumWidth(234);

    lblGuide = new QLabel(QStringLiteral("<a href=\"guide\">Help &amp; Documentation</a>"), this);
    lblGuide->setObjectName(QStringLiteral("lblGuide"));
    lblGuide->setTextFormat(Qt::RichText);
    lblGuide->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target text is dropped here, as guideRequested takes no argument.
    connect(lblGuide, &QLabel::linkActivated, this, &TFormAbout::guideRequested);

    btnOK = new QPushButton(QStringLiteral("Close"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setMinimumSize(80, 26);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Laid out rather than placed, so a wider font or a larger scale grows the dialog instead of
    // cutting its texts; the designed size is the least it gets.
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(20, 24, 19, 12);
    texts->setSpacing(8);
    texts->addWidget(lblApplicationName);
    texts->addWidget(lblVersion);
    texts->addWidget(lblCompany);
    texts->addSpacing(32);
    texts->addWidget(Label3);
    texts->addWidget(lblGuide);
    // Takes up spare height, which keeps the button at the bottom.
    texts->addStretch();
    texts->addWidget(btnOK, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image1);
    layout->addLayout(texts, 1);

    FormCreate();
}

void TFormAbout::FormCreate() {
    const int year = now_().date().year();
    setWindowTitle(QStringLiteral("About - ") + QString::fromLatin1(AppName));
    lblApplicationName->setText(QString::fromLatin1(AppName));
    lblCompany->setText(QString::fromUtf8(kNotice) + QString::number(year));
    lblVersion->setText(QStringLiteral("Version: ") + GetAppVersion());
    // Has to stay last: the height of the wrapped labels depends on the texts set above.
    FitToContents(*this, QSize(448, 330));
}

}  // namespace corvane
