/*
 * Runs tasks on one thread and passes their results, or a message box they open, back to the
 * calling thread. The fields guarded by m_ carry everything across, and both sides wait on the
 * same condition variable, each for its own condition. Run and Answer hold callers_ until
 * WaitForTask returns, so one caller's outcome can't be taken by another.
 */
#include "app/edit/editor_loop.h"

#include <utility>
#include "app/host/rollout_actions.h"

EditorLoop::EditorLoop() : thread_([this] { Main(); }) {}

EditorLoop::~EditorLoop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void EditorLoop::Main() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return hasTask_ || stopping_; });
        // A task already handed over still runs when stopping_ is set; the thread ends only when
        // none is left.
        if (!hasTask_) return;
        std::function<void()> task = std::move(task_);
        hasTask_ = false;
        // Ask locks m_ on this same thread, so holding it through the task would deadlock.
        lock.unlock();
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        // What the task captured is destroyed before its caller hears that it has finished.
        task = nullptr;
        lock.lock();
        error_ = error;
        taskDone_ = true;
        cv_.notify_all();
    }
}

LoopOutcome EditorLoop::WaitForTask(std::unique_lock<std::mutex>& lock) {
    // After Answer, box_ stays set until Ask wakes; without the test of answer_ the old box would
    // be reported again.
    cv_.wait(lock, [this] { return taskDone_ || (box_ && !answer_); });
    LoopOutcome out;
    if (taskDone_) {
        taskDone_ = false;
        out.finished = true;
        out.error = std::exchange(error_, nullptr);
    } else {
        out.box = box_;
    }
    return out;
}

LoopOutcome EditorLoop::Run(std::function<void()> task) {
    std::lock_guard<std::mutex> caller(callers_);
    std::unique_lock<std::mutex> lock(m_);
    if (box_) return LoopOutcome{false, nullptr, box_, true};
    task_ = std::move(task);
    hasTask_ = true;
    cv_.notify_all();
    return WaitForTask(lock);
}

LoopOutcome EditorLoop::Answer(int answer) {
    std::lock_guard<std::mutex> caller(callers_);
    std::unique_lock<std::mutex> lock(m_);
    if (!box_ || answer_) return LoopOutcome{false, nullptr, std::nullopt, true};
    answer_ = answer;
    cv_.notify_all();
    return WaitForTask(lock);
}

std::optional<WaitingBox> EditorLoop::Waiting() {
    std::lock_guard<std::mutex> lock(m_);
    return box_;
}

void EditorLoop::DismissBoxes() {
    while (std::optional<WaitingBox> box = Waiting()) Answer(MessageBoxAnswerFor(box->type, false));
}

int EditorLoop::Ask(const WaitingBox& box) {
    std::unique_lock<std::mutex> lock(m_);
    box_ = box;
    answer_.reset();
    cv_.notify_all();
    cv_.wait(lock, [this] { return answer_.has_value() || stopping_; });
    const int answer = answer_ ? *answer_ : MessageBoxAnswerFor(box.type, false);
    box_.reset();
    answer_.reset();
    return answer;
}
