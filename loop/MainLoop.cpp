#include "loop/MainLoop.h"

#include <algorithm>
#include <utility>

MainLoop::MainLoop(std::unique_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}

MainLoop::~MainLoop() {
  // A post() still inside its lock finishes its wake-up before the waiter goes.
  std::lock_guard lock(mutex_);
  waiter_.reset();
}

void MainLoop::post(std::function<void()> fn) {
  // The wake-up is made under the lock: the loop cannot run fn, and so cannot end and close the
  // waiter because of it, before the wake-up is done.
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
  waiter_->wake();
}

void MainLoop::watchReadable(int fd, std::function<void()> onReadable) {
  watch(fd, ReadyToRead, [onReadable = std::move(onReadable)](short revents) {
    if ((revents & (ReadyToRead | ReadyFailed | ReadyHungUp)) != 0) {
      onReadable();
    }
  });
}

void MainLoop::every(std::chrono::milliseconds period, std::function<void()> onTick) {
  tickers_.push_back({period, Clock::now() + period, std::move(onTick)});
}

void MainLoop::watch(int fd, short events, std::function<void(short revents)> onReady) {
  watches_[fd] = Watch{events, std::move(onReady)};
}

void MainLoop::unwatch(int fd) {
  watches_.erase(fd);
}

void MainLoop::soon(std::function<void()> fn) {
  soon_.push_back(std::move(fn));
}

MainLoop::TimerId MainLoop::at(Clock::time_point when, std::function<void()> fn) {
  timers_.push_back({when, ++lastTimerId_, std::move(fn)});
  return lastTimerId_;
}

void MainLoop::cancel(TimerId id) {
  std::erase_if(timers_, [id](const Timer& timer) { return timer.id == id; });
}

void MainLoop::runDueTimers() {
  // Only the timers set before this turn, each out of the list before it runs (it may set
  // another or cancel one): a late timer that sets the next one due at once leaves the sockets
  // their turn before that one runs.
  const TimerId newest = lastTimerId_;
  const auto now = Clock::now();
  for (;;) {
    auto due = timers_.end();
    for (auto timer = timers_.begin(); timer != timers_.end(); ++timer) {
      if (timer->id <= newest && timer->when <= now &&
          (due == timers_.end() || timer->when < due->when)) {
        due = timer;
      }
    }
    if (due == timers_.end()) {
      return;
    }
    const auto fn = std::move(due->fn);
    timers_.erase(due);
    fn();
  }
}

void MainLoop::runPosted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) {
        return;
      }
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

void MainLoop::runDueTickers() {
  const auto now = Clock::now();
  for (std::size_t i = 0; i < tickers_.size(); ++i) {
    if (tickers_[i].next <= now) {
      tickers_[i].next = now + tickers_[i].period;
      const auto onTick = tickers_[i].onTick;  // a tick may add tickers
      onTick();
    }
  }
}

void MainLoop::runPending() {
  runPosted();
  runDueTickers();
  runDueTimers();
}

void MainLoop::serveReady(const std::vector<Ready>& ready, const std::vector<WaitFor>& watched) {
  for (const Ready& one : ready) {
    // A handler may have unwatched this descriptor, or closed it and another taken its number.
    const auto found = watches_.find(one.fd);
    const auto asked = std::find_if(watched.begin(), watched.end(),
                                    [&](const WaitFor& w) { return w.fd == one.fd; });
    if (found == watches_.end() || asked == watched.end() ||
        found->second.events != asked->events) {
      continue;
    }
    const auto onReady = found->second.onReady;
    onReady(one.revents);
  }
}

void MainLoop::runSoon() {
  // Only the calls queued before this turn: one queued now waits for the next look around. The
  // two buffers take turns, so a loop that runs a piece at every turn allocates for neither.
  std::vector<std::function<void()>> turn;
  turn.swap(soon_);
  soon_.swap(spareSoon_);
  for (auto& fn : turn) {
    fn();
  }
  turn.clear();
  spareSoon_.swap(turn);
}

bool MainLoop::runUntil(Clock::time_point deadline, const std::function<bool()>& done) {
  // This call's own (a handler may run a loop of its own): their room serves every turn.
  std::vector<WaitFor> watched;
  std::vector<Ready> ready;
  for (;;) {
    runPending();
    if (done() || interrupted() || Clock::now() >= deadline) {
      return done();
    }
    auto wakeAt = soon_.empty() ? deadline : Clock::now();
    for (const auto& ticker : tickers_) {
      wakeAt = std::min(wakeAt, ticker.next);
    }
    for (const auto& timer : timers_) {
      wakeAt = std::min(wakeAt, timer.when);
    }
    watched.clear();
    for (const auto& [fd, watch] : watches_) {
      watched.push_back({fd, watch.events});
    }
    waiter_->wait(watched, wakeAt, ready);
    serveReady(ready, watched);
    runSoon();
  }
}

void MainLoop::run() {
  stopping_ = false;
  runUntil(Clock::time_point::max(), [this] { return stopping_; });
}

bool MainLoop::serveHandOversUntil(Clock::time_point deadline, const std::function<bool()>& done) {
  const std::vector<WaitFor> none;
  std::vector<Ready> ready;
  for (;;) {
    runPosted();
    if (done() || interrupted() || Clock::now() >= deadline) {
      return done();
    }
    waiter_->wait(none, deadline, ready);
  }
}
