/*
 * Stands in for the user: each dialog call is written down as a record and answered from a queue
 * or a default, with nothing put on screen. A call normally records first, which runs onRecord,
 * then runs its own hook if it has one, and last takes the front answer. Hooks can therefore
 * inspect the dialog or still queue an answer for the same call. Tests read the records back by
 * kind.
 */
#include "support/scripted_dialogs.h"

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace corvane::test {

// The hook receives a reference into the vector, which holds until records grows or is cleared.
void ScriptedDialogs::Add(Record record) {
    records.push_back(record);
    if (onRecord) onRecord(records.back());
}

void ScriptedDialogs::ShowMessage(const QString& text) { Add({Kind::Message, ApplicationTitle(), text}); }

bool ScriptedDialogs::AskYesNo(const QString& caption, const QString& text, Icon icon) {
    Add({Kind::Question, caption, text, icon});
    if (yesNoAnswers.empty()) return defaultYesNo;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

UserDialogs::Answer ScriptedDialogs::AskYesNoCancel(const QString& caption, const QString& text, Icon icon) {
    // Without a scripted three-way answer the question goes to AskYesNo, which does the recording,
    // so Add must not run before this line or the question would count twice. Cancel can come just
    // from the queue: with it empty and yesNoAnswers {true}, the result is Yes.
    if (yesNoCancelAnswers.empty()) return AskYesNo(caption, text, icon) ? Answer::Yes : Answer::No;
    Add({Kind::Question, caption, text, icon});
    const Answer answer = yesNoCancelAnswers.front();
    yesNoCancelAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::ShowError(const QString& message) {
    Add({Kind::Error, ApplicationTitle(), message, Icon::Stop});
}

std::optional<QString> ScriptedDialogs::ChooseFile(QWidget*) {
    Add({Kind::ChooseFile, {}, {}});
    if (fileAnswers.empty()) return std::nullopt;
    // Flag and name are copied out before pop_front destroys the entry. A queued nullopt means
    // cancelled, while a queued empty QString counts as a chosen file.
    const bool chosen = fileAnswers.front().has_value();
    const QString file = fileAnswers.front().value_or(QString());
    fileAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return std::make_optional(file);
}

bool ScriptedDialogs::ChoosePrinter(QPrinter& printer, QWidget*) {
    Add({Kind::ChoosePrinter, {}, {}});
    if (onChoosePrinter) onChoosePrinter(printer);
    if (printerAnswers.empty()) return defaultPrinterAnswer;
    const bool answer = printerAnswers.front();
    printerAnswers.pop_front();
    return answer;
}

int ScriptedDialogs::ShowModal(QDialog& dialog) {
    Add({Kind::Modal, dialog.windowTitle(), dialog.objectName()});
    // The dialog is not executed, so whatever the user would do in it has to happen in this hook.
    if (onModal) onModal(dialog);
    if (modalResults.empty()) return defaultModalResult;
    const int result = modalResults.front();
    modalResults.pop_front();
    return result;
}

bool ScriptedDialogs::OpenUrl(const QUrl& url) {
    Add({Kind::OpenUrl, {}, url.toString()});
    return openerFound;
}

std::vector<ScriptedDialogs::Record> ScriptedDialogs::Of(Kind kind) const {
    std::vector<Record> out;
    // Copies the matches in call order, so the result outlives a later Clear().
    std::copy_if(records.begin(), records.end(), std::back_inserter(out),
                 [kind](const Record& r) { return r.kind == kind; });
    return out;
}

QStringList ScriptedDialogs::Texts(Kind kind) const {
    QStringList out;
    for (const auto& r : records)
        if (r.kind == kind) out << r.text;
    return out;
}

int ScriptedDialogs::Count(Kind kind) const {
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [kind](const Record& r) { return r.kind == kind; }));
}

}  // namespace corvane::test
