/*
 * Parses a control request as a small state machine: command line, then for some commands a count
 * and that many lines. The step, the remaining count and the lines so far live in the reader
 * object, which lets Continue stop when the source runs dry and resume later. ReadControlRequest
 * drives the same machine for blocking sources, and SaveAnswer builds the reply to a save.
 */
#include "service/control_request.h"

#include <optional>
#include <string>

#include "core/errors.h"
#include "core/text_rules.h"

namespace corvane {

bool ControlRequestReader::Continue() {
    for (;;) {
        switch (step_) {
            case Step::Command: {
                std::optional<std::string> line = reader_.TryReadLine();
                if (!line) return false;
                request_.command = ParseControlCommand(*line);
                if (request_.command == ControlCommand::Unknown) request_.unknownWord = Printable(*line, 64);
                step_ = ListLinesKept(request_.command) > 0 ? Step::Count : Step::Done;
                break;
            }
            case Step::Count: {
                const std::optional<std::int32_t> count = reader_.TryReadCount();
                if (!count) return false;
                remaining_ = *count;
                step_ = Step::Lines;
                break;
            }
            case Step::Lines:
                while (remaining_ > 0) {
                    std::optional<std::string> line = reader_.TryReadLine();
                    if (!line) return false;
                    --remaining_;
                    // Surplus lines are consumed but dropped, so the count a client sends cannot
                    // grow the list: with 5 lines for AddNotifyTarget, all 5 are read and the
                    // first 2 kept.
                    if (request_.list.size() < ListLinesKept(request_.command)) request_.list.push_back(std::move(*line));
                }
                step_ = Step::Done;
                break;
            case Step::Done:
                return true;
        }
    }
}

StringList SaveAnswer(std::optional<std::string_view> error) {
    if (!error) return {"1", std::string(kSavedAnswer)};
    return {"1", OneLine(error->substr(0, control::kMaxLineBytes - 1))};
}

ControlRequest ReadControlRequest(control::LineReader& reader) {
    ControlRequestReader request(reader);
    // There is no second try here: a source that runs dry is an error for this caller.
    if (!request.Continue()) throw ControlError(control::kNothingYetError);
    return std::move(request.Request());
}

}  // namespace corvane
