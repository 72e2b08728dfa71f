/*
 * Checks that EditorLoop runs tasks on one thread of its own and lets a task stop halfway for the
 * answer to a message box. Run returns when the task ends, with anything it threw, or when the
 * task calls Ask, with the box. Other tasks are then refused until Answer, DismissBoxes or the
 * loop's destruction supplies a button. Answer returns as Run does, so a task with two boxes takes
 * two answers.
 */
#include "app/edit/editor_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/dialogs/dialog.h"

namespace {

TEST(EditorLoop, RunsEachTaskOnItsOwnThreadAndPassesOnWhatItThrows) {
    EditorLoop loop;
    std::thread::id ran, again;
    LoopOutcome a = loop.Run([&] { ran = std::this_thread::get_id(); });
    LoopOutcome b = loop.Run([&] { again = std::this_thread::get_id(); });
    EXPECT_TRUE(a.finished);
    EXPECT_FALSE(a.error);
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_EQ(ran, again);
    LoopOutcome c = loop.Run([] { throw std::runtime_error("refused"); });
    ASSERT_TRUE(c.finished);
    ASSERT_TRUE(c.error);
    EXPECT_THROW(std::rethrow_exception(c.error), std::runtime_error);
}

TEST(EditorLoop, AMessageBoxHoldsTheTaskUntilItsAnswerAndRefusesOtherTasks) {
    EditorLoop loop;
    std::vector<int> answers;
    auto task = [&] {
        answers.push_back(loop.Ask(WaitingBox{"Sure?", "Confirm", MB_YESNO}));
        answers.push_back(loop.Ask(WaitingBox{"Really?", "Confirm", MB_OKCANCEL}));
    };
    LoopOutcome first = loop.Run(task);
    ASSERT_FALSE(first.finished);
    ASSERT_TRUE(first.box);
    EXPECT_EQ(first.box->text, "Sure?");
    EXPECT_EQ(first.box->caption, "Confirm");
    EXPECT_EQ(first.box->type, MB_YESNO);
    ASSERT_TRUE(loop.Waiting());

    bool ran = false;
    LoopOutcome other = loop.Run([&] { ran = true; });
    EXPECT_TRUE(other.refused);
    EXPECT_FALSE(ran);

    LoopOutcome second = loop.Answer(IDYES);
    ASSERT_FALSE(second.finished);
    ASSERT_TRUE(second.box);
    EXPECT_EQ(second.box->text, "Really?");
    LoopOutcome done = loop.Answer(IDCANCEL);
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(answers, (std::vector<int>{IDYES, IDCANCEL}));
    EXPECT_FALSE(loop.Waiting());
    EXPECT_TRUE(loop.Answer(IDYES).refused);
}

TEST(EditorLoop, ABoxLeftWaitingAtTheEndIsAnsweredWithWhatChangesNothing) {
    int answer = 0;
    {
        EditorLoop loop;
        // The box is still unanswered when the loop goes out of scope. Its destructor has to let
        // the task finish, or `answer` would stay 0.
        ASSERT_TRUE(loop.Run([&] { answer = loop.Ask(WaitingBox{"Reset?", "Reset", MB_YESNO}); }).box);
    }
    EXPECT_EQ(answer, IDNO);
}

TEST(EditorLoop, DismissingBoxesLetsAWaitingTaskFinishWithTheAnswersThatChangeNothing) {
    EditorLoop loop;
    // The task holds a share of the vector: `answers` is destroyed before the loop, which may
    // still be finishing the task if an assertion leaves the test early.
    auto answers = std::make_shared<std::vector<int>>();
    ASSERT_TRUE(loop.Run([&loop, answers] {
                        answers->push_back(loop.Ask(WaitingBox{"Reset?", "Reset", MB_YESNO}));
                        answers->push_back(loop.Ask(WaitingBox{"Sure?", "Reset", MB_YESNOCANCEL}));
                    })
                    .box);
    loop.DismissBoxes();
    EXPECT_FALSE(loop.Waiting());
    EXPECT_EQ(*answers, (std::vector<int>{IDNO, IDNO}));
    bool ran = false;
    EXPECT_TRUE(loop.Run([&] { ran = true; }).finished);
    EXPECT_TRUE(ran);
}

}  // namespace
