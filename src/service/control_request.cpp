#include "service/control_request.h"

namespace corvane {

bool ControlRequestReader::Continue() {
    for (;;) {
        switch (step_) {
            case Step::Command:
                request_.command = ParseControlCommand(reader_.ReadLine());
                step_ = ListLinesKept(request_.command) > 0 ? Step::Count : Step::Done;
                break;
            case Step::Count:
                remaining_ = reader_.ReadCount();
                step_ = Step::Lines;
                break;
            case Step::Lines:
                while (remaining_ > 0) {
                    std::string line = reader_.ReadLine();
                    --remaining_;
                    if (request_.list.size() < ListLinesKept(request_.command)) request_.list.push_back(std::move(line));
                }
                step_ = Step::Done;
                break;
            case Step::Done:
                return true;
        }
    }
}

ControlRequest ReadControlRequest(control::LineReader& reader) {
    ControlRequestReader request(reader);
    request.Continue();
    return std::move(request.Request());
}

}  // namespace corvane
