#pragma once
// The steps that run every time the main window is shown, in their fixed order. A step returns false when
// the program must end; later steps then do not run. Steps that change nothing on screen may be marked to
// wait until the first frame is on screen: run(true) leaves them for runDeferred, in their order.
#include <functional>
#include <string>
#include <vector>

namespace zf {

class ShowSequence {
public:
    using Step = std::function<bool()>;

    enum class When { BeforeFirstFrame, AfterFirstFrame };

    void add(std::string name, Step step, When when = When::BeforeFirstFrame) {
        steps_.push_back({std::move(name), std::move(step), when == When::AfterFirstFrame});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : steps_) out.push_back(s.name);
        return out;
    }
    // Runs the steps in order; false when one of them ended the program. With `deferring`, the steps marked
    // AfterFirstFrame wait for runDeferred.
    bool run(bool deferring = false) {
        deferred_.clear();
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            if (deferring && steps_[i].afterFirstFrame) {
                deferred_.push_back(i);
                continue;
            }
            lastStep_ = steps_[i].name;
            if (!steps_[i].run()) {
                deferred_.clear();
                return false;
            }
        }
        return true;
    }
    bool hasDeferred() const { return !deferred_.empty(); }
    // The steps run(true) left, in their order; false when one of them ended the program.
    bool runDeferred() {
        const std::vector<std::size_t> left = std::move(deferred_);
        deferred_.clear();
        for (const std::size_t i : left) {
            lastStep_ = steps_[i].name;
            if (!steps_[i].run()) return false;
        }
        return true;
    }
    // The step that ran last (the failing one after run() returned false).
    const std::string& lastStep() const { return lastStep_; }

private:
    struct Named {
        std::string name;
        Step run;
        bool afterFirstFrame = false;
    };
    std::vector<Named> steps_;
    std::string lastStep_;
    std::vector<std::size_t> deferred_;
};

} // namespace zf
