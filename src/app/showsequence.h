#pragma once
// The steps that run every time the main window is shown, in their fixed order. A step returns false when
// the program must end; later steps then do not run.
#include <functional>
#include <string>
#include <vector>

namespace zf {

class ShowSequence {
public:
    using Step = std::function<bool()>;

    void add(std::string name, Step step) { steps_.push_back({std::move(name), std::move(step)}); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : steps_) out.push_back(s.name);
        return out;
    }
    // Runs the steps in order; false when one of them ended the program.
    bool run() {
        for (const auto& s : steps_) {
            lastStep_ = s.name;
            if (!s.run()) return false;
        }
        return true;
    }
    // The step that ran last (the failing one after run() returned false).
    const std::string& lastStep() const { return lastStep_; }

private:
    struct Named {
        std::string name;
        Step run;
    };
    std::vector<Named> steps_;
    std::string lastStep_;
};

} // namespace zf
