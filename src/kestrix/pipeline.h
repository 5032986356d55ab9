// Ordered lists of named transformations over a context: the load and save pipelines are built from these.
#pragma once

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrix {

template <typename Context>
class Pipeline {
 public:
  using Step = std::function<void(Context&)>;

  // Appends a step; a name may appear once.
  void add(std::string name, Step step) { insert(steps_.size(), std::move(name), std::move(step)); }
  // Puts a step right before or after the named one (std::out_of_range when that one is absent).
  void add_before(const std::string& other, std::string name, Step step) {
    insert(position(other), std::move(name), std::move(step));
  }
  void add_after(const std::string& other, std::string name, Step step) {
    insert(position(other) + 1, std::move(name), std::move(step));
  }
  bool contains(const std::string& name) const {
    for (const auto& s : steps_)
      if (s.first == name) return true;
    return false;
  }

  // Runs every step in order; a step's failure ends the run with that failure.
  void run(Context& context) const {
    for (const auto& s : steps_) s.second(context);
  }
  // Runs every step in order but the named ones.
  void run_except(Context& context, const std::vector<std::string>& left_out) const {
    for (const auto& s : steps_)
      if (std::find(left_out.begin(), left_out.end(), s.first) == left_out.end()) s.second(context);
  }
  // Runs every step in order, each through `wrap(name, run)`: `run()` runs the step, and `wrap` may catch its
  // failure and go on with the next step.
  void run_wrapped(Context& context,
                   const std::function<void(const std::string&, const std::function<void()>&)>& wrap) const {
    for (const auto& s : steps_) wrap(s.first, [&] { s.second(context); });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : steps_) out.push_back(s.first);
    return out;
  }

 private:
  std::size_t position(const std::string& name) const {
    for (std::size_t i = 0; i < steps_.size(); ++i)
      if (steps_[i].first == name) return i;
    throw std::out_of_range("no pipeline step " + name);
  }
  void insert(std::size_t at, std::string name, Step step) {
    if (contains(name)) throw std::logic_error("pipeline step " + name + " is already in place");
    steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(at), {std::move(name), std::move(step)});
  }

  std::vector<std::pair<std::string, Step>> steps_;
};

}  // namespace kestrix
