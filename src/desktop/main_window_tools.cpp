// Tools of the main window: test messages, history log, run program, FTP upload, help menu.
#include "desktop/main_window.h"

namespace corvane {

void TFormMain::AdvGlowButton1Click() {}
void TFormMain::btnSendTestMessageClick() {}
void TFormMain::tabLogShow() {}
void TFormMain::ReadLogFile() {}
void TFormMain::btnClearLogClick() {}
void TFormMain::btnPrintLogClick() {}
void TFormMain::btnSelectProgramClick() {}
void TFormMain::btnTestProgramClick() {}
void TFormMain::btnUploadTestPageClick() {}
void TFormMain::FTPStatus(const QString&) {}
void TFormMain::About2Click() {}
void TFormMain::Help2Click() {}
void TFormMain::VisitWebSite1Click() {}

}  // namespace corvane
