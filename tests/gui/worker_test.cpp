// The worker on real threads: what its jobs answer, how a throw is answered, that an idle
// worker's answers are already in the queue, and the one-at-a-time rule with its wait.
#include "app/worker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "core/error.h"

using namespace tq_ravik;

namespace {

// What the window thread would find in the queue now, in order.
std::vector<QueueMessage> drained(MessageQueue& queue) {
  std::vector<QueueMessage> out;
  while (std::optional<QueueMessage> message = queue.get_nowait()) out.push_back(*message);
  return out;
}

// A job's answer carrying `text`.
QueueMessage answer(std::string text) {
  return message::Progress{std::move(text)};
}

QueueMessage failed(const std::string& error) {
  return message::PauseFailed{error};
}

// An answer as the test reads it: its text, or "failed: " and the error's text.
std::string text_of(const QueueMessage& m) {
  if (const auto* progress = std::get_if<message::Progress>(&m)) return progress->text;
  if (const auto* failure = std::get_if<message::PauseFailed>(&m))
    return "failed: " + failure->text;
  return "?";
}

constexpr std::string_view NO_ROOM =
    "Kompüterin yaddaşı və ya imkanları çatmadı — bir neçə proqramı bağlayıb yenidən yoxlayın.";
constexpr std::string_view UNEXPECTED =
    "Gözlənilməz xəta baş verdi — proqramı yenidən açıb bir daha yoxlayın.";

TEST(Worker, AnswersWhatTheJobReturnsOrWhatItThrew) {
  struct Case {
    std::string name;
    Worker::Job job;
    std::vector<std::string> answers;  // each message as text_of reads it, in order
  };
  const std::vector<Case> cases = {
      {"answer", [] { return answer("ok"); }, {"ok"}},
      {"no answer", []() -> std::optional<QueueMessage> { return std::nullopt; }, {}},
      {"the user's words",
       []() -> std::optional<QueueMessage> { throw ravik_core::UserError("Yazı başlamadı. "); },
       {"failed: Yazı başlamadı. "}},
      // No thread for the job's own work: the system's English is not what the user reads.
      {"system error",
       []() -> std::optional<QueueMessage> {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       {"failed: " + std::string(NO_ROOM) + " (kod: Errno " + std::to_string(EAGAIN) + ")"}},
      {"std exception",
       []() -> std::optional<QueueMessage> { throw std::runtime_error("ffmpeg fehlt"); },
       {"failed: " + std::string(UNEXPECTED) + " (kod: ffmpeg fehlt)"}},
      {"anything else",
       []() -> std::optional<QueueMessage> { throw 7; },
       {"failed: " + std::string(UNEXPECTED)}},
  };
  for (const Case& c : cases) {
    auto queue = std::make_shared<MessageQueue>();
    Worker worker(queue);
    worker.run(c.job, failed);
    worker.wait_idle();
    std::vector<std::string> answers;
    for (const QueueMessage& m : drained(*queue)) answers.push_back(text_of(m));
    EXPECT_EQ(answers, c.answers) << c.name;
  }
}

// The main window reads `busy` before it drains the queue and relies on a finished job's
// answer being there already.
TEST(Worker, AnIdleWorkersAnswerIsAlreadyInTheQueue) {
  auto queue = std::make_shared<MessageQueue>();
  Worker worker(queue);
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(worker.try_run([i] { return answer(std::to_string(i)); }, failed));
    while (worker.busy()) std::this_thread::yield();
    std::vector<QueueMessage> answers = drained(*queue);
    ASSERT_EQ(answers.size(), 1u) << "round " << i;
    EXPECT_EQ(text_of(answers[0]), std::to_string(i));
  }
}

TEST(Worker, TryRunStartsNothingWhileAJobRunsAndCopiesWaitForIt) {
  auto queue = std::make_shared<MessageQueue>();
  Worker worker(queue);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(worker.try_run(
      [released] {
        released.wait();
        return answer("first");
      },
      failed));
  EXPECT_TRUE(worker.busy());
  EXPECT_FALSE(worker.try_run([] { return answer("second"); }, failed));

  // Another thread waits on a copy, as finishing waits for a running pause.
  Worker copy = worker;
  std::promise<std::vector<QueueMessage>> seen_after_wait;
  std::thread waiter([&] {
    copy.wait_idle();
    seen_after_wait.set_value(drained(*queue));
  });
  std::future<std::vector<QueueMessage>> seen = seen_after_wait.get_future();
  EXPECT_EQ(seen.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the wait ends only with the job";
  release.set_value();
  std::vector<QueueMessage> answers = seen.get();
  waiter.join();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(text_of(answers[0]), "first");

  EXPECT_TRUE(worker.try_run([] { return answer("third"); }, failed));
  worker.wait_idle();
  ASSERT_EQ(drained(*queue).size(), 1u);
}

// run, unlike try_run, starts every job, and the worker is idle only when all have ended.
TEST(Worker, RunStartsEveryJobAndIsIdleOnlyWhenAllHaveEnded) {
  auto queue = std::make_shared<MessageQueue>();
  Worker worker(queue);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 3; ++i) {
    worker.run(
        [released, i] {
          released.wait();
          return answer(std::to_string(i));
        },
        failed);
  }
  EXPECT_TRUE(worker.busy());
  release.set_value();
  worker.wait_idle();
  EXPECT_EQ(drained(*queue).size(), 3u);
}

// A window may go while its job runs: the answer still reaches the queue, which the job's
// thread shares.
TEST(Worker, AJobOutlivesItsWorker) {
  auto queue = std::make_shared<MessageQueue>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    Worker worker(queue);
    worker.run(
        [released] {
          released.wait();
          return answer("late");
        },
        failed);
  }
  release.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<QueueMessage> answers;
  while (answers.empty() && std::chrono::steady_clock::now() < deadline) {
    answers = drained(*queue);
    std::this_thread::yield();
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(text_of(answers[0]), "late");
}

}  // namespace
