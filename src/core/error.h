#pragma once

// The base of the program's own exception types, and the one way to turn a
// caught failure into the text that logs and messages show.

#include <QByteArray>
#include <QException>
#include <QString>

#include <exception>

namespace solvane {

// A QException, so that every derived type crosses a QFuture as itself
// (each derived type overrides raise() and clone()).
class Error : public QException {
 public:
  Error() = default;
  explicit Error(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}

  [[nodiscard]] const QString &message() const noexcept { return message_; }
  [[nodiscard]] const char *what() const noexcept override { return what_.constData(); }

  void raise() const override { throw *this; }
  [[nodiscard]] Error *clone() const override { return new Error(*this); }

 protected:
  // For types whose text is made from their fields after construction.
  void setMessage(QString message) {
    message_ = std::move(message);
    what_ = message_.toUtf8();
  }
  // what() only, when it says more than the message.
  void setWhat(const QString &text) { what_ = text.toUtf8(); }

 private:
  QString message_;
  QByteArray what_;
};

// The failure's text: what() of a std::exception, "unknown error" for any
// other thrown value, the empty text for a null pointer.
[[nodiscard]] QString describe(const std::exception_ptr &failure);

// describe() of the exception being handled; only inside a catch block.
[[nodiscard]] QString describeCurrent();

}  // namespace solvane
