// Runs an action when the scope ends, unless it was dismissed first. A decoder that owns heap
// blocks while it validates a file arms one guard that releases them; every failure path then
// just returns, and the one success path dismisses the guard and hands the blocks over.
#pragma once

template <class Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(action) {}
  ~ScopeExit() {
    if (armed_) action_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // The blocks are kept: the action will not run.
  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};
