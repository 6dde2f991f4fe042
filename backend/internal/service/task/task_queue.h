#pragma once
// The work queue of agents: the tasks table holds every task's state; the
// queue keeps a heap of what it enqueued and a table of what it saw claimed,
// and puts failed tasks back until their retries are used up.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/task.h"
#include "internal/repository/task_repository.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/platform/value.h"

namespace orbilune::service::task {

// What the scheduler needs of a queue: a claim for one agent.
class TaskQueueBridge {
 public:
  virtual ~TaskQueueBridge() = default;
  // The most urgent waiting task, now running for agentID. Fails with
  // "agent at max load" when the agent runs maxLoad tasks or more, and with
  // the store's not-found error when nothing waits.
  virtual platform::Result<std::optional<model::Task>> ClaimPending(const platform::Context& ctx,
                                                                    const std::string& agentID, int maxLoad) = 0;
};

// Called, outside the queue's lock, when a task reaches an end state: with
// the result on completion, with the error on the final failure.
using TaskCallback = std::function<void(const model::Task& task, const std::optional<platform::Value>& result,
                                        const std::optional<platform::Error>& err)>;

// A binary heap of tasks, most urgent first: higher priority, then earlier
// creation. Positions are kept by id so that an entry leaves in O(log n).
class PriorityQueue {
 public:
  void push(std::shared_ptr<model::Task> task);
  // Removes the entry of id; an unknown id is ignored.
  void remove(const std::string& id);
  // The head, left in place.
  std::shared_ptr<model::Task> peek() const;
  std::size_t size() const;
  bool contains(const std::string& id) const;

 private:
  struct Entry {
    std::shared_ptr<model::Task> task;
    std::size_t index = 0;
  };
  bool before(std::size_t a, std::size_t b) const;
  void swapEntries(std::size_t a, std::size_t b);
  void up(std::size_t i);
  void down(std::size_t i);

  mutable std::mutex mu_;  // guards tasks_ and taskIdx_
  std::vector<Entry> tasks_;
  std::map<std::string, std::size_t, std::less<>> taskIdx_;
};

class TaskQueue final : public TaskQueueBridge {
 public:
  TaskQueue(std::shared_ptr<repository::TaskRepository> repo, config::TaskConfig cfg, TaskCallback callback = {},
            platform::Logger logger = {});
  ~TaskQueue() override;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Stores task as a new pending row (an id made when it has none, the
  // configured retries when it has 0) and puts it on the heap. The queue
  // reads only the priority and creation time of the shared record later.
  platform::Result<void> Enqueue(const platform::Context& ctx, const std::shared_ptr<model::Task>& task);
  platform::Result<std::optional<model::Task>> ClaimPending(const platform::Context& ctx,
                                                            const std::string& agentID, int maxLoad) override;
  // result is stored as its JSON; none stores no result.
  platform::Result<void> Complete(const platform::Context& ctx, const std::string& taskID,
                                  const std::optional<platform::Value>& result);
  // Back to pending while retries are left, else failed with err's message.
  platform::Result<void> Fail(const platform::Context& ctx, const std::string& taskID,
                              const std::optional<platform::Error>& err);
  // Fails, every interval (30 s when 0 or less), the tasks running longer
  // than the configured time-out, until ctx ends or the queue goes.
  void StartTimeoutScanner(const platform::Context& ctx, std::chrono::nanoseconds interval);
  std::optional<model::Task> PeekPending() const;
  std::size_t RunningCount() const;
  platform::Result<void> UpdateOutputAddress(const platform::Context& ctx, const std::string& taskID,
                                             const std::string& address);

  // One round of the scanner.
  void scanStale(const platform::Context& ctx, std::chrono::nanoseconds timeout);

 private:
  const std::shared_ptr<repository::TaskRepository> repo_;
  const config::TaskConfig cfg_;
  const TaskCallback callback_;

  mutable std::shared_mutex mu_;  // guards memoryQ_'s membership and running_; before memoryQ_'s own lock
  PriorityQueue memoryQ_;
  std::map<std::string, model::Task, std::less<>> running_;

  // Last: the scanner ends before the state above goes.
  platform::TaskGroup scanners_;
};

}  // namespace orbilune::service::task
