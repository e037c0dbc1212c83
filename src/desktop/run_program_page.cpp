/*
 * Shows one path field, bound to the setting "RunProgramPath", with a button to select a program
 * and one to test it. The page does neither itself: both clicks go out as signals, and the
 * receiver can read the path with ProgramPath and put a new one in with SetProgramPath.
 */
#include "desktop/run_program_page.h"

#include "desktop/page_widgets.h"

namespace corvane {

RunProgramPage::RunProgramPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body = MakePageFrame(*this, "tabRunProgram", Label7, "Label7", QStringLiteral("Run Program"));
    Label8 = MakeDescription("Label8", QStringLiteral("Have Corvane run a program or command when your IP changes."), this);
    body->addWidget(Label8);
    auto* grid = MakeGrid(body);
    Label20 = MakeLabel("Label20", QStringLiteral("Program Path:"), this);
    txtProgram = MakeEdit("txtProgram", this);
    btnSelectProgram = MakeButton("btnSelectProgram", QStringLiteral("Select..."), this);
    grid->addWidget(Label20, 0, 0);
    grid->addWidget(txtProgram, 0, 1);
    grid->addWidget(btnSelectProgram, 0, 2);
    grid->setColumnStretch(1, 1);
    body->addStretch(1);
    auto* buttons = MakeButtonRow(body);
    btnTestProgram = MakeButton("btnTestProgram", QStringLiteral("Test Program"), this);
    buttons->addWidget(btnTestProgram);
    buttons->addStretch(1);

    bindings_.Bind(txtProgram, "RunProgramPath");
    ReportEdits();
    connect(btnSelectProgram, &QPushButton::clicked, this, &RunProgramPage::selectProgramRequested);
    connect(btnTestProgram, &QPushButton::clicked, this, &RunProgramPage::testProgramRequested);
}

QString RunProgramPage::ProgramPath() const { return txtProgram->text(); }

// setText emits textChanged when the path differs, the signal SettingBindings::OnEdited listens to
// for line edits, so a path set from code counts like a typed one.
void RunProgramPage::SetProgramPath(const QString& path) { txtProgram->setText(path); }

}  // namespace corvane
