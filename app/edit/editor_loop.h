// The editor's one user-interface thread, as a Windows program has one: every window message, every
// change of the map and every render runs on it, one task at a time, whichever server thread asked.
//
// A message box is modal, as on Windows: while the task that opened it waits for the person's
// answer, the caller that started the task is told about the box and returns, the page asks the
// person, and the answer comes back through Answer, which lets the task go on.
#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include "platform/core/win32.h"

struct WaitingBox {
    std::string text, caption;
    UINT type = 0;
};

struct LoopOutcome {
    bool finished = false;          // the task ran to its end (with `error` if it threw)
    std::exception_ptr error;
    std::optional<WaitingBox> box;  // not finished: the box the task waits in
    bool refused = false;           // nothing was done: a box waits already (Run) or none does (Answer)
};

class EditorLoop {
public:
    EditorLoop();
    // A box still waiting is answered with what changes nothing, and the thread ends.
    ~EditorLoop();
    EditorLoop(const EditorLoop&) = delete;
    EditorLoop& operator=(const EditorLoop&) = delete;

    // Runs `task` on the loop's thread; returns when it has finished or waits in a message box.
    // A task that waits in a box goes on after Run has returned, so it must own what it refers to
    // (a task that cannot open a box may refer to the caller's objects).
    LoopOutcome Run(std::function<void()> task);
    // Answers the waiting box; returns when the task has finished or waits in another box.
    LoopOutcome Answer(int answer);
    // The waiting box, if any.
    std::optional<WaitingBox> Waiting();
    // Answers every box that comes with what changes nothing, until the task has finished.
    void DismissBoxes();

    // On the loop's thread, from the message box provider: shows `box` to the caller and waits for
    // the answer.
    int Ask(const WaitingBox& box);

private:
    void Main();
    LoopOutcome WaitForTask(std::unique_lock<std::mutex>& lock);

    std::mutex callers_;  // one caller at a time starts a task or answers
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> task_;
    bool hasTask_ = false, taskDone_ = false, stopping_ = false;
    std::exception_ptr error_;
    std::optional<WaitingBox> box_;
    std::optional<int> answer_;
    std::thread thread_;
};
