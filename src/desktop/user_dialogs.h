#pragma once
// Every message box, question and dialog of the desktop program goes through this
// interface, so that tests can script the answers and read the texts.
#include <QString>
#include <QUrl>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace corvane {

// The application title: the program file's name up to its first full stop, its first character
// unchanged and the rest in lower case ("Corvane" for the program file Corvane). Message captions.
QString ApplicationTitle();

class UserDialogs {
public:
    enum class Icon { None, Question, Information, Stop };
    enum class Answer { Yes, No, Cancel };

    virtual ~UserDialogs() = default;

    // The plain message: the application title as caption, the text, OK, no icon.
    virtual void ShowMessage(const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& text, Icon icon) = 0;
    // A Yes/No/Cancel question; Escape or closing the box answers Cancel.
    virtual Answer AskYesNoCancel(const QString& caption, const QString& text, Icon icon) = 0;
    // The general error handler: stop icon, the error's message with a full stop added.
    virtual void ShowError(const QString& message) = 0;
    // The open-file dialog; nullopt when cancelled.
    virtual std::optional<QString> ChooseFile(QWidget* parent) = 0;
    // The print dialog for this printer; false when cancelled.
    virtual bool ChoosePrinter(QPrinter& printer, QWidget* parent) = 0;
    // Shows a dialog modally and returns its result.
    virtual int ShowModal(QDialog& dialog) = 0;
    // The desktop's opener (a web page, a document, a program); false when no opener was found.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The real implementation over QMessageBox, QFileDialog, QPrintDialog, QDesktopServices.
class QtUserDialogs : public UserDialogs {
public:
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& caption, const QString& text, Icon icon) override;
    Answer AskYesNoCancel(const QString& caption, const QString& text, Icon icon) override;
    void ShowError(const QString& message) override;
    std::optional<QString> ChooseFile(QWidget* parent) override;
    bool ChoosePrinter(QPrinter& printer, QWidget* parent) override;
    int ShowModal(QDialog& dialog) override;
    bool OpenUrl(const QUrl& url) override;
};

}  // namespace corvane
