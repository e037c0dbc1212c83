#pragma once
// UserDialogs for tests: records every message, question and dialog, and plays scripted answers.
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/user_dialogs.h"

namespace corvane::test {

class ScriptedDialogs : public UserDialogs {
public:
    enum class Kind { Message, Question, Error, ChooseFile, ChoosePrinter, Modal, OpenUrl };

    struct Record {
        Kind kind;
        QString caption;   // the question's caption; the dialog's window title for Modal
        QString text;      // the message, question or error text; the URL; the dialog's object name
        Icon icon = Icon::None;
    };

    // Every call, in order.
    std::vector<Record> records;

    // Answers, taken from the front; when a queue is empty the default is used.
    std::deque<bool> yesNoAnswers;
    bool defaultYesNo = false;
    // Yes/No/Cancel questions take these first, then a Yes/No answer above.
    std::deque<Answer> yesNoCancelAnswers;
    std::deque<std::optional<QString>> fileAnswers;  // default: cancelled
    std::deque<bool> printerAnswers;
    bool defaultPrinterAnswer = false;
    std::deque<int> modalResults;
    int defaultModalResult = 0;
    bool openerFound = true;  // what OpenUrl answers

    // Optional hooks, run when the dialog would be shown (before the answer is returned):
    // e.g. read the dialog's fields or point the printer at a PDF file.
    std::function<void(const Record&)> onRecord;
    std::function<void(QPrinter&)> onChoosePrinter;
    std::function<void(QDialog&)> onModal;

    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& caption, const QString& text, Icon icon) override;
    Answer AskYesNoCancel(const QString& caption, const QString& text, Icon icon) override;
    void ShowError(const QString& message) override;
    std::optional<QString> ChooseFile(QWidget* parent) override;
    bool ChoosePrinter(QPrinter& printer, QWidget* parent) override;
    int ShowModal(QDialog& dialog) override;
    bool OpenUrl(const QUrl& url) override;

    // Helpers for assertions.
    std::vector<Record> Of(Kind kind) const;
    QStringList Texts(Kind kind) const;
    int Count(Kind kind) const;
    void Clear() { records.clear(); }

private:
    void Add(Record record);
};

}  // namespace corvane::test
