#pragma once

#include "domain/parental/parental.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace solvane::test {

// Answers the PIN dialog with queued attempts; counts how often it was shown.
class FakePinDialogs : public PinDialogs {
 public:
  QCoro::Task<bool> enterPin(std::function<bool(const QString &)> submit) override {
    ++shown;
    while (!attempts.empty()) {
      const QString pin = attempts.front();
      attempts.pop_front();
      if (submit(pin)) co_return true;
    }
    co_return false;  // cancelled
  }
  QCoro::Task<std::optional<QString>> newPin() override { co_return std::nullopt; }

  std::deque<QString> attempts;
  int shown = 0;
};

}  // namespace solvane::test
